// A new reminder from selected text. Without a system services menu the
// selected text is the primary selection, and the clipboard where there is none.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>

// Close to the condition for the reminder list, but it also requires reminders to be on, and it
// does not look at restore verification or presentation protection.
bool Nimbrella::canCreateSelectionReminder()
{
    return healthReminders().isEnabled() && mode == NimboMode::clear && covers.isEmpty() && canOpenSettings() && systemAwake
        && playerSessionActive && playerDisplaysAwake;
}

// Settings must be open on the health page before the new reminder is started in them. Without a
// prefill the reminder starts blank. The check here is looser than canCreateSelectionReminder, so
// callers that need the stricter one ask it themselves.
void Nimbrella::openNewReminder(const std::optional<HealthReminder::SelectionDraft> &prefill)
{
    if (!healthReminders().isEnabled() || !canOpenSettings())
        return;
    openSettings(SettingsPage::health, true);
    settings().openNewHealthReminder(prefill);
}

// Returns a message when refused and nullopt when accepted. Accepted means only that the opening
// has been queued: the conditions are tested again when it runs, and it may then end without a
// word.
std::optional<QString> Nimbrella::createReminderFromSelection(const std::optional<QString> &text)
{
    // 1.
    if (!canCreateSelectionReminder())
        return L("现在无法创建提醒。请确认提醒已开启并退出休息或预览。");
    // 2.
    const double now = Clock::referenceSeconds(m_platform.clock().now());
    // Missing text and text that yields no draft lead to the same refusal.
    std::optional<HealthReminder::SelectionDraft> draft = text ? HealthReminder::draftFromSelection(*text, now) : std::nullopt;
    if (!draft)
        return L("请先选中要提醒的文字。");
    // 3. Later, and only when nothing modal stands in the way by then.
    QPointer<Nimbrella> self(this);
    // The draft is copied into the queued call, because the local one is gone by the time the
    // event loop runs it.
    QMetaObject::invokeMethod(
        this,
        [self, proposal = *draft] {
            if (!self || !self->canCreateSelectionReminder() || QApplication::activeModalWidget())
                return;
            self->openNewReminder(proposal);
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

// A selection of blanks only counts as none, and the clipboard is read instead. On platforms
// without a primary selection the clipboard is the only source. Clipboard text is returned
// untrimmed, so blanks there are left for the draft step to judge.
std::optional<QString> Nimbrella::selectedTextForReminder()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    QString text = clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
    if (text.trimmed().isEmpty())
        text = clipboard->text(QClipboard::Clipboard);
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Unlike createReminderFromSelection, this gives no refusal message: if the text yields no draft,
// it goes on to a blank reminder.
void Nimbrella::newReminderFromShortcut()
{
    // Like the services shortcut it stands in for, the key takes the selected
    // text when there is some; without, it starts a blank reminder.
    if (const std::optional<QString> text = selectedTextForReminder(); text && canCreateSelectionReminder()) {
        const double now = Clock::referenceSeconds(m_platform.clock().now());
        if (const auto draft = HealthReminder::draftFromSelection(*text, now)) {
            openNewReminder(*draft);
            return;
        }
    }
    openNewReminder(std::nullopt);
}

// The actions are stored under each shortcut's raw value, so binding again replaces them and does
// not add a second set.
bool Nimbrella::bindReminderShortcuts()
{
    shortcutActions.insert(ShortcutOverlays::rawValue(ShortcutOverlay::reminder),
                           [this](const QString &, quint32) { newReminderFromShortcut(); });
    shortcutActions.insert(ShortcutOverlays::rawValue(ShortcutOverlay::pauseReminders),
                           [this](const QString &, quint32) { toggleHealthReminderPause(); });
    shortcutActions.insert(ShortcutOverlays::rawValue(ShortcutOverlay::snoozeReminder), [this](const QString &, quint32) {
        // Takes the reminder in front at the moment the key is pressed; with none there, the key
        // does nothing.
        const std::optional<HealthReminder> front = foregroundRestReminder();
        if (!front)
            return;
        // A previewed reminder is only taken off the preview. Snoozing is kept for real ones.
        if (coverLook.previewsReminder)
            removeReminderPreviewItem(front->id);
        else
            snoozeRestReminder(front->id, healthReminders().snoozeMinutes());
    });
    return true;
}

// A refusal goes to the handler if one is set, and otherwise to a message box.
void Nimbrella::createReminderFromSelectedText()
{
    const std::optional<QString> text = selectedTextForReminder();
    const std::optional<QString> refusal = createReminderFromSelection(text);
    if (!refusal)
        return;
    if (onSelectionReminderRefused) {
        onSelectionReminderRefused(*refusal);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Nimbrella"), *refusal);
    box->addButton(L("好"), QMessageBox::AcceptRole);
    // The box is opened without blocking and outlives this function, so it deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
