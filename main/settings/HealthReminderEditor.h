#pragma once

#include "main/reminders/HealthReminder.h"
#include "main/reminders/NimboReminderDeliveries.h"

#include <QDialog>
#include <QList>

#include <functional>

class Clock;
class NimboDateTimePicker;
class NimboWeekdayPicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ReminderDeliveryChoices;

// The sheet in which the user creates a custom reminder or changes one,
// built-in or custom. It checks the fields and hands out the edited reminder
// (or the wish to delete it); it stores nothing and never switches a
// reminder on: whoever opened it decides.
class HealthReminderEditor : public QDialog
{
    Q_OBJECT
public:
    struct Change
    {
        enum class Kind { save, remove };
        Kind kind = Kind::save;
        HealthReminder reminder; // save: the edited reminder
        double at = 0;           // save: when Save was pressed
        QUuid id;                // remove
    };

    HealthReminderEditor(Clock &clock, const HealthReminder &reminder, NimboReminderDelivery delivery, bool isNew,
                         bool bodyWasShortened, bool allowsUnchangedPastDate);

    // Called at most once, before the sheet ends.
    std::function<void(const Change &)> onEdit;

    // Attaches the editor as the window's sheet; `finished` runs when it
    // ends, whatever the answer. False when the window already has a sheet.
    bool present(QWidget *window, std::function<void()> finished);

    const HealthReminder &reminder() const { return m_reminder; }
    bool isNew() const { return m_isNew; }

    // The actions of its buttons and its cadence pop-up.
    void saveReminder();
    void cancel();
    void removeReminder();
    void selectCadence();

    // Its fields, for those who fill them in.
    QLineEdit *titleField() const { return m_titleField; }
    QLineEdit *subtitleField() const { return m_subtitleField; }
    QPlainTextEdit *bodyEditor() const { return m_bodyEditor; }
    QComboBox *iconPicker() const { return m_iconPicker; }
    ReminderDeliveryChoices *deliveryChoices() const { return m_deliveryChoices; }
    QComboBox *schedule() const { return m_schedule; }
    QLineEdit *interval() const { return m_interval; }
    NimboDateTimePicker *intervalStart() const { return m_intervalStart; }
    NimboDateTimePicker *intervalEnd() const { return m_intervalEnd; }
    NimboDateTimePicker *dailyTime() const { return m_dailyTime; }
    NimboDateTimePicker *singleTime() const { return m_singleTime; }
    NimboWeekdayPicker *weekdays() const { return m_weekdays; }
    QLabel *feedback() const { return m_feedback; }
    QLabel *activationHint() const { return m_activationHint; }
    QLabel *continuousHint() const { return m_continuousHint; }
    QLabel *intervalLabel() const { return m_intervalLabel; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    const QList<QWidget *> &scheduleRows() const { return m_scheduleRows; }
    const QList<QWidget *> &intervalWindowRows() const { return m_intervalWindowRows; }
    QWidget *weekdayRow() const { return m_weekdayRow; }

    bool usesContinuousTime() const;
    HealthReminderSchedule selectedCadence() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void changeSchedule();
    // Large enough for every control shown (the fonts of a high DPI, a
    // longer translation), at least `height` tall, within the screen of
    // `window`; what still does not fit scrolls. Never smaller than now.
    // The height the editor may take over `window`'s screen.
    int roomHeight(const QWidget *window) const;
    void fitContent(const QWidget *window, int height);
    void updateActivationHint();
    void showFeedback(const QString &text);
    // Taller by what the form grew, within the screen: it scrolls only where
    // the screen has no more room.
    void growToFitForm();
    QWidget *row(const QString &label, QWidget *view, QLabel **labelOut = nullptr);

    Clock &m_clock;
    const HealthReminder m_reminder;
    const bool m_allowsUnchangedPastDate;
    const bool m_isNew;
    QLineEdit *m_titleField = nullptr;
    QLineEdit *m_subtitleField = nullptr;
    QPlainTextEdit *m_bodyEditor = nullptr;
    QComboBox *m_iconPicker = nullptr;
    ReminderDeliveryChoices *m_deliveryChoices = nullptr;
    QComboBox *m_schedule = nullptr;
    QLabel *m_continuousHint = nullptr;
    QLineEdit *m_interval = nullptr;
    QLabel *m_intervalLabel = nullptr;
    NimboDateTimePicker *m_intervalStart = nullptr;
    NimboDateTimePicker *m_intervalEnd = nullptr;
    NimboDateTimePicker *m_dailyTime = nullptr;
    NimboDateTimePicker *m_singleTime = nullptr;
    NimboWeekdayPicker *m_weekdays = nullptr;
    QWidget *m_weekdayRow = nullptr;
    QLabel *m_feedback = nullptr;
    QLabel *m_activationHint = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QList<QWidget *> m_scheduleRows;
    QList<QWidget *> m_intervalWindowRows;
    QWidget *m_content = nullptr;
    class QScrollArea *m_scroll = nullptr;
};
