#pragma once

#include <QSlider>

// The settings slider: a click moves the thumb centre to the pointer on
// release, a drag that starts on the thumb keeps its distance from the
// pointer, and every value chosen with the pointer is a whole number.
// `valueSelected` is the user's edit (pointer, keys or wheel), sent once per
// change; setValue from code sends nothing through it.
class NimboSlider : public QSlider
{
    Q_OBJECT
public:
    explicit NimboSlider(QWidget *parent = nullptr);
    NimboSlider(int value, int minimum, int maximum, QWidget *parent = nullptr);

    qreal dragOffset() const { return m_dragOffset; }
    bool didDrag() const { return m_didDrag; }

    // The band in which the thumb centre moves, in the slider's coordinates.
    virtual QRectF thumbTravel() const;
    void selectValue(qreal x);

signals:
    void valueSelected(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    qreal m_dragOffset = 0;
    bool m_didDrag = false;
};
