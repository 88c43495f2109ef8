#pragma once

#include "main/notices/NoticeStyle.h"

#include <QWidget>

// The translucent rounded background (radius 18) behind every card of the
// notice stack, with an optional hairline outline. Opaque when the desktop
// asks to reduce transparency. Its height follows its card's.
class DesktopNoticeSurface : public QWidget
{
    Q_OBJECT
public:
    DesktopNoticeSurface(QWidget *card, const NoticeEnvironment &environment, bool showsOutline, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QColor fillColor() const;
    // Transparent when no outline is drawn.
    QColor outlineColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_card;
    NoticeEnvironment m_environment;
    bool m_showsOutline;
};
