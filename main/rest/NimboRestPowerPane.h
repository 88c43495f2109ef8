#pragma once

#include "main/rest/NimboBattery.h"
#include "main/rest/NimboRestPower.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class NimboSwitch;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The settings page of keep-awake, rest power, the battery card on rest
// covers and the system's lock screen. It only reports edits; the
// application controller applies them and pushes the state back through
// the sync operations.
class NimboRestPowerPane : public QScrollArea
{
    Q_OBJECT
public:
    explicit NimboRestPowerPane(QWidget *parent = nullptr);

    void sync(const NimboRestPowerPreferences &preferences);
    void syncKeepAwake(NimboRestPowerMode mode, const NimboRestPowerStatus &status,
                       const std::optional<NimboKeepAwakeStartup> &startup, bool isEditable, bool canDisableStartup);
    void syncBatteryDisplay(const NimboRestBatteryPreferences &preferences, bool available);

    std::function<void(const NimboRestPowerPreferences &)> onChange;
    std::function<void(NimboRestPowerMode)> onKeepAwakeChange;
    std::function<void(NimboKeepAwakeTiming)> onKeepAwakeTimingChange;
    std::function<void(const NimboRestBatteryPreferences &)> onBatteryDisplayChange;
    std::function<void()> onOpenGlobalRestContent;
    std::function<void(QScreen *)> onEditBatteryPosition;

    const NimboRestPowerPreferences &model() const { return m_model; }
    const NimboRestBatteryPreferences &batteryDisplay() const { return m_batteryDisplay; }

    // The controls, for the controller's tests and for accessibility checks.
    QComboBox *keepAwakePicker = nullptr;
    QLabel *keepAwakeStatus = nullptr;
    NimboSwitch *keepAwakeAutomatically = nullptr;
    QRadioButton *keepAwakeOnAC = nullptr;
    QRadioButton *keepAwakeOnAnyPower = nullptr;
    QWidget *keepAwakePowerChoices = nullptr;
    QComboBox *modePicker = nullptr;
    NimboSwitch *acOnly = nullptr;
    QComboBox *durationPicker = nullptr;
    QComboBox *batteryPicker = nullptr;
    NimboSwitch *wakeWarnings = nullptr;
    NimboSwitch *batteryPercentageToggle = nullptr;
    QComboBox *batteryVisibilityPicker = nullptr;
    NimboSwitch *batteryPowerStatusToggle = nullptr;
    QPointer<QWidget> batteryIndicatorCard;
    QWidget *durationRow = nullptr;
    QLabel *durationHint = nullptr;
    QWidget *acRow = nullptr;
    QWidget *batteryRow = nullptr;
    QWidget *wakeWarningsRow = nullptr;

    // Opens the desktop's lock-screen settings; false when none is found.
    static bool openLockScreenSettings();

private:
    void changeOption();
    void changeKeepAwake();
    void changeBatteryDisplay();
    void adjustControls();

    NimboRestPowerPreferences m_model;
    NimboRestBatteryPreferences m_batteryDisplay;
};
