#pragma once

#include <QAbstractButton>

// The compact rounded text button of the notice cards: filled and
// contrasting when emphasized, a faint tint otherwise. Its width follows its
// title, which is never wrapped or cut.
class NoticeActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Style
    {
        bool emphasized = false;
        double minimumHeight = 24;
        bool usesLightEmphasisInDarkMode = false;
        bool dark = false;
    };

    NoticeActionButton(const QString &title, const Style &style, QWidget *parent = nullptr);

    const Style &style() const { return m_style; }
    // Fill, text colour and weight for the current appearance and state.
    QColor fillColor() const;
    QColor textColor() const;
    QFont::Weight weight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};
