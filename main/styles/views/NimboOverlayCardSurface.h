#pragma once

#include <QWidget>

// The translucent rounded surface made by NimboOverlayCardStyle: a dark HUD
// tint (the window manager's blur behind it where the window asks for one),
// clipped to its corner radius, with a 1-point light border.
class NimboOverlayCardSurface : public QWidget
{
    Q_OBJECT
public:
    NimboOverlayCardSurface(QWidget *content, double radius);

    double radius() const { return m_radius; }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followContrast();

    QWidget *m_content;
    QString m_buttonSheet;
    double m_radius;
};
