/*
 * Builds the labels, rows and swatches of the style pages, and converts between fractional values
 * and whole-number slider positions. Slider rows go through styleRow, which arranges the widgets,
 * gives the title the spare width and ties it to its control for accessibility. The two conversion
 * functions share one step size and one rounding, so a position can be compared with the value it
 * came from.
 */
#include "main/style-editor/StyleRows.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsPageKit.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

QLabel *styleLabel(const QString &text, bool detail)
{
    // The pages' row title and hint sizes, so they follow the desktop's font.
    const QFont font = detail ? settingsFont(12) : settingsFont(13, QFont::Medium);
    auto *label = new SettingsElidedLabel(text, font);
    if (detail)
        label->setForegroundRole(QPalette::PlaceholderText);
    if (text.isEmpty())
        label->setToolTip(QString());
    return label;
}

QLabel *wrappingStyleDetail(const QString &text)
{
    QLabel *label = SettingsPageKit::wrappingHint(text);
    // QLabel would otherwise guess the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget *styleRow(const QString &title, const std::optional<QString> &detail, QWidget *leading,
                  const QList<QWidget *> &controls)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (leading) {
        layout->addWidget(leading, 0, Qt::AlignVCenter);
        layout->addSpacing(4);
    }
    QWidget *text = styleLabel(title);
    // Only nullopt leaves the second line out; a detail that is present but empty still builds the
    // two-line block.
    if (detail) {
        auto *block = new QWidget;
        auto *stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(text);
        stack->addWidget(styleLabel(*detail, true));
        // Ignoring the block's width hint keeps a long title or detail from pushing the controls
        // out of the row.
        block->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text = block;
    }
    layout->addWidget(text, 1, Qt::AlignVCenter);
    for (QWidget *control : controls) {
        // Fixed holds the control at its size hint, so the spare width goes to the text; the
        // vertical policy stays the control's own.
        control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
    // The cast succeeds for a plain title; with a detail, text is the enclosing block and the cast
    // gives null.
    if (auto *label = qobject_cast<QLabel *>(text); label && !controls.isEmpty()) {
        SettingsAccessibility::labelControl(label, controls.first());
        // A row led by a button that says its own words ("Adjust in
        // Preview…") is titled for the pop-up beside it.
        if (auto *button = qobject_cast<QAbstractButton *>(controls.first()); button && controls.size() > 1)
            for (QWidget *control : controls.mid(1))
                if (qobject_cast<QComboBox *>(control)) {
                    SettingsAccessibility::labelControl(label, control);
                    break;
                }
    }
    return row;
}

QLabel *styleValueLabel(int width)
{
    QLabel *label = SettingsPageKit::secondaryLabel(QString(), 12);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider beside it from shifting as the number of digits changes.
    label->setFixedWidth(width);
    return label;
}

QWidget *styleSliderRow(const QString &title, QWidget *slider, QLabel *value)
{
    slider->setMinimumWidth(90);
    slider->setFixedWidth(135);
    slider->setAccessibleName(title);
    return styleRow(title, std::nullopt, nullptr, {slider, value});
}

QWidget *styleCard(const QList<QWidget *> &rows) { return SettingsPageKit::card(rows, 12, false); }

namespace {
// Steps per whole unit, exact: dividing by it gives 0.7 where multiplying by 0.1 gives 0.7000000000000001.
double stepsPerUnit(double unit) { return std::round(1 / unit); }
} // namespace

int sliderPosition(double value, double unit)
{
    const double position = std::round(value * stepsPerUnit(unit));
    // Clamping comes before the cast because converting an out-of-range double to int is
    // undefined. NaN and infinity give 0.
    return std::isfinite(position) ? int(std::clamp(position, double(INT_MIN), double(INT_MAX))) : 0;
}

double sliderValueKeeping(const QAbstractSlider *slider, double stored, double unit)
{
    // The slider limits its own value, so the expected position needs the same limits: a stored
    // 1.5 in steps of 0.01 on a 0 to 100 slider is expected at 100, not 150.
    const int shown = std::clamp(sliderPosition(stored, unit), slider->minimum(), slider->maximum());
    return std::isfinite(stored) && slider->value() == shown ? stored : slider->value() / stepsPerUnit(unit);
}

QString styleNumber(double value) { return QLocale().toString(qint64(std::round(value))); }

QIcon styleSwatch(const NimboColor &color, int side)
{
    // Twice the pixels at a device pixel ratio of 2, so painting still uses logical units: a side
    // of 16 makes a 32 pixel pixmap with a 14 unit square in it.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap holds undefined pixels, which would show around the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, side - 2, side - 2), 3, 3);
    painter.fillPath(path, color.toQColor());
    return QIcon(pixmap);
}
