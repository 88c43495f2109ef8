/*
 * Supplies rows, number fields, sliders and a colour menu on top of SettingsPageKit and
 * SettingsIntegerFormatter. Text typed into a valueField comes back through fieldNumber, which
 * applies no range; that is left to the caller.
 */
#include "main/settings/SettingsLookControls.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsIntegerFormatter.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/Localization.h"
#include "main/style-editor/StyleRows.h"
#include "main/styles/StyleEnumerations.h"
#include "main/shell/LocalizedPercent.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <cmath>

namespace SettingsLookControls {

QWidget *row(const QString &title, const QList<QWidget *> &controls, QLabel **titleLabel)
{
    // An empty list gives null here, and so a row without a control.
    QWidget *control = controls.value(0);
    if (controls.size() > 1) {
        control = new QWidget;
        auto *layout = new QHBoxLayout(control);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (QWidget *part : controls)
            layout->addWidget(part, 0, Qt::AlignVCenter);
    }
    QWidget *made = SettingsPageKit::row(title, control);
    // The title becomes a child of the row before the control does, so it is found first even when
    // the control is a label too.
    if (titleLabel)
        *titleLabel = made->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    return made;
}

QLineEdit *valueField()
{
    auto *field = new QLineEdit;
    field->setValidator(new SettingsIntegerFormatter(field));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFixedWidth(50);
    field->setFont(settingsFont(13));
    return field;
}

std::optional<double> fieldNumber(const QLineEdit *field)
{
    std::optional<qint64> number;
    // Empty text converts successfully but yields no number, hence the second test.
    if (!SettingsIntegerFormatter::getObjectValue(number, field->text()) || !number)
        return std::nullopt;
    return double(*number);
}

QLabel *valueLabel()
{
    QLabel *label = SettingsPageKit::secondaryLabel(QString(), 12);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(50);
    return label;
}

void configureSlider(QSlider *slider)
{
    slider->setOrientation(Qt::Horizontal);
    slider->setTracking(true);
    slider->setFixedWidth(135);
}

double rounded(double value) { return std::round(value); }

QString percentText(int value) { return localizedPercent(value); }

bool sameColour(const NimboColor &a, const NimboColor &b)
{
    // Half of one 8-bit step, for channels from 0 to 1: 0.96 and 245/255 (about 0.9608) count as
    // the same, 0.96 and 244/255 (about 0.9569) do not.
    constexpr double step = 0.5 / 255;
    return std::abs(a.red - b.red) < step && std::abs(a.green - b.green) < step && std::abs(a.blue - b.blue) < step;
}

void fillColorPresets(QComboBox *popUp)
{
    popUp->setIconSize(QSize(13, 13));
    for (NimboColorPreset preset : NimboEnum::allCases<NimboColorPreset>()) {
        static const QStringList names{"自然白", "雾蓝", "暖沙", "薄荷绿", "墨黑"};
        // The preset's value indexes the names, so the enumeration and the list must keep the same
        // order and length.
        popUp->addItem(styleSwatch(color(preset), 13), L(names.at(int(preset))));
    }
    popUp->addItem(L("自定义…"));
}

} // namespace SettingsLookControls
