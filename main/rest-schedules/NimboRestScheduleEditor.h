/*
 * Declares the controller behind one rule's edit sheet: it holds its own copy of the rule, the
 * widgets that change it and the callbacks through which results leave. The owner constructs it,
 * assigns `onSave`, `onPreview` and, where needed, `now`, and then shows `panel()` itself. The
 * plain accessors hand out the live widgets, so whoever holds them acts on the same state the user
 * sees.
 */
#pragma once

#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/styles/NimboDisplayStyle.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <variant>

class NimboDateTimePicker;
class NimboWeekdayPicker;
class QCheckBox;
class QComboBox;
#include <QDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Edits one rest schedule rule in a sheet: name, once or weekly timing,
// displays and look. Problems show in a red line and keep the sheet open;
// the result goes to `onSave`, nothing is written here.
class NimboRestScheduleEditor : public QObject
{
    Q_OBJECT
public:
    // A default-constructed choice is `followDisplays` with a null `styleID`, so read the id
    // together with `kind`.
    struct AppearanceChoice
    {
        enum class Kind { style, missing, followDisplays, custom };
        Kind kind = Kind::followDisplays;
        QUuid styleID;
    };
    // (identifier, name) of the connected displays, in display order.
    using ConnectedDisplays = std::function<QList<std::pair<QString, QString>>()>;

    NimboRestScheduleEditor(const NimboRestScheduleRule &rule, bool isNew, const QList<NimboDisplayStyle> &styles,
                            ConnectedDisplays connectedDisplays, QObject *parent = nullptr);
    ~NimboRestScheduleEditor() override;

    // Both callbacks start empty, and calling an empty std::function throws, so the pane assigns
    // them before it shows the panel.
    std::function<void(const NimboRestScheduleRule &)> onSave;
    // Returns nothing when the preview went ahead, otherwise the message that says why it did not.
    std::function<std::optional<QString>(const NimboRestScheduleRule &)> onPreview;

    QDialog *panel() const { return m_panel; }
    QLineEdit *nameField() const { return m_name; }
    QComboBox *frequency() const { return m_frequency; }
    QComboBox *scope() const { return m_scope; }
    QComboBox *appearance() const { return m_appearance; }
    NimboDateTimePicker *once() const { return m_once; }
    NimboDateTimePicker *time() const { return m_time; }
    NimboWeekdayPicker *days() const { return m_days; }
    QLabel *feedback() const { return m_feedback; }
    QWidget *onceRow() const { return m_onceRow; }
    QWidget *timeRow() const { return m_timeRow; }
    QWidget *daysRow() const { return m_daysRow; }
    QScrollArea *displayScroll() const { return m_displayScroll; }
    QList<QCheckBox *> displayChoices() const;
    const QMap<QString, QString> &selectedDisplays() const { return m_selectedDisplays; }
    const QList<AppearanceChoice> &appearanceChoices() const { return m_appearanceChoices; }

    void changeFrequency();
    void toggleDisplay(QCheckBox *checkbox);
    void saveAndClose();
    void close();
    void previewDraft();
    std::optional<NimboRestScheduleRule> visualDraft();
    void refreshDisplays();
    // The clock the "in the future" check reads (tests move it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    void build(bool isNew);
    void configureAppearancePicker();
    void addDisplayChoice(const QString &identifier, const QString &title);
    void showFeedback(const QString &message);

    // Held by value: changes made here do not reach the caller's rule, and leave through `onSave`.
    NimboRestScheduleRule m_rule;
    QList<NimboDisplayStyle> m_styles;
    // A function and not a finished list, so the connected displays can be asked for again while
    // the sheet is open.
    ConnectedDisplays m_connectedDisplays;
    QList<AppearanceChoice> m_appearanceChoices;
    // A QPointer turns null by itself when the dialog is deleted; the raw widget pointers below do
    // not.
    QPointer<QDialog> m_panel;
    QLineEdit *m_name = nullptr;
    QComboBox *m_frequency = nullptr;
    QComboBox *m_scope = nullptr;
    QComboBox *m_appearance = nullptr;
    QWidget *m_displayChoices = nullptr;
    QVBoxLayout *m_displayList = nullptr;
    QScrollArea *m_displayScroll = nullptr;
    QMap<QString, QString> m_selectedDisplays;
    NimboDateTimePicker *m_once = nullptr;
    NimboDateTimePicker *m_time = nullptr;
    NimboWeekdayPicker *m_days = nullptr;
    QLabel *m_feedback = nullptr;
    QPointer<QWidget> m_onceRow, m_timeRow, m_daysRow;
    QWidget *m_content = nullptr;
};
