#pragma once

#include "platform/Clock.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>

// The animated droplets of glass condensation: each droplet is rendered once
// into a small image and only moved, stretched and faded along its keyframes;
// repaints cover just the visible droplets and pause while none is visible.
class NimboCondensationMotionLayer : public QWidget
{
    Q_OBJECT
public:
    struct Sprite
    {
        QImage image;      // device pixels, devicePixelRatio = bitmap scale
        QPointF position;  // widget coordinates of the resting centre
        double side = 0;   // points
        double slide = 0;  // the distance the droplet runs down
        double slideTime = 0;
    };

    struct Frame
    {
        QPointF position;
        double opacity = 0;
        double scaleY = 1;
    };

    NimboCondensationMotionLayer(QList<Sprite> sprites, double cycle, Clock &clock, QWidget *parent);

    const QList<Sprite> &sprites() const { return m_sprites; }
    double cycle() const { return m_cycle; }
    // Where sprite `index` is at `seconds` since the animation began.
    Frame frame(int index, double seconds) const;
    // Seconds since the animation began.
    double elapsed() const;
    // Whether frames are being requested (some droplet is visible).
    bool isAnimating() const { return m_timer->isActive() && m_framing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QRectF spriteRect(int index, const Frame &frame) const;
    void tick();
    void schedule();

    QList<Sprite> m_sprites;
    double m_cycle;
    Clock &m_clock;
    double m_start;
    std::unique_ptr<ClockTimer> m_timer;
    QList<QRectF> m_lastRects;
    bool m_framing = false;
};
