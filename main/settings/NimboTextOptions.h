#pragma once

#include "main/styles/NimboTextConfiguration.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

class NimboColorWell;
class NimboSlider;
class NimboSwitch;
class NimbrellaSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class SettingsDisclosure;
class SettingsSegmentedControl;

// The plain-text editor of the cover text: the default text as placeholder
// while it is empty; knows whether an input method is composing.
class NimboTextEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit NimboTextEditor(QWidget *parent = nullptr);
    bool hasMarkedText() const { return m_composing; }

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool m_composing = false;
};

// The text page of the settings window: the global cover text, its place,
// type, colour, shadow and effect. It edits the window's working copy and
// reports the whole configuration through onTextChange; the controller
// stores it and may push another back (syncTextControls).
class NimboTextOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboTextOptions(NimbrellaSettings &settings);

    NimboTextConfiguration textConfiguration;

    void syncTextControls();
    void changeTextControl(const QObject *sender);
    void textDidChange();
    void refreshTextPreviewAvailability();
    void openTextPositionEditor();
    void previewText();
    // The font families offered after the system font, in the order the
    // user's locale sorts names (runs of digits by value); stable.
    static QStringList sortedFamilies(QStringList families);

    NimboSwitch *textEnabled;
    NimboTextEditor *textEditor;
    QComboBox *textPosition;
    QPushButton *editTextPosition;
    QWidget *textPositionRow = nullptr;
    QComboBox *textOrientation;
    QSlider *textSpacing;
    QLineEdit *textSpacingValue;
    QSlider *textLineSpacing;
    QLineEdit *textLineSpacingValue;
    QPointer<QLabel> textLineSpacingLabel;
    QComboBox *textFont;
    QComboBox *textColorPreset;
    NimboColorWell *textColor;
    QSlider *textSize;
    QLineEdit *textSizeValue;
    QComboBox *textWeight;
    SettingsSegmentedControl *textDecorations;
    NimboSlider *textOpacity;
    QLabel *textOpacityValue;
    NimboSwitch *textShadow;
    QSlider *textShadowAngle;
    QLineEdit *textShadowAngleValue;
    NimboColorWell *textShadowColor;
    QComboBox *textEffect;
    QComboBox *typewriterSpeed;
    NimboSwitch *typewriterLoops;
    NimboSlider *typewriterLoopInterval;
    QLineEdit *typewriterLoopIntervalValue;
    QPointer<QWidget> typewriterLoopsRow, typewriterSpeedRow, typewriterLoopIntervalRow;

private:
    void configureTextPage();

    NimbrellaSettings &m_settings;
};
