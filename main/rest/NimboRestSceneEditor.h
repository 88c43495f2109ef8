#pragma once

#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Clock;
class NimboSwitch;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class ScriptProcesses;

// What the mode editor opens with.
struct NimboRestSceneEditorRequest
{
    struct Display
    {
        QString id;
        QString name;
        std::optional<QUuid> styleID; // none: the display stays uncovered
        bool isConnected = true;
    };
    QString title;
    QString name;
    QList<Display> displays;
    QList<std::pair<QUuid, QString>> styles; // library order
    NimboRestScene::Policy policy;
    NimboRestScene::Icon icon = NimboRestScene::Icon::generic;
    NimboModeScript script;
    std::optional<NimboModeScript::Result> lastScriptRun;
};

// What the mode editor gives back when saved.
struct NimboRestSceneEditorResult
{
    QString name;
    QList<NimboRestScene::Display> displays;
    NimboRestScene::Policy policy;
    NimboRestScene::Icon icon = NimboRestScene::Icon::generic;
    NimboModeScript script;
};

// The modal panel in which a person creates or edits one custom mode: name
// and icon, four behaviour switches, a style per display and the entry script
// with its test run.
class NimboRestSceneEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPickerWidth = 210;
    static constexpr int kNameLimit = 80;

    NimboRestSceneEditor(const NimboRestSceneEditorRequest &request, ScriptProcesses &processes, Clock &clock,
                         QWidget *parent = nullptr);
    ~NimboRestSceneEditor() override;

    // Runs the editor modally, centred on the screen under the pointer.
    static std::optional<NimboRestSceneEditorResult> prompt(const NimboRestSceneEditorRequest &request,
                                                            ScriptProcesses &processes, Clock &clock);

    QString trimmedName() const;
    bool hasMissingStyle() const;
    bool canSave() const;
    NimboModeScript configuredScript() const;
    // The editor's values; none unless they may be saved.
    std::optional<NimboRestSceneEditorResult> result() const;

    void updateAvailability();
    void testScript();
    bool isTestRunning() const { return bool(m_scriptExecution); }
    // Kills a test run still under way; its result is then ignored.
    void cancelTestRun();

    void accept() override;

    QLineEdit *nameField = nullptr;
    QComboBox *iconPicker = nullptr;
    NimboSwitch *pauseReminders = nullptr;
    NimboSwitch *pauseSystemPlans = nullptr;
    NimboSwitch *pauseRestSchedule = nullptr;
    NimboSwitch *keepMacAwake = nullptr;
    QList<QComboBox *> selectors;
    QScrollArea *displayList = nullptr;
    QLabel *hint = nullptr;
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;

    NimboSwitch *scriptToggle = nullptr;
    QComboBox *scriptLanguage = nullptr;
    QComboBox *scriptDelay = nullptr;
    QPlainTextEdit *scriptText = nullptr;
    QLabel *languageNote = nullptr;
    // Shown where the shell that runs scripts is not installed.
    QLabel *shellNote = nullptr;
    QPushButton *scriptTest = nullptr;
    QLabel *scriptStatus = nullptr;
    QLabel *scriptStatusIcon = nullptr;
    QWidget *scriptFields = nullptr;

    // The languages offered: the shell, which runs here, and AppleScript
    // only for a mode that already holds one, so that it is kept.
    QList<NimboModeScript::Language> scriptLanguages() const { return m_scriptLanguages; }

private:
    QList<NimboModeScript::Language> m_scriptLanguages{NimboModeScript::Language::shell};
    QWidget *buildScriptCard(const NimboModeScript &script);
    void toggleScript();
    void scriptEdited();
    void showScriptStatus(const QString &text, const QString &symbol, const QColor &color);
    void showScriptResult(const NimboModeScript::Result &result);
    void showUntestedScriptStatus();
    void syncLanguageNote();

    NimboRestSceneEditorRequest m_request;
    QList<NimboRestScene::Icon> m_icons;
    ScriptProcesses &m_processes;
    Clock &m_clock;
    std::shared_ptr<NimboModeScript::Execution> m_scriptExecution;
    QString m_acceptedScriptText;
    QScrollArea *m_formScroll = nullptr;
    QWidget *m_advancedCard = nullptr;
    QWidget *m_scriptStatusRow = nullptr;
};
