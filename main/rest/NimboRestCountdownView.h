#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The button beside a rest countdown that adds five minutes to the rest.
class NimboRestCountdownAction : public QAbstractButton
{
    Q_OBJECT
public:
    explicit NimboRestCountdownAction(std::function<void()> onExtend, QWidget *parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);
    std::function<void()> onExtend;

    // The width the button needs at a scale.
    static double preferredWidth(double scale);
    static QString title();

    // The whole button drawn at once with `painter`.
    void paintButton(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void drawCapsule(QPainter &painter) const;
    void drawTitle(QPainter &painter) const;

    double m_scale = 1;
};

// The capsule card on a cover that counts a short rest down: a progress ring,
// "小憩剩余" and the minutes and seconds left, with room at its right end for
// the extend button. Clicks fall through to the cover; Tab reaches it where
// the cover holds the keyboard.
class NimboRestCountdownView : public QWidget
{
    Q_OBJECT
public:
    explicit NimboRestCountdownView(QWidget *parent = nullptr);

    // Takes the state to show; returns the size the card needs.
    QSizeF update(int seconds, int total, const QSizeF &screenSize, bool includesAction);
    // The extend button's frame in this view's coordinates (the button takes
    // this view's scale).
    QRectF placeAction(NimboRestCountdownAction *action) const;

    // A free frame of `size` inside `area` keeping 10 points from every
    // rectangle to avoid; all in screen coordinates (y grows downward).
    static std::optional<QRectF> placement(const QSizeF &size, const QRectF &area, const QList<QRectF> &avoiding);
    static QString timeText(int seconds);
    // What a screen reader says of the time left: whole minutes.
    static QString spokenText(int seconds);

    double scale() const { return m_scale; }
    double progress() const { return m_progress; }
    int remainingSeconds() const { return m_remainingSeconds; }
    double actionWidth() const { return m_actionWidth; }
    int redrawRequests() const { return m_redrawRequests; }

    // The whole card drawn at once with `painter`: what a paint shows.
    void paintCard(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF cardRect() const;
    QRectF ringRect() const;
    void requestRedraw();
    void drawCard(QPainter &painter) const;
    void drawProgress(QPainter &painter) const;
    void drawTitle(QPainter &painter) const;
    void drawTime(QPainter &painter) const;

    double m_scale = 1;
    double m_progress = 1;
    int m_remainingSeconds = 0;
    double m_actionWidth = 0;
    int m_redrawRequests = 0;
    // The card without its progress and time, for the scale and action width
    // it was drawn with.
    mutable QImage m_card;
    double m_cardScale = 0;
    double m_cardActionWidth = -1;
    bool m_cardStrong = false;
};
