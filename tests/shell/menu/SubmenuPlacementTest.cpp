#include "main/shell/menu/SubmenuPlacement.h"

#include <gtest/gtest.h>

// Two monitors side by side, as a tray host at the top right of the left one
// opens the menu: submenus go beside their parent, keep going the way their
// parent went, and stay on the parent's monitor.
TEST(SubmenuPlacement, BesideTheParentTheWayItWentAndOnItsScreen)
{
    const QRect left(0, 0, 1920, 1080);
    const QSize size(260, 300);
    struct Case
    {
        const char *name;
        QRect parent;
        bool leftwards;
        QRect screen;
        QPoint expected;
    };
    const Case cases[] = {
        {"room on the right", {100, 20, 250, 400}, false, left, {350, 60}},
        {"the screen's right edge: left of the parent", {1650, 20, 250, 400}, false, left, {1390, 60}},
        {"a parent that went left: its submenu goes left too", {1390, 20, 250, 400}, true, left, {1130, 60}},
        {"going left at the left edge turns right", {100, 20, 250, 400}, true, left, {350, 60}},
        {"never across onto the next monitor", {1500, 20, 400, 400}, false, left, {1240, 60}},
        {"kept above the screen's bottom", {100, 900, 250, 170}, false, left, {350, 780}},
    };
    for (const Case &c : cases) {
        const QRect item(c.parent.left(), c.parent.top() + 40, c.parent.width(), 22);
        const QRect frame = SubmenuPlacement::place(c.parent, item, size, c.screen, c.leftwards);
        EXPECT_EQ(frame.topLeft(), c.expected) << c.name;
        EXPECT_TRUE(c.screen.contains(frame)) << c.name;
        EXPECT_FALSE(frame.intersects(c.parent)) << c.name;
    }
}
