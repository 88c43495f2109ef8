#pragma once

#include "main/rest/NimboRestScene.h"
#include "main/settings/NimboHistoryList.h"
#include "main/system-schedules/NimboSystemScheduleSnapshot.h"
#include "main/system-schedules/NimboWakemond.h"
#include "main/system-schedules/SystemScheduleEditor.h"

#include <QDialog>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class ImportedMorvitRuleRow;
class NimboSystemScheduleStore;
class QAbstractButton;

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SystemScheduleEditor;

// The settings page of scheduled system actions: the master switch with why
// schedules are held, the wake-before-execution switch with the wake
// daemon's state, and one row per rule with its actions. It reads the store
// at every reload and stores only its own edits (switches, saves, moves,
// deletions, clearing the history); running, taking over, the pause and the
// wake preference go to the owner through the callbacks.
class NimboSystemSchedulePane : public QWidget
{
    Q_OBJECT
public:
    using SystemPlans = NimboRestScene::Policy::SystemPlans;

    NimboSystemSchedulePane(NimboSystemScheduleStore &store, Clock &clock, QWidget *parent = nullptr);
    ~NimboSystemSchedulePane() override;

    // Re-reads the store; with true the rows stay when nothing they show changed.
    Q_INVOKABLE void reload(bool preservingUnchangedRows);
    // An alert on the window; held while another sheet is attached.
    void report(const QString &title, const QString &detail);
    void setExecuting(const std::optional<QUuid> &ruleID);
    void syncModePolicy(SystemPlans policy, bool meetingMode, bool presentationPaused);
    void openNewRule();
    void showHistory();

    // ---- Callbacks (all optional) ---------------------------------------------------------------
    std::function<void()> onChanged;
    // Set: the owner stores the pause; unset: the pane does.
    std::function<void(bool paused)> onPausedChange;
    std::function<void(const QUuid &, NimboSystemAction)> onRunNow;
    std::function<void(const QUuid &)> onTakeover;
    std::function<std::optional<NimboWakemondStatus>(const QUuid &)> wakeStatus;
    std::function<std::optional<NimboWakemondStatus>()> wakeAuthorization;
    // What to install when wake-ups are unavailable; empty when there is nothing to say.
    std::function<QString()> wakeUnavailableReason;
    std::function<bool()> wakeCleanupFailed;
    std::function<void()> onAuthorizeWake;
    // An authorisation waits for the administrator's answer.
    std::function<bool()> wakeAuthorizing;
    // Unset: the wake switch is disabled.
    std::function<void(bool on)> onWakePreferenceChange;
    // What the rule editor may ask of the system.
    SystemScheduleEditor::Permissions editorPermissions;

    // ---- Rows and actions -----------------------------------------------------------------------
    // "单次 · yyyy/MM/dd  HH:mm" or "<days> · HH:mm".
    static QString cadence(const NimboSystemRule &rule, const CalendarMath &calendar = CalendarMath());
    // A new rule: lock screen, an hour from now, Monday to Friday.
    static NimboSystemRule defaultRule(double now, const CalendarMath &calendar = CalendarMath());
    QString status(const NimboSystemRule &rule, bool conflicted, std::optional<double> next, bool masterPaused) const;
    std::optional<NimboSystemRule> findRule(const QUuid &id);
    void showEditor(const NimboSystemRule &rule, bool isNew);
    void runRule(const QUuid &id);
    void takeoverRule(const QUuid &id);
    void removeRule(const QUuid &id);
    void changeRule(const QUuid &id, bool enabled);
    void moveRule(const QUuid &id, int offset);
    void confirm(const QString &title, const QString &detail, const QString &action, bool destructive,
                 std::function<void()> completion);

    // ---- History ----------------------------------------------------------------------------------
    static NimboHistoryEntry historyEntry(const NimboSystemHistory &record);
    // 162 without records, else 108 + 80 per record with a detail and 54 per other, at most 420.
    static int historySheetHeight(const QList<NimboSystemHistory> &records);

    QAbstractButton *master() const { return m_master; }
    QAbstractButton *wakeSwitch() const { return m_wakeSwitch; }
    QLabel *summary() const { return m_summary; }
    QLabel *wakeNotice() const { return m_wakeNotice; }
    QLabel *wakeCleanupNotice() const { return m_wakeCleanupNotice; }
    QWidget *wakeActions() const { return m_wakeActions; }
    QAbstractButton *wakeAuthorizeButton() const { return m_wakeAuthorize; }
    QWidget *rows() const { return m_rows; }
    QList<ImportedMorvitRuleRow *> ruleRows() const;
    SystemScheduleEditor *editor() const { return m_editor.get(); }
    QDialog *historyPanel() const { return m_historyPanel; }
    std::optional<QUuid> executingRuleID() const { return m_executingRuleID; }
    // The refresh timer's tick: reloads, keeping unchanged rows, while the page shows.
    void refreshTick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct RowsState
    {
        struct Rule
        {
            NimboSystemRule rule;
            bool conflicted = false;
            std::optional<double> next;
            std::optional<NimboWakemondStatus> reservation;
            bool operator==(const Rule &) const = default;
        };
        QList<Rule> plans;
        bool masterPaused = false;
        QByteArray timeZone;
        bool operator==(const RowsState &) const = default;
    };

    void build();
    QWidget *systemScheduleRow(const QString &title, QWidget *control);
    QWidget *systemScheduleCard(const QList<QWidget *> &views);
    void changeMaster();
    void changeWakeBeforeExecution();
    void readFailed(const QString &description);
    QWidget *ruleRow(const NimboSystemRule &rule, int index, int count, bool conflicted, std::optional<double> next,
                     bool masterPaused, std::optional<NimboWakemondStatus> reservation);
    void storeChange(const std::function<void()> &change);
    QWidget *host() const;
    void showHeldReports();
    double now() const;

    NimboSystemScheduleStore &m_store;
    Clock &m_clock;
    QScrollArea *m_page = nullptr;
    QAbstractButton *m_master = nullptr;
    QAbstractButton *m_wakeSwitch = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_wakeNotice = nullptr;
    QLabel *m_wakeCleanupNotice = nullptr;
    QWidget *m_wakeActions = nullptr;
    QAbstractButton *m_wakeAuthorize = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowStack = nullptr;
    std::optional<RowsState> m_renderedRows;
    std::unique_ptr<SystemScheduleEditor> m_editor;
    std::unique_ptr<ClockTimer> m_refreshTimer;
    QPointer<QDialog> m_historyPanel;
    std::optional<QUuid> m_executingRuleID;
    SystemPlans m_modePolicy = SystemPlans::normal;
    bool m_meetingMode = false;
    bool m_presentationPaused = false;
    // Alerts that arrived while a sheet was attached, shown when it ends.
    QList<std::pair<QString, QString>> m_heldReports;
    bool m_waitingForSheet = false;
};
