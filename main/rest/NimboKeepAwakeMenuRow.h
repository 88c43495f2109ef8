#pragma once

#include <QFont>
#include <QWidget>

// The keep-awake entry of the status menu as one row: a bolt, the title, the
// scope as a rounded badge and the arrow of its submenu, drawn as the menu
// draws its items. The row only draws: clicks and the pointer go to the menu
// item that hosts it, whose text is what screen readers hear; the menu's
// owner tells it when it is highlighted.
class NimboKeepAwakeMenuRow : public QWidget
{
    Q_OBJECT
public:
    NimboKeepAwakeMenuRow(const QString &title, const QString &scope, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString scope() const { return m_scope; }
    // An empty scope draws no badge.
    void setScope(const QString &scope);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    int badgeWidth() const;
    // Where the badge lies in a row of the current width.
    QRect badgeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_scope;
    QFont m_titleFont;
    QFont m_badgeFont;
    mutable int m_badgeWidth = -1;
    bool m_highlighted = false;
};
