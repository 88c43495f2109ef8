#pragma once

#include "main/styles/NimboClockConfiguration.h"

#include <QList>
#include <QObject>
#include <QPointer>

class NimboColorWell;
class NimboFlipSeamControls;
class NimboSlider;
class NimboSwitch;
class NimbrellaSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SettingsSegmentedControl;

// The clock page of the settings window: whether covers show a clock, its
// style and the options of the current style. It edits the window's working
// copy and reports the whole configuration through onClockChange; the
// controller stores it and may push another back (syncClockControls).
class NimboClockOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboClockOptions(NimbrellaSettings &settings);

    NimboClockConfiguration clockConfiguration{false, NimboClockStyle::digital, {}};

    void syncClockControls();
    void changeClockControl(const QObject *sender);
    void changeSeam();
    void refreshClockPreviewAvailability();
    void openClockPositionEditor();
    void openClockDateEditor();
    void previewClock();

    NimboSwitch *clockEnabled;
    SettingsSegmentedControl *clockStyle;
    QComboBox *clockTypeface;
    QPointer<QWidget> clockTypefaceRow;
    NimboSlider *clockScale;
    QLabel *clockScaleValue;
    QComboBox *clockPosition;
    QPushButton *editClockPosition;
    QPointer<QWidget> clockPositionRow;
    QComboBox *clockPalette;
    NimboColorWell *clockColor;
    NimboSlider *clockOpacity;
    QLabel *clockOpacityValue;
    NimboSwitch *clockShadow;
    NimboSlider *clockShadowStrength;
    QLabel *clockShadowStrengthValue;
    NimboSlider *clockShadowAngle;
    QLineEdit *clockShadowAngleValue;
    NimboColorWell *clockShadowColor;
    QToolButton *resetClockShadowColor;
    QList<QWidget *> clockShadowRows;
    SettingsSegmentedControl *clockCardFill;
    QComboBox *clockCardPalette;
    NimboColorWell *clockCardColor;
    NimboColorWell *clockCardEndColor;
    QToolButton *resetClockCardEndColor;
    NimboFlipSeamControls *clockSeam;
    QPointer<QWidget> clockCardGroup;
    QPointer<QWidget> clockCardEndRow;
    NimboSwitch *clockDate;
    QPushButton *editClockDate;
    QPointer<QWidget> clockDateOffsetRow;
    NimboSwitch *clockSeconds;

private:
    void configureClockPage();

    NimbrellaSettings &m_settings;
};
