// Workplaces on the controller: recognising the connected display group,
// recalling its workplace once the displays have been stable for a moment,
// saving, deleting and re-iconing workplaces, and the workplace settings card.
#include "main/Nimbrella.h"

#include "main/modes/NimboWorkplaceSettings.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A further call to scheduleWorkplaceRecall() during this delay starts it again from zero.
constexpr int kRecallDelayMs = 1100;
const QString kWorkDisplayKey = QStringLiteral("workDisplayIdentifier");
const QString kKeepWorkDisplayKey = QStringLiteral("keepWorkDisplay");
// A missing key and a stored empty list mean different things here: saving turns the first into an
// unset rest scope and the second into an empty one, and recall writes each back the same way.
const QString kSelectedDisplaysKey = QStringLiteral("selectedDisplayIdentifiers");

// Part of canRecallWorkplace(), so a recall that falls due while the name prompt runs its own
// event loop is held back and stays owed.
bool modalOrSheetShown()
{
    return QApplication::activeModalWidget() || SettingsSheet::attachedSheet(QApplication::activeWindow());
}

// The modal save prompt: a message, a hint, a name field and Save / Cancel.
// Over the window it was asked from (the settings window), where the desktop
// places a window's dialogs, not wherever it puts a new window.
std::optional<QString> runWorkplaceNamePrompt(const QString &message, const QString &prefill, QWidget *over)
{
    QDialog dialog(over);
    dialog.setWindowTitle(message);
    auto *layout = new QVBoxLayout(&dialog);
    auto *title = new QLabel(message);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    auto *hint = new QLabel(L("保存当前显示器组合的工作显示器、休息范围和样式。"));
    hint->setWordWrap(true);
    auto *field = new QLineEdit(prefill);
    field->setPlaceholderText(L("例如：公司、家里"));
    field->setAccessibleName(L("场景名称"));
    field->setFixedSize(260, 25);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(L("保存"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(L("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The widgets above were made without a parent. Adding them to the dialog's layout reparents
    // them to the dialog, which destroys them when it leaves scope.
    for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(hint), static_cast<QWidget *>(field),
                       static_cast<QWidget *>(buttons)})
        layout->addWidget(w);
    field->setFocus();
    // Cancelling gives nullopt, while accepting a blank field gives an empty string, which
    // saveCurrentWorkplace() later turns down.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

} // namespace

// ---- Questions ------------------------------------------------------------------------------

std::optional<QStringList> Nimbrella::workplaceFingerprint() const
{
    // A test's display list replaces the connected ones and skips the system-wide mirroring query,
    // but the per-display check below still applies to it.
    const QList<NimboDisplay> displays =
        restDisplaysForTesting ? *restDisplaysForTesting : NimboDisplay::connected(m_platform.displays());
    // Mirrored setups are never recognised, saved or recalled.
    if (!restDisplaysForTesting && m_platform.displays().isMirroring())
        return std::nullopt;
    // One mirrored display rejects the whole group: with displays 3 and 5, where 5 has mirrorOf 3,
    // the result is nullopt rather than a group of one.
    for (const NimboDisplay &display : displays)
        if (display.info.mirrorOf != 0
            || std::any_of(displays.cbegin(), displays.cend(),
                           [&](const NimboDisplay &other) { return other.info.mirrorOf == display.info.id; }))
            return std::nullopt;
    return NimboWorkplace::fingerprint(NimboDisplay::identifiers(displays));
}

// Shared gate for recalling and saving. When it blocks a recall, workplaceRecallPending keeps its
// value, so retryOwedWorkplaceRecall() can try again once the conditions hold.
bool Nimbrella::canRecallWorkplace() const
{
    return canChangeRestScope() && !activeRestScene && systemAwake && playerSessionActive && playerDisplaysAwake
        && !presentationProtection.isActive() && !modalOrSheetShown();
}

// False inside the timeout handler too, because the handler moves the timer out of the member
// first.
bool Nimbrella::isWorkplaceRecallScheduled() const { return m_workplaceRecallTimer && m_workplaceRecallTimer->isActive(); }

// ---- Recall ---------------------------------------------------------------------------------

void Nimbrella::scheduleWorkplaceRecall()
{
    // 1-3.
    m_workplaceRecallTimer.reset();
    // Taken now and captured by value, to be compared with the group found at expiry. A group that
    // can't be recognised is nullopt, and two nullopts compare equal, so that state can count as
    // stable too.
    const std::optional<QStringList> scheduledFor = workplaceFingerprint();
    m_workplaceRecallTimer = m_platform.clock().createTimer();
    m_workplaceRecallTimer->setSingleShot(true);
    connect(m_workplaceRecallTimer.get(), &ClockTimer::timeout, this, [this, scheduledFor] {
        // 1. The timer goes when this returns.
        std::unique_ptr<ClockTimer> finished = std::move(m_workplaceRecallTimer);
        // The timer is still emitting its signal, so it must not be destroyed on the spot. With
        // the member already empty, the rescheduling below can reset it without touching this
        // timer.
        finished.release()->deleteLater();
        const std::optional<QStringList> fingerprint = workplaceFingerprint();
        // 2. Recall waits until the display group has been stable for the whole delay.
        if (fingerprint != scheduledFor) {
            // A changed group gets a whole new delay: if A was connected at 0 ms and A with B at
            // 1100 ms, the next check comes at about 2200 ms.
            scheduleWorkplaceRecall();
            return;
        }
        if (fingerprint) {
            // 3, 4.
            if (fingerprint == recognizedWorkplaceFingerprint) {
                // The same group came back, for example after a brief unplug. Nothing is
                // reapplied, so settings changed since the last recall survive.
                workplaceRecallPending = false;
            } else {
                // Marked as owed before the attempt, because recallCurrentWorkplace() clears the
                // flag only after passing its gate. Setting it afterwards would leave a completed
                // recall marked as owed.
                workplaceRecallPending = true;
                recallCurrentWorkplace();
            }
        } else if (recognizedWorkplaceFingerprint) {
            // 5. Recalling forgets the recognised group.
            workplaceRecallPending = true;
            // With no fingerprint, this clears the recognised group and returns before touching
            // any setting. If the old group returns later, it counts as new and is recalled again.
            recallCurrentWorkplace();
        } else {
            workplaceRecallPending = false;
        }
        // 6.
        syncWorkplaceSettings();
    });
    m_workplaceRecallTimer->start(kRecallDelayMs);
}

// Goes through the full delay instead of recalling at once, so the group has to prove stable
// again. A timer already running is left alone, since rescheduling would push its expiry back.
void Nimbrella::retryOwedWorkplaceRecall()
{
    if (workplaceRecallPending && !isWorkplaceRecallScheduled() && canRecallWorkplace())
        scheduleWorkplaceRecall();
}

void Nimbrella::recallCurrentWorkplace()
{
    // 1.
    if (!canRecallWorkplace())
        return;
    // 2.
    const std::optional<QStringList> fingerprint = workplaceFingerprint();
    // From here the group counts as handled even if no workplace matches it. Otherwise a group
    // without a saved workplace would be retried again and again.
    workplaceRecallPending = false;
    recognizedWorkplaceFingerprint = fingerprint;
    if (!fingerprint)
        return;
    // 3.
    const std::optional<NimboWorkplace> workplace = workplaceStore().matching(*fingerprint);
    if (!workplace)
        return;
    // 4.
    NimboDisplayStyleLibrary &library = displayStyles();
    // A workplace can outlive the styles it names, so both the default and the per-display
    // assignments are checked against the styles that exist now.
    QSet<QUuid> styles;
    for (const NimboDisplayStyle &style : library.styles())
        styles.insert(style.id);
    // 5.
    if (workplace->workDisplayID && fingerprint->contains(*workplace->workDisplayID)) {
        // The saved work display is restored only if it belongs to the current group. Otherwise
        // the key is removed and keeping is switched off, so no absent display stays selected.
        defaults.setValue(kWorkDisplayKey, *workplace->workDisplayID);
        defaults.setValue(kKeepWorkDisplayKey, true);
    } else {
        defaults.remove(kWorkDisplayKey);
        defaults.setValue(kKeepWorkDisplayKey, false);
    }
    // 6.
    if (workplace->restDisplayIDs) {
        // Ids outside the group are dropped: a saved scope of B, A and Z on a group of A and B is
        // stored as A, B. Sorting gives the set, which has no order of its own, a stable stored
        // form. If no id remains, an empty list is stored, not a missing key.
        QStringList scope;
        for (const QString &id : *workplace->restDisplayIDs)
            if (fingerprint->contains(id))
                scope.append(id);
        std::sort(scope.begin(), scope.end());
        defaults.setValue(kSelectedDisplaysKey, scope);
    } else {
        defaults.remove(kSelectedDisplaysKey);
    }
    // 7.
    if (workplace->defaultStyleID && styles.contains(*workplace->defaultStyleID))
        library.setDefault(*workplace->defaultStyleID);
    // 8. A deleted style leaves the display following the default.
    for (const QString &display : *fingerprint)
        library.assign(workplace->availableAssignment(display, styles), display);
    // 9.
    if (settingsOpened && m_settings) {
        // The settings window has its own work display fields, so they are brought up to date
        // before its refresh calls run.
        m_settings->workDisplayModeEnabled = keepsWorkDisplay();
        m_settings->workDisplayID = workDisplayID();
        m_settings->refreshDisplays();
        m_settings->refreshPreviewAvailability();
    }
    // 10.
    refreshMenu();
}

// ---- Saving, deleting, icons ------------------------------------------------------------------

std::optional<NimboWorkplace> Nimbrella::saveCurrentWorkplace(const QString &named)
{
    // 1.
    const std::optional<QStringList> fingerprint = workplaceFingerprint();
    // Also fails while a modal dialog or sheet is open, so a caller that asks for the name must
    // close its prompt first.
    if (!canRecallWorkplace() || !fingerprint)
        return std::nullopt;
    // 2.
    const QString name = StyleValues::prefixCharacters(named.trimmed(), 48);
    // Trimming comes before the cut to 48, so leading spaces don't use up the limit. A name of
    // spaces alone ends up empty and saves nothing.
    if (name.isEmpty())
        return std::nullopt;
    NimboWorkplace workplace;
    workplace.id = QUuid::createUuid();
    workplace.name = name;
    workplace.displayIDs = *fingerprint;
    // 3.
    const QString work = defaults.stringValue(kWorkDisplayKey);
    // If keeping is off or the display isn't in the group, the field stays unset, and recalling
    // this workplace then switches keeping off.
    if (defaults.boolValue(kKeepWorkDisplayKey) && fingerprint->contains(work))
        workplace.workDisplayID = work;
    // 4.
    if (defaults.containsPersistent(kSelectedDisplaysKey)) {
        // Once the key exists the scope is set, even when none of its displays are connected and
        // the set is empty. Without the key it stays unset.
        QSet<QString> rest;
        for (const QVariant &id : defaults.arrayValue(kSelectedDisplaysKey))
            if (fingerprint->contains(id.toString()))
                rest.insert(id.toString());
        workplace.restDisplayIDs = rest;
    }
    // 5, 6.
    const NimboDisplayStyleLibrary &library = displayStyles();
    workplace.defaultStyleID = library.defaultStyleID();
    for (auto it = library.assignments().cbegin(); it != library.assignments().cend(); ++it)
        if (fingerprint->contains(it.key()))
            workplace.assignments.insert(it.key(), it.value());
    // 7.
    const NimboWorkplace stored = workplaceStore().save(workplace);
    // 8.
    recognizedWorkplaceFingerprint = fingerprint;
    // The saved group is now the recognised one, so nothing is owed. A recall timer still running
    // will find the same group and leave the settings alone.
    workplaceRecallPending = false;
    syncWorkplaceSettings();
    return stored;
}

// The prompt runs an event loop in which displays can come and go, so the fingerprint taken before
// it is compared with a fresh one afterwards.
void Nimbrella::promptSaveWorkplace()
{
    // 1.
    const std::optional<QStringList> fingerprint = workplaceFingerprint();
    if (!canRecallWorkplace() || !fingerprint)
        return;
    const std::optional<NimboWorkplace> matched = workplaceStore().matching(*fingerprint);
    // 2.
    const QString message = matched ? L("更新场景…") : L("保存为场景…");
    const QString prefill = matched ? matched->name : QString();
    const std::optional<QString> name =
        promptWorkplaceName ? promptWorkplaceName(message, prefill)
                            : runWorkplaceNamePrompt(message, prefill, m_settings ? m_settings->window() : nullptr);
    // 3. Displays that changed while the prompt was open discard the save.
    if (!name || workplaceFingerprint() != fingerprint)
        return;
    // Reached with a blank name, or when recalling became blocked while the prompt was open. The
    // beep is the user's sign that nothing was saved.
    if (!saveCurrentWorkplace(*name))
        QApplication::beep();
}

void Nimbrella::promptDeleteWorkplace(const QUuid &id)
{
    // 1.
    if (!canOpenSettings() || !canChangeDisplayStyle())
        return;
    // This pointer is used just to build the question. The callback carries the id instead, so it
    // doesn't depend on the entry staying in place until the user answers.
    const NimboWorkplace *workplace = workplaceStore().profile(id);
    if (!workplace)
        return;
    // 2.
    std::optional<QString> detail;
    const QList<NimboModeRule> &rules = workplaceStore().rules();
    if (std::any_of(rules.cbegin(), rules.cend(), [&](const NimboModeRule &r) { return r.workplaceID == id; }))
        detail = L("删除场景后，依赖它的模式切换规则会跳过。");
    // 3, 4. Rules naming it stay, and skip when due.
    QPointer<Nimbrella> self(this);
    // Conditions may have changed by the time the user confirms, so the callback checks again that
    // the controller exists and that editing is allowed.
    confirmModePreferenceRemoval(workplace->name, detail, [self, id] {
        if (!self || !self->canOpenSettings() || !self->canChangeDisplayStyle())
            return;
        self->workplaceStore().removeProfile(id);
        self->syncWorkplaceSettings();
    });
}

std::optional<NimboWorkplace> Nimbrella::setWorkplaceIcon(NimboWorkplace::Icon icon, const QUuid &id)
{
    // The gate for editing saved workplaces, as in deletion. It doesn't ask for a recognised
    // group, so icons can be changed while displays are mirrored.
    if (!canOpenSettings() || !canChangeDisplayStyle())
        return std::nullopt;
    const std::optional<NimboWorkplace> changed = workplaceStore().setIcon(icon, id);
    if (changed)
        syncWorkplaceSettings();
    return changed;
}

// ---- The settings card ---------------------------------------------------------------------

void Nimbrella::syncWorkplaceSettings()
{
    // 1.
    syncModeRulesSettings();
    // 2.
    if (!workplaceSettingsCard)
        return;
    const std::optional<QStringList> fingerprint = workplaceFingerprint();
    NimboWorkplaceStore &store = workplaceStore();
    QSet<QUuid> styles;
    for (const NimboDisplayStyle &style : displayStyles().styles())
        styles.insert(style.id);
    // Without a fingerprint the card gets no match, a count of 0 and saving disabled. The saving
    // flag uses the same conditions as saveCurrentWorkplace(), and the last argument those of
    // deletion and icon changes.
    workplaceSettingsCard->sync(fingerprint ? store.matching(*fingerprint) : std::nullopt,
                                fingerprint ? int(fingerprint->size()) : 0, fingerprint && canRecallWorkplace(),
                                store.profiles(), styles, canOpenSettings() && canChangeDisplayStyle());
}

// The card is returned without a parent, so the caller has to place or own it. Its callbacks hold
// a QPointer and do nothing once the controller is gone.
NimboWorkplaceSettings *Nimbrella::makeWorkplaceSettings()
{
    auto *card = new NimboWorkplaceSettings;
    QPointer<Nimbrella> self(this);
    card->onSave = [self] {
        if (self)
            self->promptSaveWorkplace();
    };
    card->onDelete = [self](const QUuid &id) {
        if (self)
            self->promptDeleteWorkplace(id);
    };
    card->onChangeIcon = [self](const QUuid &id, NimboWorkplace::Icon icon) {
        if (self)
            self->setWorkplaceIcon(icon, id);
    };
    // Must be set before the sync, which returns early when there is no card and would leave this
    // one unfilled.
    workplaceSettingsCard = card;
    syncWorkplaceSettings();
    return card;
}
