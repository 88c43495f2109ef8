#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <memory>

class Clock;
class QPainter;
class QWidget;
class NimboCondensationMotionLayer;

// The condensation look of ribbed glass: three fog patches and a droplet
// field computed afresh from the rectangle and amount with a fixed seed, so
// the same size and amount always give the same picture.
//
// The field is laid out with y growing upwards (droplets run towards smaller
// y); drawing mirrors it into the widget's downward y axis.
class NimboGlassCondensation
{
public:
    NimboGlassCondensation() = delete;

    struct Droplet
    {
        QPointF center;
        double radius = 0;
        double elongation = 0;
        bool operator==(const Droplet &) const = default;
    };

    static QList<Droplet> droplets(const QRectF &rect, double amount);

    // The fog and droplet field of one rectangle and amount, worked out once
    // and painted as often as needed (repaints under moving droplets are
    // small and many).
    class Scene
    {
    public:
        Scene(const QRectF &bounds, double amount);
        const QRectF &bounds() const { return m_bounds; }
        double amount() const { return m_amount; }
        // Paints the fog and the droplets near `dirtyRect` (widget coordinates).
        void draw(QPainter &painter, const QRectF &dirtyRect) const;

    private:
        QRectF m_bounds;
        double m_amount;
        QImage m_fog;
        QList<Droplet> m_droplets;
    };

    // Paints the fog and the droplets near `dirtyRect` (widget coordinates).
    static void draw(QPainter &painter, const QRectF &bounds, const QRectF &dirtyRect, double amount);

    // A child widget of `parent` covering `rect` in which up to three droplets
    // form, run down and fade; none when the rectangle is too small or the
    // amount is not positive.
    static NimboCondensationMotionLayer *makeMotionLayer(const QRectF &rect, double amount, double contentsScale, Clock &clock,
                                                         QWidget *parent);

    // Cycle length for 1, 2 or 3 animated droplets.
    static double cycleLength(int droplets);

    // Paints one droplet of elongation e in the rectangle (cx - r, cy - r e / 2, 2r, r e), y up.
    static void paintDroplet(QPainter &painter, QPointF center, double radius, double elongation);
};
