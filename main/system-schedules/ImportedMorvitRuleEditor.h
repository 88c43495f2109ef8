/*
 * Declares the editor with its form state in public fields, separate from the widgets that show
 * it. Code may drive the form through selectAction(), setOneTime(), setScheduleInput() and save()
 * as the controls do, and read the outcome from scheduleWarning(), validation or the widget
 * accessors. The rule passed in stays unchanged; edits leave through the save callback as a new
 * rule.
 */
#pragma once

#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/system-schedules/SystemScheduleEditor.h"

#include <QWidget>

#include <functional>
#include <optional>

class NimboDateTimePicker;
class NimboStepper;
class NimboSwitch;
class NimboWeekdayPicker;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ScheduleEditorContentView;

// The form of the system rule editor: action, once or weekly, the time (with
// the day of a one-time rule), the weekdays, the advance notice, and the
// permission hints of shut down and lock screen. It checks as the user types
// (a warning line and a disabled Save) and saves through `onSave`, which
// answers the failure's text or nothing.
class ImportedMorvitRuleEditor : public QWidget
{
    Q_OBJECT
public:
    using Save = std::function<std::optional<QString>(const NimboSystemRule &)>;

    ImportedMorvitRuleEditor(const NimboSystemRule &rule, const QString &title, Save onSave, std::function<void()> onClose,
                             Clock &clock, SystemScheduleEditor::Permissions permissions, QWidget *parent = nullptr);

    // ---- Form state ------------------------------------------------------------------------------
    std::optional<QString> validation;
    // Empty until the first check has answered, which is different from a refusal.
    std::optional<SystemActions::Access> shutdownAccess;
    bool checkingShutdownAccess = false;
    // Stays true when no callback can tell, so the lock-screen hint is not shown without cause.
    bool screenLockAccess = true;
    // Has no default here; the constructor takes it from the rule.
    NimboSystemAction selectedType;
    int hour = 0, minute = 0;
    QSet<int> selectedWeekdays;
    bool noticeEnabled = false;
    // Kept while the notice is off, when save() writes no minutes at all.
    int noticeMinutes = 5;
    bool isOneTime = false;
    // Meaningful for a one-time rule; in weekly mode they wait for a switch.
    int onceYear = 0, onceMonth = 0, onceDay = 0;
    // False while the typed text is no time; the fields above then hold the last valid entry.
    bool timeInputIsValid = true;

    NimboDateTimeFormat dateFormat() const;
    std::optional<QDateTime> selectedDate() const;
    std::optional<QDateTime> scheduleInput() const;
    void setScheduleInput(const std::optional<QDateTime> &value);
    std::optional<QString> scheduleWarning() const;
    bool saveDisabled() const;

    void selectAction(NimboSystemAction action);
    void setOneTime(bool oneTime);
    void save();
    // The flag is passed on to the permission callback, which answers through shutdownAccess.
    void refreshShutdownAccess(bool asking);

    QComboBox *actionPicker() const { return m_action; }
    QComboBox *frequencyPicker() const { return m_frequency; }
    // The picker is replaced when setOneTime() changes the frequency, so fetch it again instead of
    // keeping the pointer.
    NimboDateTimePicker *timePicker() const { return m_time; }
    NimboWeekdayPicker *weekdayPicker() const { return m_days; }
    NimboSwitch *noticeSwitch() const { return m_noticeSwitch; }
    NimboStepper *noticeStepper() const { return m_stepper; }
    QLabel *warningLabel() const { return m_warning; }
    QLabel *validationLabel() const { return m_validation; }
    QWidget *shutdownHint() const { return m_shutdownHint; }
    QWidget *screenLockHint() const { return m_screenLockHint; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    bool event(QEvent *event) override;

private:
    void buildTimePicker();
    void refresh();
    void refreshShutdownHint();

    // The rule as it was opened: the base of the saved copy and the source of the enabled state in
    // scheduleWarning().
    const NimboSystemRule m_rule;
    Save m_onSave;
    std::function<void()> m_onClose;
    // Held by reference, so the clock must outlive the editor.
    Clock &m_clock;
    SystemScheduleEditor::Permissions m_permissions;
    ScheduleEditorContentView *m_content = nullptr;
    QComboBox *m_action = nullptr;
    QComboBox *m_frequency = nullptr;
    QLabel *m_timeTitle = nullptr;
    // Stays in place while the picker inside it is exchanged.
    QWidget *m_timeSlot = nullptr;
    NimboDateTimePicker *m_time = nullptr;
    QWidget *m_daysRow = nullptr;
    NimboWeekdayPicker *m_days = nullptr;
    QLabel *m_warning = nullptr;
    NimboStepper *m_stepper = nullptr;
    QLabel *m_stepperLabel = nullptr;
    NimboSwitch *m_noticeSwitch = nullptr;
    QWidget *m_shutdownHint = nullptr;
    QLabel *m_shutdownNote = nullptr;
    QPushButton *m_shutdownButton = nullptr;
    QWidget *m_screenLockHint = nullptr;
    QLabel *m_validation = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};
