#pragma once

#include "main/cards/NimboCardDragView.h"
#include "main/rest/NimboBattery.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

// The small battery card of a cover: a battery symbol and, optionally, the
// charge in percent. Clicks pass through it unless dragging is allowed.
class NimboBatteryIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 19;
    static constexpr int kSymbolWidth = 24;

    NimboBatteryIndicator(const NimboBatterySnapshot &snapshot, bool showsPercentage, bool showsPowerStatus,
                          QWidget *parent = nullptr);

    void update(const NimboBatterySnapshot &snapshot, bool showsPercentage, bool showsPowerStatus);
    QSize sizeHint() const override;

    bool showsPercentage() const { return m_showsPercentage; }
    QLabel *imageView() const { return m_imageView; }
    QLabel *percentLabel() const { return m_percentLabel; }
    NimboCardDragView *dragView() const { return m_dragView; }
    QString symbolName() const { return m_symbolName; }

    // With a move callback the card takes the mouse through a drag handle;
    // without one the handle goes and clicks pass through again.
    void allowDragging(std::function<void(QPointF delta)> onMove, std::function<void()> onDragEnd);

    static QString symbolName(const NimboBatterySnapshot &snapshot, bool showsPowerStatus);
    static QString percentText(int percent);
    static QString accessibilityLabel(const NimboBatterySnapshot &snapshot, bool showsPercentage, bool showsPowerStatus);
    static QColor cardColor();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();

    QLabel *m_imageView;
    QLabel *m_percentLabel;
    QPointer<NimboCardDragView> m_dragView;
    bool m_showsPercentage = true;
    QString m_symbolName;
};
