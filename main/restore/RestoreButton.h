#pragma once

#include "main/covers/RestoreButtonStyle.h"

#include <QColor>
#include <QPushButton>

class QPainter;

#include <optional>

// The floating button that takes the covers away: a title, or the eye or
// raise symbol; high contrast over an online video.
class RestoreButton : public QPushButton
{
    Q_OBJECT
public:
    explicit RestoreButton(const QString &title, QWidget *parent = nullptr);

    bool usesHighContrastStyle() const { return m_highContrast; }
    // Applies the look: without an image the title is drawn as text.
    void applyStyle(bool highContrast, std::optional<RestoreButtonStyle> imageStyle);
    QSize preferredSize() const;
    // The symbol drawn in place of the title (eye or raise), none for text.
    std::optional<RestoreButtonStyle> symbol() const { return m_symbol; }
    bool hasImage() const { return m_symbol.has_value(); }
    // The capsule's colour behind the title or symbol.
    QColor fillColor() const;
    // The eye or raise symbol, 16 points, centred on `center`.
    static void paintSymbol(QPainter &painter, QPointF center, RestoreButtonStyle symbol, const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_highContrast = false;
    std::optional<RestoreButtonStyle> m_symbol;
};
