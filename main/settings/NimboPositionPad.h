#pragma once

#include "main/settings/SettingsAccessibility.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// Places a point inside a rectangle: a click or drag puts the marker under
// the pointer, the arrow keys nudge it, assistive technologies get four move
// actions and a spoken value in percent. The point is in unit coordinates,
// x from the left and y from the top of the active area.
class NimboPositionPad : public QWidget
{
    Q_OBJECT
public:
    NimboPositionPad(const std::optional<QString> &markerSymbol, const QString &accessibilityLabel,
                     QWidget *parent = nullptr);

    // Called after every change the user makes; not for setPosition.
    std::function<void(QPointF)> onChange;

    QPointF position() const { return m_position; }
    // Stores the point as given (no clamping), redraws and updates the
    // spoken value; does not call onChange.
    void setPosition(QPointF position);

    const std::optional<QImage> &markerImage() const { return m_markerImage; }
    void setMarkerSymbol(const std::optional<QString> &name);

    void move(qreal dx, qreal dy);
    // Places the point under a location in the pad's coordinates.
    void track(QPointF location);
    QRectF activeArea() const;

    static QString percent(qreal fraction);

    // The four move actions offered to assistive technologies.
    QList<SettingsAccessibility::Action> accessibilityActions() const { return m_actions; }

    QSize sizeHint() const override { return {208, 110}; }
    QSize minimumSizeHint() const override { return {208, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void commit(QPointF point);

    QPointF m_position{0.5, 0.5};
    std::optional<QImage> m_markerImage;
    QList<SettingsAccessibility::Action> m_actions;
};
