#include "main/shell/menu/MenuKeyboardFocus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

struct Picker
{
    QMenu menu;
    QAction *first = menu.addAction(QStringLiteral("Daily"));
    QAction *second = menu.addAction(QStringLiteral("Meeting"));
    QAction *third = menu.addAction(QStringLiteral("Black Screen"));

    Picker()
    {
        second->setCheckable(true);
        second->setChecked(true);
    }
};

} // namespace

// A menu opened by a key starts on its checked item, and the arrows go on
// from there, also when the next key is handled before the menu's first
// pass of the event loop (keys typed at once, a loaded machine).
TEST(MenuKeyboardFocus, ArrowsGoOnFromTheChosenItemEvenBeforeTheMenuHasRun)
{
    struct Case
    {
        const char *name;
        bool keyBeforeTheFirstPass;
    };
    for (const Case &c : {Case{"after the first pass", false}, Case{"before it", true}}) {
        SCOPED_TRACE(c.name);
        Picker picker;
        MenuKeyboardFocus::chooseItemWhenShown(&picker.menu, MenuKeyboardFocus::checkedItem(&picker.menu));
        picker.menu.popup(QPoint(100, 100));
        ASSERT_TRUE(picker.menu.isVisible());
        if (!c.keyBeforeTheFirstPass) {
            QTest::qWait(0);
            QCoreApplication::processEvents();
            EXPECT_EQ(picker.menu.activeAction(), picker.second);
        }
        QTest::keyClick(&picker.menu, Qt::Key_Down);
        EXPECT_EQ(picker.menu.activeAction(), picker.third);
        // The queued choice, coming after, leaves the user's move alone.
        QCoreApplication::processEvents();
        EXPECT_EQ(picker.menu.activeAction(), picker.third);
        picker.menu.hide();
    }
}

// A menu with nothing checked starts on its first item.
TEST(MenuKeyboardFocus, WithNothingCheckedTheFirstItemIsChosen)
{
    QMenu menu;
    QAction *disabled = menu.addAction(QStringLiteral("Unavailable"));
    disabled->setEnabled(false);
    QAction *first = menu.addAction(QStringLiteral("First"));
    menu.addAction(QStringLiteral("Second"));
    MenuKeyboardFocus::chooseItemWhenShown(&menu);
    menu.popup(QPoint(100, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(menu.activeAction(), first);
    menu.hide();
}
