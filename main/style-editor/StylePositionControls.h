#pragma once

#include <QPointF>
#include <QWidget>

class NimboSlider;
class QLabel;

// The horizontal and vertical position sliders (0 to 100) shown for a custom
// text or clock position.
class StylePositionControls : public QWidget
{
public:
    explicit StylePositionControls(QWidget *parent = nullptr);

    NimboSlider *horizontal() const { return m_horizontal; }
    NimboSlider *vertical() const { return m_vertical; }
    QLabel *horizontalValue() const { return m_horizontalValue; }
    QLabel *verticalValue() const { return m_verticalValue; }
    // The point as fractions; setting it moves both sliders.
    QPointF point() const;
    void setPoint(QPointF point);
    void updateValues();

private:
    NimboSlider *m_horizontal;
    NimboSlider *m_vertical;
    QLabel *m_horizontalValue;
    QLabel *m_verticalValue;
    // The point as set, of which the sliders show whole percents.
    QPointF m_point{0.5, 0.5};
};
