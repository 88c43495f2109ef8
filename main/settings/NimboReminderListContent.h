#pragma once

#include "main/settings/NimboReminderListSnapshot.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
#include <QPushButton>
class QLabel;
class QScrollArea;
class QVBoxLayout;

// What the reminder list reports: one request of the user at a time.
struct NimboReminderListAction
{
    enum class Kind { edit, setEnabled, tomorrow, chooseDate, remove, create, clearExpired };
    Kind kind = Kind::create;
    QUuid id;
    bool enabled = false;

    bool operator==(const NimboReminderListAction &) const = default;
};

// The reminder list window's content: a header with the create button, the
// pause line, the card of switched-on reminders and the collapsible card of
// switched-off ones. It draws one snapshot and changes nothing itself; every
// control reports an action. Which rows and sections are open survives a new
// snapshot.
class NimboReminderListContent : public QWidget
{
    Q_OBJECT
public:
    NimboReminderListContent(Clock &clock, const NimboReminderListSnapshot &snapshot,
                             std::function<void(const NimboReminderListAction &)> onAction, QWidget *parent = nullptr);
    ~NimboReminderListContent() override;

    const NimboReminderListSnapshot &snapshot() const { return m_snapshot; }
    void setSnapshot(const NimboReminderListSnapshot &snapshot);

    std::function<void(const NimboReminderListAction &)> onAction;
    // The natural height (header and whole list), reported on a later turn.
    std::function<void(double)> onHeightChange;

    bool showsDisabled() const { return m_showsDisabled; }
    void setShowsDisabled(bool shows);
    const QSet<QUuid> &expandedReminders() const { return m_expanded; }
    void toggleExpanded(const QUuid &id);

    // The texts and controls tests and the window look at.
    QPushButton *createButton() const { return m_create; }
    QPushButton *clearButton() const { return m_clear; }
    QWidget *rowFor(const QUuid &id) const;
    // The detail line of a reminder's row.
    QString reminderDetail(const HealthReminder &reminder) const;
    bool hasExpiredReminders() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void fillCanvas();
    void rebuild();
    QWidget *group(const QList<HealthReminder> &reminders);
    QWidget *row(const HealthReminder &reminder);
    QWidget *actions(const HealthReminder &reminder);
    QWidget *secondaryAction(const HealthReminder &reminder);
    QWidget *disabledSection();
    void report(const NimboReminderListAction &action);
    void measure();
    void armMinuteTimer();

    Clock &m_clock;
    NimboReminderListSnapshot m_snapshot;
    bool m_showsDisabled = false;
    QSet<QUuid> m_expanded;
    double m_reportedHeight = 0;
    bool m_heightReportPending = false;

    bool m_restyling = false;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_create = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_column;
    QPointer<QPushButton> m_clear;
    std::unique_ptr<ClockTimer> m_minuteTimer;
};
