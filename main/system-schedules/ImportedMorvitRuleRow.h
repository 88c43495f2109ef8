#pragma once

#include "main/system-schedules/NimboSystemRule.h"
#include "main/system-schedules/NimboWakemond.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class SystemScheduleRuleSwitch;

// One system rule in the pane's list: the action's symbol and title, the
// cadence, the status line, the wake reservation, the actions menu (also the
// context menu) and the rule's switch. It decides nothing: the pane supplies
// every value and carries out what the callbacks report.
class ImportedMorvitRuleRow : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        NimboSystemRule rule;
        bool isExecuting = false;
        QString status;
        std::optional<NimboWakemondStatus> wakeStatus;
        // The status line is a problem (a Wi-Fi conflict).
        bool isUnscheduled = false;
        QString weekdaysText;
        bool masterPaused = false;
        bool canMoveUp = false;
        bool canMoveDown = false;
        bool canTrigger = false;
        std::function<void()> onEdit, onTrigger, onMoveUp, onMoveDown, onDelete;
        std::function<void(bool on)> onToggle;
    };

    explicit ImportedMorvitRuleRow(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    // "<action> · <cadence>", the accessible name of the row's controls.
    QString title() const;
    // A menu of the row's actions: the menu button's and the context menu's.
    QMenu *actionMenu(QWidget *parent);
    bool showsWarning() const;

    QLabel *statusLabel() const { return m_status; }
    QLabel *wakeLabel() const { return m_wake; }
    QLabel *cadenceLabel() const { return m_cadence; }
    QToolButton *menuButton() const { return m_menuButton; }
    QWidget *progress() const { return m_progress; }
    SystemScheduleRuleSwitch *ruleSwitch() const { return m_switch; }

private:
    void fillActionMenu(QMenu *menu);

    Fields m_fields;
    QLabel *m_status = nullptr;
    QLabel *m_wake = nullptr;
    QLabel *m_cadence = nullptr;
    QToolButton *m_menuButton = nullptr;
    QWidget *m_progress = nullptr;
    SystemScheduleRuleSwitch *m_switch = nullptr;
};

namespace NimboWakemondStatuses {
// The state as the pane and the rows show it ("已预约唤醒", ...).
QString title(NimboWakemondStatus status);
} // namespace NimboWakemondStatuses
