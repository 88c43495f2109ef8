/*
 * Turns pointer, arrow-key and accessibility input into a point in unit coordinates and paints it
 * as a marker plate. The input goes through track or move, which clamp the point to 0..1 and hand
 * it to commit. Commit drops an unchanged point, stores a new one through setPosition and then
 * calls onChange. Painting reads the stored point and maps it back to pixels.
 */
#include "main/settings/NimboPositionPad.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// One arrow key with its direction, shared by the keyboard and the accessibility actions. The y
// axis grows downwards, so Down is +1.
struct Step
{
    int key;
    int dx;
    int dy;
    const char *title;
};
// In the order the actions are offered.
constexpr Step kSteps[] = {
    {Qt::Key_Left, -1, 0, "向左移"},
    {Qt::Key_Right, +1, 0, "向右移"},
    {Qt::Key_Down, 0, +1, "向下移"},
    {Qt::Key_Up, 0, -1, "向上移"},
};

// Limits each coordinate by itself, so the marker slides along an edge when the pointer leaves the
// area: (1.3, 0.4) becomes (1, 0.4).
QPointF clamped(QPointF p) { return {std::clamp<qreal>(p.x(), 0, 1), std::clamp<qreal>(p.y(), 0, 1)}; }
} // namespace

NimboPositionPad::NimboPositionPad(const std::optional<QString> &markerSymbol, const QString &accessibilityLabel,
                                   QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMarkerSymbol(markerSymbol);

    SettingsAccessibility::setRole(this, QAccessible::Grouping);
    SettingsAccessibility::setValueSpokenAsText(this);
    setAccessibleName(accessibilityLabel);
    setToolTip(L("点击或拖动定位"));

    // The actions are handed out as copies and may outlive the pad; the guarded pointer then makes
    // them return false instead of touching a destroyed widget.
    const QPointer<NimboPositionPad> self(this);
    for (const Step &step : kSteps) {
        m_actions << SettingsAccessibility::Action{L(QString::fromUtf8(step.title)), [self, step] {
                                                       if (!self)
                                                           return false;
                                                       self->move(step.dx * 0.01, step.dy * 0.01);
                                                       return true;
                                                   }};
    }
    SettingsAccessibility::setActions(this, m_actions);
    // Sets the default point again to fill in the spoken value and the description before anyone
    // moves the marker.
    setPosition(m_position);
}

void NimboPositionPad::setPosition(QPointF position)
{
    m_position = position;
    update();
    const QString value = L("横向 %@，纵向 %@", percent(position.x()), percent(position.y()));
    SettingsAccessibility::setValue(this, value);
    // Also the description, which a screen reader says with the name.
    if (accessibleDescription() != value)
        setAccessibleDescription(value);
}

void NimboPositionPad::setMarkerSymbol(const std::optional<QString> &name)
{
    const QIcon symbol = name ? SettingsSymbols::icon(*name) : QIcon();
    if (!symbol.isNull()) {
        QImage image = symbol.pixmap(12, 12).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn keeps the symbol's alpha and replaces its colour, which leaves a white shape to
        // stand out on the accent plate.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), Qt::white);
        painter.end();
        m_markerImage = image;
    } else {
        // Used both when no name is given and when the name yields no icon, so the marker image is
        // set either way.
        m_markerImage = makeTextIcon(12, QFont::Medium, QColor(Qt::white));
    }
    update();
}

// At 208 by 110 this leaves 168 by 80. The plate reaches 16 and 11 from its centre, so even in a
// corner it stays 4 inside the pad.
QRectF NimboPositionPad::activeArea() const { return QRectF(rect()).adjusted(20, 15, -20, -15); }

void NimboPositionPad::commit(QPointF point)
{
    // A step against an edge is clamped back to the same point and ends here, without a report.
    if (point == m_position)
        return;
    // Stored before the report, so position() already gives the new point inside onChange.
    setPosition(point);
    if (onChange)
        onChange(point);
}

void NimboPositionPad::move(qreal dx, qreal dy) { commit(clamped(m_position + QPointF(dx, dy))); }

void NimboPositionPad::track(QPointF location)
{
    const QRectF area = activeArea();
    // A pad no larger than 40 by 30 has no active area in at least one direction; this keeps the
    // division below from a zero or negative size. At 208 by 110, location (62, 55) gives 42/168
    // and 40/80, or (0.25, 0.5).
    if (area.width() <= 0 || area.height() <= 0)
        return;
    commit(clamped({(location.x() - area.left()) / area.width(), (location.y() - area.top()) / area.height()}));
}

QString NimboPositionPad::percent(qreal fraction)
{
    // Rounds because the product can fall just short: 0.29 * 100 is slightly under 29 and would be
    // cut to 28.
    return localizedPercent(int(std::round(fraction * 100)));
}

void NimboPositionPad::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    track(event->position());
}

void NimboPositionPad::mouseMoveEvent(QMouseEvent *event)
{
    // Qt keeps sending moves to the pressed widget outside its bounds, so a drag beyond the pad
    // holds the marker at the nearest edge.
    if (event->buttons() & Qt::LeftButton)
        track(event->position());
}

void NimboPositionPad::keyPressEvent(QKeyEvent *event)
{
    for (const Step &step : kSteps) {
        if (event->key() == step.key) {
            // Shift makes the step ten times larger. From x = 0.95, Shift+Right aims at 1.05 and
            // stops at 1.
            const qreal size = (event->modifiers() & Qt::ShiftModifier) ? 0.1 : 0.01;
            move(step.dx * size, step.dy * size);
            return;
        }
    }
    // Other keys go to the base class, which ignores those it does not use so that a parent can
    // handle them.
    QWidget::keyPressEvent(event);
}

void NimboPositionPad::focusInEvent(QFocusEvent *event)
{
    // The frame's colour depends on the focus, so gaining or losing it needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void NimboPositionPad::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void NimboPositionPad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // 1. Frame, in the accent colour while the pad has the keyboard focus.
    QPainterPath frame;
    // The half-pixel inset puts the one-pixel outline on whole pixels instead of across two.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(frame, palette().color(QPalette::Base));
    painter.setPen(QPen(hasFocus() ? SettingsPalette::accent(this) : SettingsPalette::separator(this), 1));
    painter.drawPath(frame);

    // 2. Guides through the middle of the active area.
    const QRectF area = activeArea();
    painter.setPen(QPen(SettingsPalette::separator(this), 1));
    painter.drawLine(QPointF(area.center().x(), area.top()), QPointF(area.center().x(), area.bottom()));
    painter.drawLine(QPointF(area.left(), area.center().y()), QPointF(area.right(), area.center().y()));

    // 3. The marker plate.
    const QPointF c(area.left() + area.width() * m_position.x(), area.top() + area.height() * m_position.y());
    QPainterPath plate;
    plate.addRoundedRect(QRectF(c - QPointF(16, 11), QSizeF(32, 22)), 5, 5);
    painter.fillPath(plate, SettingsPalette::accent(this));

    // 4. Its image.
    if (m_markerImage) {
        // Size in logical units: an image of 24 pixels with a device pixel ratio of 2 is drawn 12
        // wide.
        const QSizeF size = QSizeF(m_markerImage->size()) / m_markerImage->devicePixelRatio();
        painter.drawImage(QRectF(c - QPointF(size.width() / 2, size.height() / 2), size), *m_markerImage);
    }
}
