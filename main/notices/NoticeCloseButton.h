#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// The cross in a card's top-right corner: invisible and deaf to clicks until
// its card is hovered or the button has keyboard focus, then faded in.
class NoticeCloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    NoticeCloseButton(const QString &help, bool dark, QWidget *parent = nullptr);
    // A cross of its own colour and size (the toast cards' white one).
    NoticeCloseButton(const QString &help, const QColor &color, int side, QWidget *parent = nullptr);

    // The card's hover state; `animated` fades over 0.14 s.
    void setHovered(bool hovered, bool animated);
    bool isShown() const { return m_hovered || hasFocus(); }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void settle(bool animated);

    QColor m_color;
    int m_side = 23;
    bool m_hovered = false;
    double m_opacity = 0;
    QVariantAnimation *m_fade = nullptr;
};
