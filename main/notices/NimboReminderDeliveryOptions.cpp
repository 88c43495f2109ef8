/*
 * Builds the controls for reminder delivery and the backdrop, and translates between their
 * positions and the settings' values. A choice travels out through a callback of
 * NimbrellaSettings, and the sync calls bring the accepted value back into the copies held here
 * and into the controls. The change handlers therefore never write those copies themselves. The
 * controls exist from the constructor on, so syncing works before preferencesGroup() has placed
 * them on a page.
 */
#include "main/notices/NimboReminderDeliveryOptions.h"

#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The order must match the texts given to healthReminderDeliveryPicker, as the index is the only
// link between them: index 1 is the second text and floatingWindow.
const QList<NimboReminderDelivery> kDeliveries = {NimboReminderDelivery::systemNotification,
                                                  NimboReminderDelivery::floatingWindow,
                                                  NimboReminderDelivery::screenOverlay};
// This order is tied in the same way to the texts of reminderBackdropPicker.
const QList<NimboReminderBackdropEffect> kEffects = {NimboReminderBackdropEffect::dimOnly,
                                                     NimboReminderBackdropEffect::softBlur,
                                                     NimboReminderBackdropEffect::strongBlur,
                                                     NimboReminderBackdropEffect::custom};

// The box is made without a parent; preferencesGroup() later puts it into a row.
QComboBox *picker(const QStringList &items, const QString &accessibleName)
{
    auto *box = new QComboBox;
    box->addItems(items);
    box->setFont(settingsFont(13, QFont::Normal));
    box->setAccessibleName(accessibleName);
    return box;
}

QSlider *percentSlider(int value, const QString &accessibleName)
{
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(value);
    // With tracking on, valueChanged comes during the drag and not just at its end, so the
    // backdrop choice is reported while the slider moves.
    slider->setTracking(true);
    slider->setFixedWidth(140);
    slider->setAccessibleName(accessibleName);
    return slider;
}

QLabel *valueLabel()
{
    QLabel *label = SettingsPageKit::secondaryLabel(QString(), 12);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider beside it from shifting as the text grows from one digit to
    // three.
    label->setFixedWidth(48);
    label->setAccessibleName(QString());
    return label;
}

QString percentText(int percent) { return localizedPercent(percent); }

} // namespace

// Being a child of the settings object, this is destroyed with it, which keeps the m_settings
// reference usable for as long as callbacks can arrive.
NimboReminderDeliveryOptions::NimboReminderDeliveryOptions(NimbrellaSettings &settings)
    : QObject(&settings), m_settings(settings)
{
    healthReminderDeliveryPicker = picker({L("系统通知"), L("浮窗提醒"), L("遮罩提醒")}, L("健康提醒样式"));
    // QComboBox emits activated for a choice by the person and not for setCurrentIndex, so the
    // sync calls do not report their own changes back.
    connect(healthReminderDeliveryPicker, qOverload<int>(&QComboBox::activated), this,
            &NimboReminderDeliveryOptions::changeHealthReminderDelivery);
    healthReminderPreviewButton = new QPushButton(L("预览"));
    healthReminderPreviewButton->setFont(settingsFont(13, QFont::Normal));
    healthReminderPreviewButton->setAccessibleName(L("健康提醒") + QStringLiteral(" · ") + L("预览"));
    connect(healthReminderPreviewButton, &QPushButton::clicked, this, &NimboReminderDeliveryOptions::previewHealthReminder);

    reminderBackdropPicker = picker({L("仅压暗"), L("轻微模糊"), L("明显模糊"), L("自定义")}, L("遮罩提醒背景"));
    connect(reminderBackdropPicker, qOverload<int>(&QComboBox::activated), this,
            &NimboReminderDeliveryOptions::changeReminderBackdrop);
    reminderDimSlider = percentSlider(72, L("压暗强度"));
    reminderBlurSlider = percentSlider(0, L("模糊强度"));
    // Both sliders share one handler, which reads the two values together, because the callback
    // takes the whole backdrop.
    for (QSlider *slider : {reminderDimSlider, reminderBlurSlider})
        connect(slider, &QSlider::valueChanged, this, &NimboReminderDeliveryOptions::changeReminderBackdropIntensity);
    reminderDimValue = valueLabel();
    reminderBlurValue = valueLabel();

    // The controls start from the default values of the two copies, so they agree with them until
    // the controller pushes the stored choice.
    syncReminderBackdrop(reminderBackdrop);
    syncHealthReminderDeliveries(healthReminderDeliveries);
}

NimboReminderDeliveryOptions::~NimboReminderDeliveryOptions() = default;

// A later call returns the group already made and ignores its moreRows, so the rows have to be
// complete on the first call.
QWidget *NimboReminderDeliveryOptions::preferencesGroup(const QList<QWidget *> &moreRows)
{
    if (m_group)
        return m_group;
    auto *custom = new QWidget;
    auto *customLayout = new QVBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(12);
    customLayout->addWidget(SettingsPageKit::row(L("压暗强度"), SettingsPageKit::hStack({reminderDimSlider, reminderDimValue}, 8)));
    customLayout->addWidget(SettingsPageKit::row(L("模糊强度"), SettingsPageKit::hStack({reminderBlurSlider, reminderBlurValue}, 8)));
    reminderBackdropCustomControls = custom;
    // A sync may have come before this widget existed, so its visibility is taken from the current
    // copy here; later syncs keep it up to date.
    custom->setHidden(reminderBackdrop.effect != NimboReminderBackdropEffect::custom);
    m_group = SettingsPageKit::group(
        L("提醒偏好"),
        QList<QWidget *>{SettingsPageKit::row(L("健康提醒样式"),
                                              SettingsPageKit::hStack({healthReminderDeliveryPicker, healthReminderPreviewButton}, 8)),
                         SettingsPageKit::row(L("遮罩提醒背景"), reminderBackdropPicker), custom}
            + moreRows);
    return m_group;
}

void NimboReminderDeliveryOptions::syncHealthReminderDeliveries(const NimboReminderDeliveries &deliveries)
{
    healthReminderDeliveries = deliveries;
    // indexOf gives -1 for a delivery that is not in the list, which would clear the picker; the
    // first entry is shown instead.
    healthReminderDeliveryPicker->setCurrentIndex(std::max<int>(0, kDeliveries.indexOf(deliveries.health)));
}

void NimboReminderDeliveryOptions::syncReminderBackdrop(const NimboReminderBackdrop &backdrop)
{
    reminderBackdrop = backdrop;
    reminderBackdropPicker->setCurrentIndex(std::max<int>(0, kEffects.indexOf(backdrop.effect)));
    if (reminderBackdropCustomControls)
        reminderBackdropCustomControls->setHidden(backdrop.effect != NimboReminderBackdropEffect::custom);
    // Moving the sliders here is not the person's doing: nothing is reported.
    for (QSlider *slider : {reminderDimSlider, reminderBlurSlider})
        slider->blockSignals(true);
    reminderDimSlider->setValue(backdrop.customDim);
    reminderBlurSlider->setValue(backdrop.customBlur);
    for (QSlider *slider : {reminderDimSlider, reminderBlurSlider})
        slider->blockSignals(false);
    // The labels are written here and not by the slider handler, so during a drag the number shown
    // is the one the controller has pushed back.
    reminderDimValue->setText(percentText(backdrop.customDim));
    reminderBlurValue->setText(percentText(backdrop.customBlur));
}

void NimboReminderDeliveryOptions::changeHealthReminderDelivery(int index)
{
    if (!healthReminderDeliveryPicker->isEnabled() || index < 0 || index >= kDeliveries.size())
        return;
    // The picker shows what the controller pushes back, not the click.
    if (m_settings.onHealthReminderDeliveryChange)
        m_settings.onHealthReminderDeliveryChange(kDeliveries.at(index));
}

void NimboReminderDeliveryOptions::previewHealthReminder()
{
    if (healthReminderPreviewButton->isEnabled() && m_settings.onPreviewHealthReminder)
        m_settings.onPreviewHealthReminder();
}

// Reports the new effect together with the percentages held, whichever effect is picked. With 30
// and 40 held, choosing softBlur sends softBlur, 30, 40, so the custom values are not lost on the
// way. A value outside 0 to 100 is replaced by its default, 72 or 0.
void NimboReminderDeliveryOptions::changeReminderBackdrop(int index)
{
    if (index < 0 || index >= kEffects.size())
        return;
    // The custom percentages are kept for a later return to the custom effect.
    const int dim = reminderBackdrop.customDim >= 0 && reminderBackdrop.customDim <= 100 ? reminderBackdrop.customDim : 72;
    const int blur = reminderBackdrop.customBlur >= 0 && reminderBackdrop.customBlur <= 100 ? reminderBackdrop.customBlur : 0;
    if (m_settings.onReminderBackdropChange)
        m_settings.onReminderBackdropChange({kEffects.at(index), dim, blur});
}

void NimboReminderDeliveryOptions::changeReminderBackdropIntensity()
{
    // The percentages have a meaning for the custom effect alone; reporting them under another
    // would switch the effect, since the call below sends custom.
    if (reminderBackdrop.effect != NimboReminderBackdropEffect::custom)
        return;
    const int dim = reminderDimSlider->value();
    const int blur = reminderBlurSlider->value();
    // Values equal to the copy are what the controller already knows. Moving dim from 50 to 51 is
    // reported once, and after the sync back 51 counts as unchanged.
    if (dim == reminderBackdrop.customDim && blur == reminderBackdrop.customBlur)
        return;
    if (m_settings.onReminderBackdropChange)
        m_settings.onReminderBackdropChange({NimboReminderBackdropEffect::custom, dim, blur});
}
