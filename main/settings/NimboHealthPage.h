#pragma once

#include "main/reminders/HealthReminder.h"

#include <QObject>
#include <QPointer>

#include <optional>

class Clock;
class NimboReminderDeliveryOptions;
class NimboRestReminderScreenOptions;
class NimboStepper;
class NimboSwitch;
class NimbrellaSettings;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SettingsDisclosure;

// The settings window's health page: the reminder master switch, the custom
// and built-in reminder rows with their switches and editing actions, the
// reminder preferences and the notification rows. It is rebuilt whole from
// the window's copy of the reminder state; every change leaves through the
// window's callbacks and comes back as a rebuild.
class NimboHealthPage : public QObject
{
    Q_OBJECT
public:
    NimboHealthPage(NimbrellaSettings &settings, Clock &clock);
    ~NimboHealthPage() override;

    // Rebuilds the page; the row switch of `focusing` takes the focus.
    void refreshHealthReminders(const std::optional<QUuid> &focusing = std::nullopt);
    // Shows the window's snooze minutes in the field and the stepper.
    void syncHealthSnooze();
    // Applies the master switch: what is disabled, greyed and noted.
    void refreshHealthReminderControlAvailability();

    // Row contents.
    QString detailText(const HealthReminder &reminder) const;
    // What the row says of the reminder's schedule and delivery.
    QString scheduleText(const HealthReminder &reminder) const;
    double healthReminderSortDate(const HealthReminder &reminder) const;
    std::optional<double> deferredOneTimeReminderDate(const HealthReminder &reminder) const;

    // Actions (the reminder id is the sending control's identifier).
    void changeHealthEnabled();
    // `value` is the sender's number, none when its field is empty.
    void changeHealthSnooze(std::optional<qint64> value);
    void toggleHealthReminder(NimboSwitch *sender);
    void addHealthReminder();
    void editHealthReminder(QWidget *sender);
    void confirmRemoveHealthReminder(const QString &identifier);
    void removeHealthReminder(const QUuid &id);
    void confirmClearInactiveHealthReminders();
    void clearInactiveHealthReminders(const QSet<QUuid> &ids);

    NimboReminderDeliveryOptions *deliveryOptions;
    NimboRestReminderScreenOptions *restScreenOptions;
    NimboSwitch *healthEnabledToggle;
    QLineEdit *healthSnoozeField;
    NimboStepper *healthSnoozeStepper;
    QPushButton *addHealthReminderButton;
    QLabel *healthPausedNotice;
    // The disclosure of the switched-off custom reminders, when there are any.
    QPointer<SettingsDisclosure> inactiveDisclosure;
    // Whether the desktop has notification settings the buttons can open.
    bool canOpenSystemNotifications = false;

private:
    QWidget *healthReminderRow(const HealthReminder &reminder, NimboSwitch **focusedSwitch,
                               const std::optional<QUuid> &focusID);
    QWidget *customSection(const QList<QWidget *> &enabledRows, const QList<QWidget *> &inactiveRows, int inactiveCount);
    QWidget *notificationsGroup();
    const HealthReminder *reminderWithIdentifier(const QString &identifier) const;
    bool remindersOn() const;
    double now() const;

    NimbrellaSettings &m_settings;
    Clock &m_clock;
    // The controls every rebuild places again; kept out of the page it drops.
    QList<QPointer<QWidget>> m_kept;
};
