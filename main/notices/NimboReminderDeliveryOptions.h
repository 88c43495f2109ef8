#pragma once

#include "main/notices/NimboReminderBackdrop.h"
#include "main/reminders/NimboReminderDeliveries.h"

#include <QObject>
#include <QPointer>

#include <optional>

class NimbrellaSettings;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

// The health page's reminder delivery controls: how health reminders are
// delivered (with a preview), and the backdrop behind the attention card with
// its custom dimming and blur. Like the rest of the window it only reports
// intent through the window's callbacks; the controller pushes the outcome
// back through the sync calls.
class NimboReminderDeliveryOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboReminderDeliveryOptions(NimbrellaSettings &settings);
    ~NimboReminderDeliveryOptions() override;

    // The "提醒偏好" group holding the controls and, below them, the given
    // rows; made once on the first call, owned by its page.
    QWidget *preferencesGroup(const QList<QWidget *> &moreRows = {});

    void syncHealthReminderDeliveries(const NimboReminderDeliveries &deliveries);
    void syncReminderBackdrop(const NimboReminderBackdrop &backdrop);

    // Actions of the controls.
    void changeHealthReminderDelivery(int index);
    void previewHealthReminder();
    void changeReminderBackdrop(int index);
    void changeReminderBackdropIntensity();

    NimboReminderDeliveries healthReminderDeliveries;
    NimboReminderBackdrop reminderBackdrop;

    QComboBox *healthReminderDeliveryPicker;
    QPushButton *healthReminderPreviewButton;
    QComboBox *reminderBackdropPicker;
    QSlider *reminderDimSlider;
    QSlider *reminderBlurSlider;
    QLabel *reminderDimValue;
    QLabel *reminderBlurValue;
    QPointer<QWidget> reminderBackdropCustomControls;

private:
    NimbrellaSettings &m_settings;
    QPointer<QWidget> m_group;
};
