/*
 * Builds the fonts, icons and small stacks that settings pages share. Text sizes go through
 * settingsPointSize, which scales the pages' own sizes to the desktop font, so the letter icons
 * grow with the text set in settingsFont. Some icons are images drawn once at a fixed size; others
 * hold a drawing function that runs later, when the size or colour is known.
 */
#include "main/settings/SettingsControls.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsTintedSymbol.h"
#include "main/shell/menu/TemplateIconEngine.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsColorizeEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The pages' body text and the desktop font size it was laid out against.
constexpr qreal kPageBodySize = 13;
constexpr qreal kDesktopBodyPoints = 10;
} // namespace

qreal settingsPointSize(qreal size)
{
    // pointSizeF is -1 when the application font was set in pixels; the 10-point default then
    // takes over. With a 12-point desktop font a size of 13 becomes 12 points, and 26 becomes 24.
    const qreal desktop = QApplication::font().pointSizeF();
    return size * (desktop > 0 ? desktop : kDesktopBodyPoints) / kPageBodySize;
}

QFont settingsFont(int size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(settingsPointSize(size));
    font.setWeight(weight);
    return font;
}

QWidget *rowWithHint(QWidget *row, QWidget *hint, const QList<QWidget *> &more)
{
    auto *stack = new QWidget;
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(row);
    layout->addWidget(hint);
    for (QWidget *view : more)
        layout->addWidget(view);
    return stack;
}

QImage makeTextIcon(int pointSize, QFont::Weight weight, std::optional<QColor> tint)
{
    const QFont font = settingsFont(pointSize, weight);
    const QFontMetricsF metrics(font);
    const QString letter = QStringLiteral("T");
    const QSizeF textSize(metrics.horizontalAdvance(letter), metrics.height());
    // Rounded up so that the letter has room: 8.3 by 16.2 becomes 9 by 17, and the origin below
    // centres the text in the spare fraction.
    const QSize size(int(std::ceil(textSize.width())), int(std::ceil(textSize.height())));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(tint.value_or(QColor(Qt::black)));
    const QPointF origin(size.width() / 2.0 - textSize.width() / 2, size.height() / 2.0 - textSize.height() / 2);
    painter.drawText(QRectF(origin, textSize), Qt::AlignCenter, letter);
    painter.end();
    image.setText(QStringLiteral("template"), tint ? QStringLiteral("0") : QStringLiteral("1"));
    return image;
}

bool isTemplateImage(const QImage &image) { return image.text(QStringLiteral("template")) == QLatin1String("1"); }

QIcon makeTextTemplateIcon(int pointSize, QFont::Weight weight)
{
    const QFont font = settingsFont(pointSize, weight);
    // The font is captured by value because the engine draws after this function has returned.
    QIcon icon(new TemplateIconEngine([font](QPainter &painter, const QSize &size) {
        // The letter as large in the square as in its own image, sharp at every scale.
        const QFontMetricsF metrics(font);
        const QString letter = QStringLiteral("T");
        // The larger metric has to fit: with a font 16 high and a 32-pixel square the scale is 2,
        // and the rectangle below measures 16 by 16 in scaled units.
        const qreal scale = size.height() / std::max(metrics.height(), metrics.horizontalAdvance(letter));
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, size.width() / scale, size.height() / scale), Qt::AlignCenter, letter);
    }));
    icon.setIsMask(true);
    return icon;
}

QLabel *settingsRowIcon(const std::optional<QIcon> &image, const QString &name)
{
    SettingsTintedSymbol::Drawing drawing;
    if (image && !image->isNull())
        drawing = [icon = *image](const QWidget *label) {
            QPixmap pixmap = icon.pixmap(13, 13);
            QPainter painter(&pixmap);
            // SourceIn keeps the icon's alpha and replaces its colour, so the shape is filled with
            // the label colour current at drawing time.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), SettingsPalette::secondaryLabel(label));
            return pixmap;
        };
    auto *view = new SettingsTintedSymbol(std::move(drawing));
    SettingsAccessibility::setRole(view, QAccessible::Graphic);
    view->setAccessibleName(name);
    view->setFixedSize(18, 18);
    view->setAlignment(Qt::AlignCenter);
    return view;
}

void setPausedSwitchAppearance(QWidget *switchControl, bool paused)
{
    if (!paused) {
        switchControl->setGraphicsEffect(nullptr);
        return;
    }
    // An effect already in place is kept, so repeated calls do not build a new one. The widget
    // owns its effect; clearing it above also deletes it.
    if (switchControl->graphicsEffect())
        return;
    auto *grey = new QGraphicsColorizeEffect;
    grey->setColor(QColor(128, 128, 128));
    grey->setStrength(1.0);
    switchControl->setGraphicsEffect(grey);
}
