// The health page's reminder editor: opening it, and storing what it reports
// in the page's list.
#include "main/settings/NimbrellaSettings.h"

#include "main/settings/HealthReminderEditor.h"
#include "main/settings/SettingsSheet.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>

#include <algorithm>

// Shows the reminder editor as a sheet on the settings window and connects it to the list through
// two callbacks: onEdit stores a change or a delete, and the callback given to present clears the
// editor state and returns the focus. A call is dropped without notice while an editor is open,
// while another sheet is attached, or while reminders are off and enableOnSave does not ask to
// switch this one on.
void NimbrellaSettings::beginHealthReminderEditor(const HealthReminder &reminder, bool isNew,
                                                  const std::optional<HealthReminder::SelectionDraft> &prefill,
                                                  bool enableOnSave, QWidget *returningFocusTo)
{
    // 1.
    if ((!healthRemindersEnabled && !enableOnSave) || healthReminderEditor || SettingsSheet::attachedSheet(m_window))
        return;
    // 2. Controls name their action in a property, as a menu item its command.
    QByteArray focusAction;
    // The action is noted just when the control really holds the focus. Otherwise focusAction
    // stays empty, and closing the editor leaves the focus where it is.
    if (returningFocusTo && QApplication::focusWidget() == returningFocusTo)
        focusAction = returningFocusTo->property(kSettingsActionProperty).toByteArray();
    // 3.
    NimboReminderDelivery delivery = NimboReminderDelivery::floatingWindow;
    // A new reminder takes the delivery offered by the callback, a stored one its own override,
    // and failing that the setting for its category.
    if (isNew) {
        if (newCustomReminderDelivery)
            delivery = newCustomReminderDelivery();
    } else if (const auto own = reminder.deliveryOverride()) {
        delivery = *own;
    } else {
        const NimboReminderDeliveries deliveries = healthReminderDeliveries.value_or(NimboReminderDeliveries());
        delivery = reminder.category() == NimboReminderCategory::custom ? deliveries.custom : deliveries.health;
    }
    // 4. A switched-on one-time reminder that was moved may keep its date.
    const bool bodyWasShortened = prefill && prefill->bodyWasShortened;
    // With a stored date of 1000 and a planned one of 1600 the past date may stay. With both at
    // 1000, or no planned entry, it may not.
    const auto planned = healthReminderNextDates.constFind(reminder.id);
    const bool allowsUnchangedPastDate = reminder.enabled && reminder.schedule == HealthReminderSchedule::once
        && planned != healthReminderNextDates.constEnd() && *planned != reminder.date;
    // 5.
    auto *editor = new HealthReminderEditor(m_clock, reminder, delivery, isNew, bodyWasShortened, allowsUnchangedPastDate);
    healthReminderEditor = editor;
    // dismissPrefilledReminder reads this to leave editors opened without a prefill alone.
    reminderEditorPrefilled = prefill.has_value();
    // 6.
    QPointer<NimbrellaSettings> self(this);
    // The callbacks can run after this call has returned, so they capture values and a guarded
    // pointer, not the reminder reference.
    editor->onEdit = [self, enableOnSave, isNew](const HealthReminderEditor::Change &change) {
        if (!self)
            return;
        QList<HealthReminder> &list = self->healthReminders;
        std::optional<NimboReminderDelivery> created;
        if (change.kind == HealthReminderEditor::Change::Kind::remove) {
            // The editor asked and was answered: its delete holds even while
            // reminders are off (the editor then opened to pick a new time).
            if (list.removeIf([&](const HealthReminder &r) { return r.id == change.id && r.isCustom(); }) == 0)
                return;
        } else {
            // The entry is looked up by id at each report, since the list may have changed while
            // the editor was open.
            const auto stored = std::find_if(list.begin(), list.end(),
                                             [&](const HealthReminder &r) { return r.id == change.reminder.id; });
            HealthReminder edited = change.reminder;
            if (stored != list.end()) {
                // For a stored reminder the editor's own enabled value is overwritten. One that is
                // on stays on, and one that is off comes on through enableOnSave or when
                // enablesOnSave agrees to the new schedule and date.
                edited.enabled = enableOnSave || stored->enabled
                    || stored->enablesOnSave(edited.schedule, edited.date, change.at);
                *stored = edited;
            } else if (!isNew) {
                // A reminder that has left the list meanwhile is not brought back by a late save.
                return;
            } else {
                // A second report with the same id finds this entry and replaces it, so created is
                // filled at the append alone.
                list.append(edited);
                created = edited.deliveryOverride();
            }
        }
        self->refreshHealthReminders();
        if (self->onHealthRemindersChange)
            self->onHealthRemindersChange(list, created);
    };
    // 7.
    const QString reminderID = uuidText(reminder.id);
    editor->present(m_window, [self, focusAction, reminderID] {
        if (!self)
            return;
        // Cleared before the focus is considered, because a remaining editor pointer would block
        // the next call to beginHealthReminderEditor.
        self->healthReminderEditor = nullptr;
        self->reminderEditorPrefilled = false;
        if (focusAction.isEmpty())
            return;
        // After the window has taken its focus back from the sheet.
        QMetaObject::invokeMethod(self, [self, focusAction, reminderID] {
            if (self)
                self->returnFocusAfterEditor(focusAction, reminderID);
        }, Qt::QueuedConnection);
    });
}

void NimbrellaSettings::returnFocusAfterEditor(const QByteArray &focusAction, const QString &reminderID)
{
    if (!isShowingHealthSettings())
        return;
    QWidget *target = nullptr;
    // The control is found again by reminder id and action, as the list may have been rebuilt
    // since. If the reminder was deleted, the add button takes the focus instead.
    for (QWidget *control : healthReminderControls + healthReminderSwitches)
        if (control->objectName() == reminderID && control->property(kSettingsActionProperty) == focusAction
            && control->isEnabled() && control->isVisibleTo(m_window)) {
            target = control;
            break;
        }
    if (!target)
        target = addHealthReminderButton;
    if (!target || !target->isEnabled())
        return;
    // Just the nearest enclosing scroll area is moved, so that the focus does not land out of
    // sight.
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(target, 0, 0);
            break;
        }
    target->setFocus(Qt::OtherFocusReason);
}

// The window is checked before the pane is opened, so a refused request does not change the page.
void NimbrellaSettings::openNewHealthReminder(const std::optional<HealthReminder::SelectionDraft> &prefill)
{
    // 1.
    if (!m_window->isVisible() || SettingsSheet::attachedSheet(m_window))
        return;
    // 2.
    openHealthPane();
    // 3, 4.
    const HealthReminder reminder =
        prefill ? prefill->reminder : HealthReminder::newCustomReminder(Clock::referenceSeconds(m_clock.now()));
    // With enableOnSave false, switched-off reminders leave the user on the health pane with no
    // editor.
    beginHealthReminderEditor(reminder, true, prefill, false);
}

void NimbrellaSettings::dismissPrefilledReminder()
{
    if (!reminderEditorPrefilled || !healthReminderEditor)
        return;
    // Ending the sheet as rejected leaves the two state fields to the callback given to present.
    if (SettingsSheet::parentWindow(healthReminderEditor))
        SettingsSheet::end(healthReminderEditor, QDialog::Rejected);
}
