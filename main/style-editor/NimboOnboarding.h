/*
 * Declares the controller of the quick-setup window, which is a QObject that owns a dialog and not
 * a widget itself. The action methods are public so that code can drive them as the controls do:
 * most read the current state of their control, so set the control first and then call the action.
 * An instance serves one showing; once hasClosed() is true, show() does nothing.
 */
#pragma once

#include "main/styles/NimboOnboardingOptions.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

class Clock;
class NimboDisplayStyleEditor;
class NimboOnboardingCanvas;
class NimboSwitch;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class UserDefaults;

// The quick-setup window: rest scope, default style, clock, date, text and
// restore verification over a miniature preview. It edits a working copy
// and edited copies of saved styles; "finish" hands the result to its owner,
// any other way out only closes.
class NimboOnboarding : public QObject
{
    Q_OBJECT
public:
    using Displays = QList<std::pair<QString, QString>>;
    using StyleChoice = std::variant<NimboStyle, NimboDisplayStyle>;
    // The values double as button IDs in the scope group. The third is offered only if the options
    // passed in already have that scope.
    enum class ScopeChoice { all = 0, keepWorking = 1, configured = 2 };

    // clock and defaults are kept as references and must outlive this object. Any of the four
    // callbacks may be empty. onClose runs once, and on finishing it runs before onApply.
    NimboOnboarding(Clock &clock, UserDefaults &defaults, const NimboOnboardingOptions &options,
                    const Displays &displays, const QList<NimboDisplayStyle> &savedStyles,
                    std::function<void(NimboDisplayStyleEditor &)> configureStyleEditor,
                    std::function<void(const NimboDisplayStyle &)> onSaveStyle,
                    std::function<void(const NimboOnboardingOptions &)> onApply, std::function<void()> onClose,
                    QObject *parent = nullptr);
    ~NimboOnboarding() override;

    void show();
    void syncStylePreviewAvailability(const std::optional<QString> &reason);
    bool hasClosed() const { return m_hasClosed; }
    QWidget *window() const;

    // Actions.
    void changeScope(ScopeChoice choice);
    void changeWorkDisplay();
    void changeStyle();
    void changeVerification();
    void changeClockVisibility();
    void changeClockStyle();
    void changeDateVisibility();
    void changeTextVisibility();
    void changeMessage();
    void createCustomStyle();
    void applyGuide();
    void dismissGuide();

    const NimboOnboardingOptions &options() const { return m_options; }
    // In the order in which the choices are offered; there are two or three.
    const QList<QRadioButton *> &scopeButtons() const { return m_scopeButtons; }
    QWidget *workDisplayControls() const { return m_workDisplayControls; }
    QComboBox *workDisplayPicker() const { return m_workDisplayPicker; }
    QComboBox *stylePicker() const { return m_stylePicker; }
    NimboSwitch *clockToggle() const { return m_clockToggle; }
    NimboSwitch *dateToggle() const { return m_dateToggle; }
    NimboSwitch *textToggle() const { return m_textToggle; }
    NimboSwitch *verificationToggle() const { return m_verificationToggle; }
    QComboBox *clockStylePicker() const { return m_clockStylePicker; }
    QLineEdit *messageField() const { return m_messageField; }
    QLabel *restoreHint() const { return m_restoreHint; }
    NimboOnboardingCanvas *canvas() const { return m_canvas; }
    // Null unless a custom style is being edited.
    NimboDisplayStyleEditor *styleEditor() const;
    // Null when two or more displays were passed in.
    QLabel *singleDisplayHint() const { return m_singleDisplayHint; }
    NimboDisplayStyle customStyleDraft() const;
    static QSize contentSize(const QSize &visibleScreen);

private:
    QWidget *makeBody();
    QWidget *makeFooter();
    QWidget *card(const QList<QWidget *> &views);
    QWidget *controlRow(const QString &title, QWidget *control);
    void syncScopeControls();
    // Scrolls the settings column so that the shown text field is whole.
    void keepMessageFieldInView();
    void refreshStyle();
    void refreshElements();
    std::optional<NimboDisplayStyle> selectedSavedStyle() const;
    std::optional<NimboDisplayStyle> selectedStyleDraft() const;
    // Applies an edit to the options or to the selected style's copy.
    void editElements(const std::function<void(NimboTextConfiguration &, NimboClockConfiguration &)> &edit);
    void windowClosed();

    Clock &m_clock;
    UserDefaults &m_defaults;
    // The working copy. Edits to a saved style's text and clock do not appear here but in
    // m_styleDrafts.
    NimboOnboardingOptions m_options;
    std::function<void(NimboDisplayStyleEditor &)> m_configureStyleEditor;
    std::function<void(const NimboDisplayStyle &)> m_onSaveStyle;
    std::function<void(const NimboOnboardingOptions &)> m_onApply;
    std::function<void()> m_onClose;
    // Created without a parent and deleted by the destructor.
    QDialog *m_window;
    QComboBox *m_workDisplayPicker;
    QList<QRadioButton *> m_scopeButtons;
    QWidget *m_workDisplayControls = nullptr;
    QComboBox *m_stylePicker;
    NimboSwitch *m_verificationToggle;
    NimboSwitch *m_clockToggle;
    QComboBox *m_clockStylePicker;
    NimboSwitch *m_dateToggle;
    NimboSwitch *m_textToggle;
    QLineEdit *m_messageField;
    NimboOnboardingCanvas *m_canvas;
    QLabel *m_restoreHint;
    QLabel *m_singleDisplayHint = nullptr;
    // Pairs of ID and name, fixed at construction; displays connected later do not appear.
    Displays m_displays;
    // Runs parallel to m_scopeButtons: the same index means the same choice.
    QList<ScopeChoice> m_scopeChoices;
    // Outlives a change of scope, so returning to the work-display choice restores it. May name a
    // display that is no longer in m_displays.
    std::optional<QString> m_rememberedWorkDisplay;
    // Runs parallel to the rows of m_stylePicker.
    QList<StyleChoice> m_styleChoices;
    // Edited copies by style ID. An entry exists only after an edit, which is how applyGuide()
    // tells a changed style from an untouched one.
    QHash<QUuid, NimboDisplayStyle> m_styleDrafts;
    // Becomes null by itself if the editor is deleted elsewhere.
    QPointer<NimboDisplayStyleEditor> m_styleEditor;
    bool m_hasClosed = false;
    bool m_startedExcluding = false;
};
