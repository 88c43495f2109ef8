#pragma once

#include <QImage>
#include <QWidget>

// What a display showed just before its cover appeared, for frosted covers
// where the window manager blurs nothing behind them. Kept only reduced and
// handed out only blurred, so the screen beneath never shows sharp.
class CoverBackdrop
{
public:
    static constexpr int kReduction = 8;

    CoverBackdrop() = default;
    // `snapshot` of a display of logical size `size`, at any resolution.
    CoverBackdrop(const QImage &snapshot, QSize size);

    bool isNull() const { return m_reduced.isNull(); }
    // The picture behind frosted glass of `strength` (0…1), at the reduced size.
    QImage blurred(double strength) const;
    // Blur radius in logical pixels (twice the Gaussian's sigma): from what
    // makes text unreadable at strength 0 to a soft wash at 1.
    static double blurRadius(double strength);
    // Where the desktop lends no picture: the frosted glass the style
    // previews draw, for a display of logical size `size` and a frost
    // strength, at the reduced size. Frosted already, it takes no more frost.
    static QImage sketch(QSize size, double strength);

private:
    QImage m_reduced;
};

// A picture stretched smoothly over the whole view, painted opaque.
class CoverBackdropView : public QWidget
{
    Q_OBJECT
public:
    explicit CoverBackdropView(const QImage &picture, QWidget *parent = nullptr);
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
