#pragma once

#include "main/styles/NimboColor.h"
#include "main/styles/views/NimboCondensationMotionLayer.h"
#include "main/styles/views/NimboGlassCondensation.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class Clock;

// The ribbed glass background: a tinted pane of vertical ribs of a fixed
// pitch, each a horizontal gradient dimmed or brightened by two slow cosine
// waves across the view, with optional condensation and, when motion is
// allowed, animated droplets on top.
class RibbedGlassView : public QWidget
{
    Q_OBJECT
public:
    struct Parameters
    {
        NimboColor color;
        double pitch = 40; // must be positive
        double transparency = 0.75;
        double textureStrength = 0.5;
        bool showsCondensation = false;
        double condensationAmount = 0.65;
        bool animatesCondensation = false;
    };

    RibbedGlassView(const Parameters &parameters, Clock &clock, QWidget *parent = nullptr);

    const Parameters &parameters() const { return m_parameters; }

    bool rendersAnimatedDroplets() const { return m_rendersAnimatedDroplets; }
    void setRendersAnimatedDroplets(bool on);
    // Installs, keeps or removes the droplet layer.
    void syncMotionLayer();
    NimboCondensationMotionLayer *motionLayer() const { return m_motionLayer; }

    // The x positions of the ribs drawn for a dirty rectangle.
    static QList<double> ribPositions(double minX, double maxX, double pitch);
    // The brightness factor (0.12…1) of the rib at `x` in a view of `width`.
    static double ribAlpha(double x, double pitch, double minX, double width);

    // Paints `dirty` of a view with `bounds`, as the view does.
    void draw(QPainter &painter, const QRectF &bounds, const QRectF &dirty) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const Parameters m_parameters;
    Clock &m_clock;
    bool m_rendersAnimatedDroplets = false;
    QPointer<NimboCondensationMotionLayer> m_motionLayer;
    // Worked out for the bounds last drawn: droplet repaints are small and
    // come 30 times a second.
    mutable std::optional<NimboGlassCondensation::Scene> m_condensation;
};
