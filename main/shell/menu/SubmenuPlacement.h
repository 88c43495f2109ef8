#pragma once

#include <QObject>
#include <QRect>

class QMenu;

// Places every submenu of the program beside the menu it opens from, on the
// side it was going (a menu opened leftwards at a screen's right edge keeps
// its further submenus leftwards rather than over itself), and within the
// screen of that menu, never across two monitors.
class SubmenuPlacement : public QObject
{
    Q_OBJECT
public:
    // Watches all menus of the application; one is enough.
    static void install();

    // Where a submenu of `size` goes, opened from the item at `item` of a menu
    // at `parent`, inside `screen`; `leftwards` says which side the parent
    // itself opened on.
    static QRect place(const QRect &parent, const QRect &item, QSize size, const QRect &screen, bool leftwards);

    // `menu` will grow to `size` once open (lines filled in from a slow
    // read): it is placed where that size fits.
    static void reserve(QMenu *menu, QSize size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
