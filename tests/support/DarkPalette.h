#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cstdlib>

// A dark palette as a KDE colour scheme gives it, for the scope's life.
class DarkPaletteScope
{
public:
    DarkPaletteScope() : m_previous(QApplication::palette())
    {
        QPalette dark(QColor(41, 44, 48), QColor(32, 35, 38));
        dark.setColor(QPalette::WindowText, QColor(252, 252, 252));
        dark.setColor(QPalette::ButtonText, QColor(252, 252, 252));
        dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
        dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
        QApplication::setPalette(dark);
    }
    ~DarkPaletteScope() { QApplication::setPalette(m_previous); }
    DarkPaletteScope(const DarkPaletteScope &) = delete;
    DarkPaletteScope &operator=(const DarkPaletteScope &) = delete;

private:
    QPalette m_previous;
};

// The face of a button as drawn: inside its frame, beside its title.
inline QColor faceColour(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(3, image.height() / 2);
}

inline int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
