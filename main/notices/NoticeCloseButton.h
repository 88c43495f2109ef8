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

    // The card's hover state; `animated` fades over 0.14 s.
    void setHovered(bool hovered, bool animated);
    bool isShown() const { return m_hovered || hasFocus(); }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override { return QSize(23, 23); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void settle(bool animated);

    bool m_dark = false;
    bool m_hovered = false;
    double m_opacity = 0;
    QVariantAnimation *m_fade = nullptr;
};
