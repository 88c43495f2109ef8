#pragma once

#include <QIcon>
#include <QSizeF>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

// The small warning card on a cover saying why the computer may fall asleep
// during the rest. Clicks fall through to the cover.
class NimboRestWakeWarning : public QWidget
{
    Q_OBJECT
public:
    enum class Reason { lowBattery, waitingForAC, powerUnavailable, failed };

    explicit NimboRestWakeWarning(QWidget *parent = nullptr);

    static QString title(Reason reason);
    static QString symbolName(Reason reason);

    // Takes the reason; returns the size the card needs within `availableWidth`.
    QSizeF update(Reason reason, double availableWidth);

    std::optional<Reason> reason() const { return m_reason; }
    QSizeF textSize() const { return m_textSize; }
    int titleBuilds() const { return m_titleBuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QFont font();
    QRectF cardRect() const;
    void drawCard(QPainter &painter) const;

    std::optional<Reason> m_reason;
    QString m_title;
    QIcon m_symbol;
    QSizeF m_textSize;
    int m_titleBuilds = 0;
    QImage m_card;
    QString m_cardTitle;
};
