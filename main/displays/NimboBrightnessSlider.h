#pragma once

#include <QWidget>

#include <optional>

// The slider of a brightness row: the piecewise scale of
// NimboBrightnessScale, clicks snap to nearby ticks, drags keep the point
// at which the knob was grabbed and pass every value.
class NimboBrightnessSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kKnob = 20;

    explicit NimboBrightnessSlider(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setValue(int value);
    int value() const { return m_value; }
    // While dragging, no action; one on release.
    bool commitsOnRelease = false;
    bool isDragging() const { return m_dragging; }

    double position(double value) const;
    void adjust(double x);
    QSize sizeHint() const override { return {139, 24}; }

signals:
    // The action: the value changed by the user.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct DragOrigin
    {
        double x = 0, offset = 0;
        int value = 0;
    };
    int m_minimum = 0, m_maximum = 100, m_value = 0;
    bool m_dragging = false;
    std::optional<DragOrigin> m_origin;
};
