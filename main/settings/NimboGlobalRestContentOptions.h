#pragma once

#include "main/automation/NimboAutomationStyleOverlay.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class NimbrellaSettings;
class NimboSwitch;
class QComboBox;
class QWidget;
enum class NimboReminderVisibility;

// What the rest screen shows by default: one switch per card kind and how
// much of a reminder a rest-screen card shows. Saved styles may override
// each switch. The window only reports the person's intent; the controller
// stores it and sets the switches back.
class NimboGlobalRestContentOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboGlobalRestContentOptions(NimbrellaSettings &settings);
    ~NimboGlobalRestContentOptions() override;

    // The group "休息画面全局设置"; made once and reused by every rebuild of
    // the content-sources page.
    QWidget *globalRestContentGroup() const;
    // The switches by kind, made once.
    const QMap<NimboAutomationStyleOverlay, NimboSwitch *> &globalRestContentSwitches() const { return m_switches; }
    // The values behind the reminder-content pop-up, in item order.
    static QList<NimboReminderVisibility> reminderVisibilityChoices();

    void syncReminderVisibility(NimboReminderVisibility visibility, bool shownOnRest);
    void changeGlobalRestContent(NimboAutomationStyleOverlay kind);
    void changeReminderVisibility(int index);

    QComboBox *reminderVisibilityPicker;

private:
    NimbrellaSettings &m_settings;
    QMap<NimboAutomationStyleOverlay, NimboSwitch *> m_switches;
    QPointer<QWidget> m_group;
};
