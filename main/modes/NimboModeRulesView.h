#pragma once

#include "main/modes/NimboModeRule.h"
#include "main/modes/NimboModeRuleChoice.h"
#include "main/modes/NimboModeRuleExecution.h"
#include "main/modes/NimboIdleModePreferences.h"
#include "main/modes/NimboWorkplace.h"

#include <QDialog>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class NimboDateTimePicker;
class NimboSwitch;
class NimboWeekdayPicker;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The mode-rules page of the settings window: idle mode, the list of mode
// rules with edit, preview and remove, the rule editor sheet and the
// execution history. It owns no data: the controller pushes its state in and
// every edit leaves through a callback.
class NimboModeRulesView : public QWidget
{
    Q_OBJECT
public:
    using Choice = NimboModeRuleChoice;

    // The rule editor: a sheet on the settings window that closes only when
    // the controller accepted the rule.
    class EditorSheet : public QDialog
    {
    public:
        using QDialog::QDialog;
        std::function<bool()> submit;
        std::function<void()> updateBehaviorNote;
        void changeBehavior();
        void save();
        void cancel();
        void reject() override { cancel(); }
    };

    struct Editor
    {
        QList<QWidget *> fields;
        QComboBox *mode = nullptr;
        NimboDateTimePicker *date = nullptr;
        NimboWeekdayPicker *days = nullptr;
        QComboBox *behavior = nullptr;
        QComboBox *location = nullptr;
        QLabel *promptNote = nullptr;
        QLabel *automaticNote = nullptr;
    };

    explicit NimboModeRulesView(Clock &clock, QWidget *parent = nullptr);

    void sync(const QList<NimboModeRule> &rules, const QList<Choice> &modes, const QList<NimboWorkplace> &profiles,
              bool canEdit);
    // `modes`: the custom modes as (id, name).
    void syncIdleMode(const NimboIdleModePreferences &preferences, const QList<std::pair<QUuid, QString>> &modes,
                      bool canEdit);

    // Refills a pop-up, numbering repeated titles, and selects `selectedID`
    // (else the first item).
    static void updateChoices(QComboBox *popUp, const QList<Choice> &choices, const std::optional<QString> &selectedID);

    static Editor makeEditor(const std::optional<NimboModeRule> &original, const QList<Choice> &modes,
                             const QList<NimboWorkplace> &profiles, EditorSheet *sheet);
    // Begins the editor on `window`; the sheet, or none when it could not be attached.
    EditorSheet *presentEditor(QWidget *window, const std::optional<NimboModeRule> &original,
                               std::function<std::optional<QString>(const NimboModeRule &)> onSave);
    EditorSheet *editorSheet() const;

    // Sheet heights of the history for a number of records.
    static int historySheetHeight(int records);
    static QList<struct NimboHistoryEntry> historyEntries(const QList<NimboModeRuleExecution> &records);

    QWidget *content() const { return m_content; }
    QLabel *hint() const { return m_hint; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *historyButton() const { return m_history; }
    NimboSwitch *idleEnabled() const { return m_idleEnabled; }
    QComboBox *idleDuration() const { return m_idleDuration; }
    QComboBox *idleDestination() const { return m_idleDestination; }
    QLabel *idleNotice() const { return m_idleNotice; }
    // Where the session cannot report idle time: the idle switch never
    // starts and automatic rules are skipped as "in use"; the page says so.
    void setIdleTimeUnavailable(bool unavailable);
    QLabel *idleTimeNotice() const { return m_idleTimeNotice; }
    const QList<NimboModeRule> &rules() const { return m_rules; }
    const QList<Choice> &modes() const { return m_modes; }
    const QList<NimboWorkplace> &profiles() const { return m_profiles; }
    std::optional<bool> canEdit() const { return m_canEdit; }
    // The rule rows as built, in order.
    QList<QWidget *> ruleRows() const;

    std::function<std::optional<QString>(const NimboModeRule &)> onSave;
    std::function<void(const NimboModeRule &)> onSaved;
    std::function<void(const NimboModeRule &)> onRemove;
    std::function<std::optional<QString>(const NimboModeRule &)> onPreview;
    std::function<void(const NimboIdleModePreferences &)> onIdleModeChange;
    std::function<QList<NimboModeRuleExecution>()> executionHistory;
    std::function<void()> onClearHistory;

public slots:
    void changeIdleMode();
    void editRule();
    void previewRule();
    void removeRule();
    void showExecutionHistory();

private:
    QWidget *makeIdleSection();
    QWidget *makeRuleRow(const NimboModeRule &rule, int index);

    Clock &m_clock;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    QLabel *m_hint;
    QPushButton *m_add;
    QPushButton *m_history;
    NimboSwitch *m_idleEnabled;
    QComboBox *m_idleDuration;
    QComboBox *m_idleDestination;
    QLabel *m_idleNotice;
    QLabel *m_idleTimeNotice;
    NimboIdleModePreferences m_idleMode;
    QList<Choice> m_idleModeChoices;
    QList<NimboModeRule> m_rules;
    QList<Choice> m_modes;
    QList<NimboWorkplace> m_profiles;
    std::optional<bool> m_canEdit;
};
