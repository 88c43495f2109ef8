#pragma once

#include "main/settings/NimboRestReminderDisplayTarget.h"

#include <QObject>
#include <QPair>
#include <QComboBox>
#include <QPointer>

class NimbrellaSettings;
class QPushButton;
class QWidget;
enum class NimboRestReminderPosition;

// The health page's choices for reminder cards on the rest screen: whether
// they show (a button to the global rest-screen settings), their corner and
// the displays that show them. Reports the choice through the
// window's callbacks; the controller pushes the stored state back.
class NimboRestReminderScreenOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboRestReminderScreenOptions(NimbrellaSettings &settings);
    ~NimboRestReminderScreenOptions() override;

    // The "休息画面提醒" group; made once, owned by its page.
    QWidget *group();

    void syncRestReminderPosition(NimboRestReminderPosition position);
    // Rebuilds the display choices (the connected displays as identifier and
    // name) and selects the stored target; the window keeps the choices.
    void syncRestReminderDisplays(const NimboRestReminderDisplayTarget &target,
                                  const QList<QPair<QString, QString>> &displays);

    void changeRestReminderPosition(int index);
    void changeRestReminderDisplayTarget(int index);

    // Opens the global rest-screen settings.
    QPushButton *globalRestContentButton;
    QComboBox *restReminderPositionPicker;
    QComboBox *restReminderDisplayPicker;

private:
    NimbrellaSettings &m_settings;
    QPointer<QComboBox> m_positionPicker;
    QPointer<QComboBox> m_displayPicker;
    QPointer<QPushButton> m_globalRestContentButton;
    QPointer<QWidget> m_group;
};
