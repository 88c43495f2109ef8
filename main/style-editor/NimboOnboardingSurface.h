#pragma once

#include <QWidget>

// The quick-setup window's backdrop (or, as a card, a card's surface), in
// colours for light and dark that follow a switch at once.
class NimboOnboardingSurface : public QWidget
{
public:
    explicit NimboOnboardingSurface(bool isCard, QWidget *parent = nullptr);

    bool isCard() const { return m_isCard; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const bool m_isCard;
};
