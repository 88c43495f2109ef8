// Rest scope and work display, from the menus and from automation.
#include "RestTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMainWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>

namespace {

// The base fixture supplies the controller, a clock moved by hand, a set of displays, stored
// defaults and a session. Tests change one of these, then read back the stored keys, the target
// displays or the covers. Two displays, first and second, are connected at the start of a test.
class RestScopeTest : public RestControllerTest
{
protected:
    // Nothing timed happens until the clock is moved, so a test calls this after a cover goes up
    // or comes down and before it looks at the covers.
    void settle() { clock().advance(1.0); }
    // A missing key and a stored empty list both come back as an empty list here. They mean
    // opposite things (all displays, no display), so tests that care also check
    // defaults().contains().
    QStringList storedScope() { return defaults().value(QStringLiteral("selectedDisplayIdentifiers")).toStringList(); }
    NimboAutomationResult call(const char *tool, const QByteArray &arguments = "{}")
    {
        controller->automationRunning = true; // as with the server started
        // Text that does not parse as a JSON object becomes an empty object, so a typo in a test's
        // literal would look like a call without arguments.
        return controller->automationFrontEnd().performAutomation(QString::fromLatin1(tool),
                                                                  QJsonDocument::fromJson(arguments).object());
    }
    QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
};

// Walks the three forms of the stored scope: no key means all displays, a list means those
// displays, an empty list means none.
TEST_F(RestScopeTest, TogglingDisplaysStoresASortedScopeDownToNone)
{
    const quint32 third = displays().addDisplay(QStringLiteral("Side"), QSize(1024, 768));
    QStringList all{identifier(first), identifier(second), identifier(third)};
    // With no key stored every display is in scope, so the first toggle takes second out and
    // writes down the two that remain.
    controller->selectRestScopeDisplay(identifier(second));
    QStringList expected{identifier(first), identifier(third)};
    // The stored list is sorted by identifier and does not follow the order of connection, hence
    // the same sort on the expected one.
    expected.sort();
    EXPECT_EQ(storedScope(), expected);
    controller->selectRestScopeDisplay(identifier(first));
    controller->selectRestScopeDisplay(identifier(third));
    // The key has to stay with an empty list in it. Were it removed when the last display goes,
    // "none" would turn into "all".
    EXPECT_TRUE(defaults().contains(QStringLiteral("selectedDisplayIdentifiers")));
    EXPECT_TRUE(storedScope().isEmpty());
    EXPECT_TRUE(controller->targetDisplays().isEmpty());
    // Not a connected display: nothing changes.
    controller->selectRestScopeDisplay(QStringLiteral("gone"));
    EXPECT_TRUE(storedScope().isEmpty());
    controller->selectAllRestScopeDisplays();
    // Choosing all removes the key instead of listing the three identifiers.
    EXPECT_FALSE(defaults().contains(QStringLiteral("selectedDisplayIdentifiers")));
    EXPECT_EQ(controller->targetDisplays().size(), 3);
}

// Neither a cover nor a locked screen lets the scope change. The cover is also shown to block
// work-display mode.
TEST_F(RestScopeTest, ScopeChangesWaitWhileCoveredOrLocked)
{
    controller->toggleCover();
    settle();
    controller->selectRestScopeDisplay(identifier(second));
    controller->setWorkDisplayMode(true, identifier(first));
    EXPECT_FALSE(defaults().contains(QStringLiteral("selectedDisplayIdentifiers")));
    EXPECT_FALSE(controller->keepsWorkDisplay());
    controller->toggleCover();
    // The cover has to be gone before the lock, so that the lock alone explains the refusal below.
    settle();
    session().lockScreen();
    controller->selectRestScopeDisplay(identifier(second));
    // The key is still missing, which also shows that the choice tried under the cover was dropped
    // and not applied once the cover went.
    EXPECT_FALSE(defaults().contains(QStringLiteral("selectedDisplayIdentifiers")));
}

// Work-display mode turns the scope round: the chosen display stays free and the others rest. With
// two displays, keeping first leaves second as the one target.
TEST_F(RestScopeTest, WorkDisplayIsRememberedAndChosenWhenItIsGone)
{
    controller->setWorkDisplayMode(true, identifier(first));
    EXPECT_EQ(NimboDisplay::identifiers(controller->targetDisplays()), QStringList{identifier(second)});
    // Off and on again without an identifier reuses the stored one.
    controller->setWorkDisplayMode(false, std::nullopt);
    controller->setWorkDisplayMode(true, std::nullopt);
    EXPECT_EQ(NimboDisplay::identifiers(controller->targetDisplays()), QStringList{identifier(second)});
    // In work-display mode a display item picks the work display.
    controller->selectRestScopeDisplay(identifier(second));
    // The pick made second the work display, so first rests. Read as a scope toggle, the same call
    // would have taken second out of the scope instead.
    EXPECT_EQ(NimboDisplay::identifiers(controller->targetDisplays()), QStringList{identifier(first)});

    // The work display unplugged: the menu offers to choose one and rest.
    const quint32 third = displays().addDisplay(QStringLiteral("Side"), QSize(1024, 768));
    // The third display is added before this removal so that two stay connected. A lone display
    // rests even in this mode, as RestModeWithTheWorkDisplayKeptFree shows.
    displays().removeDisplay(second);
    EXPECT_TRUE(controller->canChooseWorkDisplayToRest());
    controller->chooseWorkDisplayAndRest(identifier(third));
    settle();
    // Of first and third, third was just named the work display, so first alone is covered. The
    // covers are keyed by display number, not by identifier.
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{first});
    EXPECT_FALSE(controller->canChooseWorkDisplayToRest());
}

TEST_F(RestScopeTest, ScopeMenuShowsWhoRestsNext)
{
    controller->applicationDidFinishLaunching();
    QAction *item = controller->statusMenu()->items().restOutcomeItem;
    ASSERT_TRUE(item && item->menu());
    // Entries that stand for a display carry data, and the other entries of the menu do not. The
    // lambda reads the menu afresh at each call, so checks made after a change see the current
    // actions and not pointers kept from before.
    auto displayItems = [&] {
        QList<QAction *> list;
        for (QAction *a : item->menu()->actions())
            if (a->data().isValid())
                list.append(a);
        return list;
    };
    auto titles = [&] {
        QStringList list;
        for (QAction *a : item->menu()->actions())
            list.append(a->text());
        return list;
    };
    ASSERT_EQ(displayItems().size(), 2);
    for (QAction *a : displayItems()) {
        EXPECT_TRUE(a->isChecked());
        EXPECT_TRUE(a->isEnabled());
    }
    // The entry that brings all displays back appears once the scope has been narrowed; with
    // everything in scope it is left out.
    EXPECT_FALSE(titles().contains(L("所有屏幕休息")));

    displayItems().at(1)->trigger();
    // Lets queued work started by the click run before the menu is read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(storedScope(), QStringList{identifier(first)});
    EXPECT_TRUE(displayItems().at(0)->isChecked());
    EXPECT_FALSE(displayItems().at(1)->isChecked());
    // Formatting with an empty name leaves just the fixed tail of the title, so the check does not
    // depend on what the display is called.
    EXPECT_TRUE(displayItems().at(1)->text().endsWith(L("%@ · 继续使用", QString())));
    EXPECT_TRUE(titles().contains(L("所有屏幕休息")));

    // One display with keep-work-display on: it rests, its item is off limits.
    displays().removeDisplay(second);
    controller->setWorkDisplayMode(true, std::nullopt);
    ASSERT_EQ(displayItems().size(), 1);
    EXPECT_TRUE(displayItems().at(0)->isChecked());
    EXPECT_FALSE(displayItems().at(0)->isEnabled());

    // The field is set directly, so the menu has to be refreshed by hand before the item can react
    // to the mode.
    controller->operationMode = Nimbrella::OperationMode::meeting;
    controller->refreshMenu();
    EXPECT_FALSE(item->isVisible());
}

// The scope items follow the display numbers, tell two monitors of one model
// apart and name the look each display rests with, style or not.
TEST_F(RestScopeTest, ScopeMenuListsDisplaysByNumberWithDistinctNamesAndTheirLooks)
{
    // Same name and same size, so the display number is what can tell the two apart.
    const quint32 twinA = displays().addDisplay(QStringLiteral("Twin"), QSize(1280, 1024));
    const quint32 twinB = displays().addDisplay(QStringLiteral("Twin"), QSize(1280, 1024));
    // The display added last is numbered first, so a menu in order of connection would fail the
    // order check.
    ASSERT_TRUE(controller->setDisplayNumber(1, identifier(twinB)).isSuccess());
    controller->installStatusMenu();
    controller->refreshMenu();
    QAction *item = controller->statusMenu()->items().restOutcomeItem;
    ASSERT_TRUE(item && item->menu());
    QStringList order, titles;
    for (QAction *a : item->menu()->actions())
        if (a->data().isValid()) {
            // The data of an entry is the display's identifier. Both lists are filled in step, so
            // an index found in one is valid in the other.
            order << a->data().toString();
            titles << a->text();
        }
    const QList<NimboDisplay> numbered = controller->orderedDisplays();
    ASSERT_EQ(numbered.first().identifier, identifier(twinB));
    EXPECT_EQ(order, NimboDisplay::identifiers(numbered));
    // No style is saved: the display rests with the global look, named.
    const QString look = controller->restAppearanceName(numbered.first());
    ASSERT_FALSE(look.isEmpty());
    // The number in brackets is the display's own ID, not its place in the order: twinB is
    // numbered 1 here, yet its title shows the value of twinB.
    EXPECT_EQ(titles.first(), L("%@ · %@", QStringLiteral("Twin (%1)").arg(twinB), look));
    EXPECT_EQ(titles.at(order.indexOf(identifier(twinA))), L("%@ · %@", QStringLiteral("Twin (%1)").arg(twinA), look));
}

// Offered to choose the work display, the menu tells two monitors of one
// model apart as the scope menu does.
TEST_F(RestScopeTest, WorkDisplayChooserTellsTwoMonitorsOfOneModelApart)
{
    const quint32 twinA = displays().addDisplay(QStringLiteral("Twin"), QSize(1280, 1024));
    const quint32 twinB = displays().addDisplay(QStringLiteral("Twin"), QSize(1280, 1024));
    // Writing the two keys directly gives the state of a lost work display without unplugging
    // anything: the mode is on and the stored identifier matches no display.
    defaults().setValue(QStringLiteral("keepWorkDisplay"), true);
    defaults().setValue(QStringLiteral("workDisplayIdentifier"), QStringLiteral("gone"));
    controller->installStatusMenu();
    controller->refreshMenu();
    ASSERT_TRUE(controller->canChooseWorkDisplayToRest());
    QAction *toggle = controller->statusMenu()->items().toggleItem;
    ASSERT_TRUE(toggle && toggle->menu());
    // Titles are looked up by identifier, so this test does not depend on the order of the
    // entries.
    QHash<QString, QString> titles;
    for (QAction *a : toggle->menu()->actions())
        titles.insert(a->data().toString(), a->text());
    // A name that occurs once stays plain; the number is added for names that are shared.
    EXPECT_EQ(titles.value(identifier(first)), QStringLiteral("Left"));
    EXPECT_EQ(titles.value(identifier(twinA)), QStringLiteral("Twin (%1)").arg(twinA));
    EXPECT_EQ(titles.value(identifier(twinB)), QStringLiteral("Twin (%1)").arg(twinB));

    // Choosing one of the twins keeps that one free.
    for (QAction *a : toggle->menu()->actions())
        if (a->data().toString() == identifier(twinB))
            a->trigger();
    settle();
    EXPECT_FALSE(controller->covers.contains(twinB));
    EXPECT_TRUE(controller->covers.contains(twinA));
}

// A settings window that a cover comes over moves to a display left free
// (two screens, as the offscreen platform is given them for this suite).
class RestScopeOnTwoScreens : public RestScopeTest
{
};

TEST_F(RestScopeOnTwoScreens, SettingsWindowLeavesADisplayThatACoverComesOver)
{
    // A plain offscreen run has one screen, and then there is no free display to move to. The test
    // is skipped, not failed.
    if (QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs the two-screen offscreen configuration";
    QScreen *left = QGuiApplication::screens().at(0);
    QScreen *right = QGuiApplication::screens().at(1);
    // Covers are placed by the test's displays and the window by Qt's screens. The checks below
    // mean something only if both describe the same rectangles.
    ASSERT_EQ(left->geometry(), displays().display(first)->frame);
    ASSERT_EQ(right->geometry(), displays().display(second)->frame);
    controller->installStatusMenu();
    controller->openSettings();
    QWidget *window = controller->settings().window();
    ASSERT_TRUE(window->isVisible());
    window->move(left->geometry().topLeft() + QPoint(100, 100));
    // The cursor starts on the left display too, so neither it nor the window already points to
    // the right one.
    QCursor::setPos(left->geometry().center());

    // A rest on the left display alone, as its own shortcut starts one.
    controller->toggleDisplay(identifier(first));
    settle();
    ASSERT_EQ(controller->covers.keys(), QList<quint32>{first});
    // The whole frame with its title bar has to fit the usable area, so a window hanging over the
    // edge would fail.
    EXPECT_TRUE(right->availableGeometry().contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();

    // Once there, it stays where the user puts it on the free display.
    window->move(right->geometry().topLeft() + QPoint(40, 40));
    // A refresh with the cover still up must not move the window again, although the position is
    // not the one the controller chose.
    controller->refreshMenu();
    EXPECT_EQ(window->frameGeometry().topLeft(), right->geometry().topLeft() + QPoint(40, 40));
    controller->toggleDisplay(identifier(first));
    settle();
    window->hide();
}

// The remaining time is rounded up to whole minutes, and the item goes away when there is no short
// rest to tell of.
TEST_F(RestScopeTest, ShortRestMenuTellsTheMinutesLeft)
{
    controller->applicationDidFinishLaunching();
    QAction *item = controller->statusMenu()->items().shortRestItem;
    ASSERT_TRUE(item && item->menu());
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    struct Step
    {
        double advance;
        QString title;
    };
    // The advances add up over a rest of 300 seconds. After 239 there are 61 left, shown as 2
    // minutes; after 30 more there are 31 left, shown as 1. Rounding down would give 1 and 0.
    const Step steps[] = {{239, L("小憩剩余约 %@ 分钟", QStringLiteral("2"))}, {30, L("小憩剩余约 %@ 分钟", QStringLiteral("1"))}};
    for (const Step &step : steps) {
        clock().advance(step.advance);
        controller->refreshMenu();
        EXPECT_EQ(item->text(), step.title);
    }
    QStringList titles;
    for (QAction *a : item->menu()->actions())
        titles.append(a->text());
    EXPECT_TRUE(titles.contains(L("结束休息")));

    // Covers put up by hand under verification, no short rest: nothing to offer.
    clock().advance(40);
    ASSERT_TRUE(controller->covers.isEmpty());
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    settle();
    controller->refreshMenu();
    EXPECT_TRUE(item->menu()->isEmpty());
    EXPECT_FALSE(item->isVisible());
}

// The same rules as from the menus, seen through the tools: what they store, what they report and
// which code a refusal carries.
TEST_F(RestScopeTest, ScopeAndWorkDisplayThroughAutomation)
{
    const NimboAutomationResult scoped =
        call("set_rest_scope", json({{"display_ids", QJsonArray{identifier(second)}}}));
    ASSERT_TRUE(scoped.isSuccess());
    EXPECT_EQ(scoped.result().value("all_displays"), false);
    EXPECT_EQ(storedScope(), QStringList{identifier(second)});
    // An unknown identifier is refused, and the scope stored before it stays in place.
    EXPECT_EQ(call("set_rest_scope", json({{"display_ids", QJsonArray{"nowhere"}}})).code(),
              QStringLiteral("display_not_found"));
    EXPECT_EQ(storedScope(), QStringList{identifier(second)});
    // An empty list is a valid request for no display. Leaving the argument out, as in the next
    // call, asks for all of them.
    EXPECT_TRUE(call("set_rest_scope", R"({"display_ids":[]})").isSuccess());
    EXPECT_TRUE(storedScope().isEmpty());
    const NimboAutomationResult all = call("set_rest_scope");
    EXPECT_EQ(all.result().value("all_displays"), true);
    // The reply lists both identifiers even though the scope is "all" and no list was sent.
    EXPECT_EQ(all.result().value("display_ids").toArray().size(), 2);

    EXPECT_EQ(call("set_work_display", json({{"enabled", false}, {"display_id", "x"}})).code(),
              QStringLiteral("invalid_arguments"));
    const NimboAutomationResult work = call("set_work_display", json({{"enabled", true}, {"display_id", identifier(first)}}));
    ASSERT_TRUE(work.isSuccess());
    EXPECT_EQ(work.result().value("enabled"), true);
    EXPECT_EQ(work.result().value("display_id"), identifier(first));
    displays().removeDisplay(second);
    // The display named is still connected, but it is now the only one, and the tool will not keep
    // the sole display free.
    EXPECT_EQ(call("set_work_display", json({{"enabled", true}, {"display_id", identifier(first)}})).code(),
              QStringLiteral("work_display_unavailable"));
}

// Past the catalogue's own check (a caller that skips it), each refusal
// still names the argument and what it takes, and changes nothing.
TEST_F(RestScopeTest, ArgumentRefusalsNameTheArgument)
{
    // Each row is a tool, the arguments sent and the exact message expected. The messages are
    // fixed English text that callers read, so a change of wording has to be made here as well.
    const struct
    {
        const char *tool;
        QByteArray arguments;
        const char *message;
    } cases[] = {
        {"set_rest_mode", R"({"enabled":"yes"})", "Argument \"enabled\" must be true or false."},
        {"set_display_rest", R"({"display_id":"x"})", "Argument \"enabled\" must be true or false."},
        {"set_display_rest", R"({"enabled":true,"display_id":7})",
         "Argument \"display_id\" must be a connected display ID from list_rest_displays."},
        {"set_work_display", R"({"display_id":"x"})", "Argument \"enabled\" must be true or false."},
        {"set_work_display", R"({"enabled":false,"display_id":"x"})", "\"display_id\" goes only with \"enabled\" true."},
    };
    for (const auto &c : cases) {
        const NimboAutomationResult refused = call(c.tool, c.arguments);
        // The tool and its arguments are printed on failure because all rows share these two
        // checks.
        EXPECT_EQ(refused.code(), QStringLiteral("invalid_arguments")) << c.tool << " " << c.arguments.constData();
        EXPECT_EQ(refused.message(), QString::fromLatin1(c.message)) << c.tool << " " << c.arguments.constData();
    }
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(defaults().boolValue(QStringLiteral("keepWorkDisplay")));
}

// With the work display kept free, a lone display still rests (a laptop on
// its own); only a scope left empty by the rule is refused.
TEST_F(RestScopeTest, RestModeWithTheWorkDisplayKeptFree)
{
    defaults().setValue(QStringLiteral("keepWorkDisplay"), true);
    defaults().setValue(QStringLiteral("workDisplayIdentifier"), QStringLiteral("gone"));
    // Two displays are connected but neither is the stored work display, so the call is refused
    // before anything is covered.
    EXPECT_EQ(call("set_rest_mode", R"({"enabled":true})").code(), QStringLiteral("work_display_unavailable"));
    EXPECT_TRUE(controller->covers.isEmpty());

    defaults().setValue(QStringLiteral("workDisplayIdentifier"), identifier(first));
    displays().removeDisplay(second);
    const NimboAutomationResult alone = call("set_rest_mode", R"({"enabled":true})");
    ASSERT_TRUE(alone.isSuccess()) << alone.code().toStdString();
    // First is the work display and would stay free beside another one. On its own it is covered.
    EXPECT_EQ(alone.result().value("covered_displays"), 1);
    EXPECT_TRUE(controller->covers.contains(first));
}

// Rest for the whole scope and for a single display, started and ended by the tools.
TEST_F(RestScopeTest, RestModeAndDisplayRestThroughAutomation)
{
    const NimboAutomationResult started = call("set_rest_mode", R"({"enabled":true})");
    ASSERT_TRUE(started.isSuccess()) << started.code().toStdString();
    EXPECT_EQ(started.result().value("state"), QStringLiteral("covered"));
    // Starting works on the current scope and reports "selected", even with no scope stored.
    // Ending, further down, reports "all".
    EXPECT_EQ(started.result().value("scope"), QStringLiteral("selected"));
    EXPECT_EQ(started.result().value("covered_displays"), 2);
    settle();

    const NimboAutomationResult one = call("set_display_rest", json({{"enabled", false}, {"display_id", identifier(second)}}));
    ASSERT_TRUE(one.isSuccess());
    settle();
    // Ending the rest on second leaves the cover on first in place.
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{first});
    EXPECT_EQ(call("set_display_rest", json({{"enabled", true}, {"display_id", "gone"}})).code(),
              QStringLiteral("display_not_found"));

    const NimboAutomationResult ended = call("set_rest_mode", R"({"enabled":false})");
    ASSERT_TRUE(ended.isSuccess());
    EXPECT_EQ(ended.result().value("scope"), QStringLiteral("all"));
    clock().advance(5);
    EXPECT_TRUE(controller->covers.isEmpty());

    session().lockScreen();
    EXPECT_EQ(call("set_rest_mode", R"({"enabled":true})").code(), QStringLiteral("screen_locked"));
}

} // namespace
