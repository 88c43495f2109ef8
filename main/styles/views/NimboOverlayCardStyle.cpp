#include "main/styles/views/NimboOverlayCardStyle.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardSurface.h"

#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QPainterPath>
#include <QResizeEvent>

QWidget *NimboOverlayCardStyle::makeSurface(QWidget *content, double radius)
{
    return new NimboOverlayCardSurface(content, radius);
}

QString NimboOverlayCardStyle::buttonStyleSheet()
{
    // Buttons drawn by the desktop's style are dark on the dark card: with
    // more contrast each takes a light outline, and the keyboard's a thicker one.
    if (!strongContrast())
        return {};
    return QStringLiteral("QPushButton, QToolButton { color: white; background: rgb(44,44,46);"
                          " border: 1px solid rgba(255,255,255,0.78); border-radius: 6px; padding: 2px 6px; }"
                          "QPushButton:pressed, QToolButton:pressed { background: rgb(80,80,84); }"
                          "QPushButton:focus, QToolButton:focus { border: 2px solid white; }");
}

void NimboOverlayCardStyle::setButtonStyleSheet(QWidget *button, const QString &sheet)
{
    if (button->styleSheet() == sheet)
        return;
    button->setStyleSheet(sheet);
    // A style sheet taken off leaves the application's palette behind, not
    // the card's the button had.
    if (sheet.isEmpty())
        button->setPalette(QPalette());
}

bool NimboOverlayCardStyle::strongContrast() { return NimboAccessibilityDisplayOptions::shared().shouldIncreaseContrast(); }

QColor NimboOverlayCardStyle::lightText(double alpha) { return QColor::fromRgbF(1, 1, 1, strongContrast() ? 1 : float(alpha)); }

void NimboOverlayCardStyle::setLightText(QWidget *widget, double alpha)
{
    const auto apply = [widget, alpha] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, lightText(alpha));
        widget->setPalette(palette);
    };
    apply();
    QObject::connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, widget, apply);
}

NimboOverlayCardSurface::NimboOverlayCardSurface(QWidget *content, double radius) : m_content(content), m_radius(radius)
{
    const QSize size = content->size();
    resize(size);
    setAttribute(Qt::WA_TranslucentBackground);
    content->setParent(this);
    content->setGeometry(QRect(QPoint(0, 0), size));
    // Dark appearance for the content, whatever the desktop's palette.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(245, 245, 247));
    dark.setColor(QPalette::Text, QColor(245, 245, 247));
    dark.setColor(QPalette::ButtonText, QColor(245, 245, 247));
    dark.setColor(QPalette::Base, QColor(44, 44, 46));
    dark.setColor(QPalette::Button, QColor(58, 58, 60));
    setPalette(dark);
    content->show();
    followContrast();
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &NimboOverlayCardSurface::followContrast);
}

void NimboOverlayCardSurface::followContrast()
{
    // Set on each button, not on the surface: a style sheet taken off the
    // surface would put back the palettes its texts had when it came.
    const QString sheet = NimboOverlayCardStyle::buttonStyleSheet();
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (!qobject_cast<QPushButton *>(button) && !qobject_cast<QToolButton *>(button))
            continue;
        if (button->styleSheet() != m_buttonSheet && !button->styleSheet().isEmpty())
            continue; // styled by its card
        NimboOverlayCardStyle::setButtonStyleSheet(button, sheet);
    }
    m_buttonSheet = sheet;
    update();
}

void NimboOverlayCardSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // The content is clipped to the rounded corners as a masked layer would be.
    m_content->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void NimboOverlayCardSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool strong = NimboOverlayCardStyle::strongContrast();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, strong ? 0.6f : 0.14f), 1));
    painter.setBrush(QColor::fromRgbF(0.11f, 0.11f, 0.12f, strong ? 1 : 0.78f));
    painter.drawRoundedRect(r, m_radius, m_radius);
}
