// The quick-setup window in the controller: built from the current settings,
// its result applied by applyOnboarding.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboOnboarding.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboOnboardingOptions.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>

namespace {

// One enabled reminder of the kind is enough, and an empty list gives false. Mindfulness reminders
// are ruled out before storedKind is looked at, so they cannot switch on one of the three options.
bool hasEnabledReminder(const QList<HealthReminder> &reminders, HealthReminderKind kind)
{
    return std::any_of(reminders.cbegin(), reminders.cend(), [kind](const HealthReminder &reminder) {
        return !reminder.isMindfulness() && reminder.storedKind == kind && reminder.enabled;
    });
}

} // namespace

// Does nothing while a cover or another mode is active. Otherwise it collects the live settings
// into one options value, which fills the window and is also kept as the starting state for
// applyOnboarding().
void Nimbrella::presentOnboarding()
{
    // 1.
    if (mode != NimboMode::clear || !covers.isEmpty() || !canOpenSettings())
        return;
    // 2.
    if (onboarding) {
        // A window that already exists is shown again as it is, without reading the settings anew.
        onboarding->show();
        return;
    }
    // 3.
    if (settingsOpened && m_settings && m_settings->window() && m_settings->window()->isVisible())
        m_settings->window()->close();
    // 4.
    NimboOnboardingOptions options;
    options.style = nimboStyle;
    options.appearance = nimboAppearance;
    options.text = nimboText;
    options.clock = nimboClock;
    const QList<HealthReminder> reminders = healthReminders().state().reminders;
    options.standingEnabled = hasEnabledReminder(reminders, HealthReminderKind::standing);
    options.waterEnabled = hasEnabledReminder(reminders, HealthReminderKind::water);
    options.eyeRestEnabled = hasEnabledReminder(reminders, HealthReminderKind::eyeRest);
    // Keeping a work display takes precedence: the stored selection is then not read at all. An
    // empty identifier is passed on as no display.
    if (defaults.boolValue(QStringLiteral("keepWorkDisplay"))) {
        const QString work = defaults.stringValue(QStringLiteral("workDisplayIdentifier"));
        options.scope = NimboOnboardingScope::excluding(work.isEmpty() ? std::nullopt : std::optional(work));
    } else {
        const QVariant selected = defaults.value(QStringLiteral("selectedDisplayIdentifiers"));
        // Only a list made up entirely of strings counts as a stored selection. A missing value
        // means all displays, while an empty list passes the test and stays a configured
        // selection.
        const bool strings = selected.typeId() == QMetaType::QVariantList
            && std::all_of(selected.toList().cbegin(), selected.toList().cend(),
                           [](const QVariant &v) { return v.typeId() == QMetaType::QString; });
        options.scope = strings ? NimboOnboardingScope::configured() : NimboOnboardingScope::all();
    }
    options.verifiesRestore = defaults.boolValue(QStringLiteral("verifyRestore"));
    options.autoHidesRestoreButton = RestoreButtonPositions::autoHides(defaults);
    options.defaultStyleID = displayStyles().defaultStyleID();
    // 5.
    QPointer<Nimbrella> self(this);
    // The callbacks hold a QPointer because the window may call them after the controller is gone.
    auto *window = new NimboOnboarding(
        m_platform.clock(), defaults, options, styleDisplays(), displayStyles().styles(),
        [self](NimboDisplayStyleEditor &editor) {
            if (!self)
                return;
            // The reason is a snapshot from when the editor is set up. Later changes arrive
            // through syncOnboardingPreviewAvailability().
            editor.previewUnavailableReason = self->settingsPreviewUnavailableReason();
            editor.syncPreviewAvailability();
            editor.livePreview()->followSession(self->m_platform.sessionMonitor());
            editor.onPreview = [self](const NimboDisplayStyle &style) {
                if (self)
                    self->previewDisplayStyle(style, std::nullopt, true);
            };
            editor.onPositionPreview = [self](const NimboDisplayStyle &style, NimboPositionTarget target,
                                              std::function<void(std::optional<QPointF>)> commit) {
                // The commit callback gets an answer even without a controller, with nullopt
                // standing for no new point, so the editor is not left waiting.
                if (self)
                    self->previewDisplayStyle(style, std::nullopt, false, target, std::move(commit));
                else if (commit)
                    commit(std::nullopt);
            };
            editor.onExitMeetingForPreview = [self] {
                if (self && self->operationMode == OperationMode::meeting)
                    self->changeOperationMode(OperationMode::daily, std::nullopt);
            };
            editor.syncPreviewAvailability();
        },
        [self](const NimboDisplayStyle &style) {
            if (self)
                self->displayStyles().save(style);
        },
        [self, options](const NimboOnboardingOptions &chosen) {
            if (self)
                self->applyOnboarding(chosen, options);
        },
        [self] {
            if (self && self->onboarding) {
                // deleteLater() is needed because the window may still be running this callback,
                // which it owns. Clearing the pointer lets the next presentOnboarding() build a
                // new window.
                self->onboarding->deleteLater();
                self->onboarding = nullptr;
                self->tellWayBackWithoutTray();
            }
        });
    // 6.
    window->canvas()->followSession(m_platform.sessionMonitor());
    onboarding = window;
    // Recorded when the window is presented, not when its choices are applied, so closing it early
    // still counts.
    defaults.setValue(QStringLiteral("onboardingPresented"), true);
    window->show();
}

// The result tells previewDisplayStyle() whether the quick setup took part: on false it hides the
// settings window instead.
bool Nimbrella::hideOnboardingForPreview()
{
    if (!onboarding)
        return false;
    onboarding->window()->hide();
    return true;
}

// Returns true even for a window that has closed and is not shown again. closePreviewFromPanel()
// then stops there and leaves the settings window alone.
bool Nimbrella::raiseOnboardingAfterPreview()
{
    if (!onboarding)
        return false;
    if (!onboarding->hasClosed())
        onboarding->show();
    return true;
}

void Nimbrella::syncOnboardingPreviewAvailability(const std::optional<QString> &reason)
{
    if (onboarding)
        onboarding->syncStylePreviewAvailability(reason);
}
