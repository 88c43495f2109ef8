#pragma once

#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "platform/PlayerTransport.h"

#include <QObject>
#include <QPair>
#include <QPointer>

#include <optional>

class NimboSwitch;
class NimbrellaSettings;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
enum class NimboOverlayCardPosition;

// The player card's rows of the settings window: its switch, the permission
// row (a button that asks and a line that tells the state), and the display
// and position pickers with the button that starts on-cover placement.
// Reports through the window's callbacks; the controller pushes its state back.
class NimboPlayerCardOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboPlayerCardOptions(NimbrellaSettings &settings);
    ~NimboPlayerCardOptions() override;

    // The player group with the permission row; made once, owned by its
    // page. The switch sits with the global rest-screen settings; the display
    // and position rows are nowhere on a page.
    QWidget *group();

    // The switch and, when given, the permission state the controller found.
    void syncNimboPlayer(bool enabled, std::optional<NimboPlayerAccess> access);
    void refreshNimboPlayerControls();
    // Enables the position pop-up and shows its edit button for a custom position.
    void refreshOverlayPositionAvailability();
    void syncNimboPlayerDisplays(const NimboRestReminderDisplayTarget &target,
                                 const QList<QPair<QString, QString>> &displays);
    void syncNimboPlayerPosition(NimboOverlayCardPosition position);
    // The status line for a state (checking and requesting first).
    static QString statusText(bool requesting, bool checking, std::optional<NimboPlayerAccess> access);

    void requestNimboPlayerAccess();
    void changeNimboPlayerDisplayTarget(int index);
    void changeNimboPlayerPosition(int index);
    void openNimboPlayerPositionEditor();

    NimboSwitch *nimboPlayerToggle;
    QComboBox *nimboPlayerDisplayPicker;
    QComboBox *nimboPlayerPositionPicker;
    QPushButton *editNimboPlayerPositionButton;
    QLabel *nimboPlayerStatus;
    QPushButton *nimboPlayerAccessButton;

private:
    NimbrellaSettings &m_settings;
    // Controls no page holds yet are deleted with this object.
    QList<QPointer<QWidget>> m_controls;
    QPointer<QWidget> m_group;
};
