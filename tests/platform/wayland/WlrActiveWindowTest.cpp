// The active window on headless sway (tests/support/run-on-wayland.sh):
// which of two windows is active follows sway's focus, under a cover that
// holds the keyboard too; skipped elsewhere.
#include "platform/Platform.h"
#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WlrActiveWindow.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool focus(const QString &title)
{
    return WaylandTest::run(QStringLiteral("swaymsg"), {QStringLiteral("[title=\"%1\"] focus").arg(title)});
}

bool shown(const QString &title)
{
    return WaylandTest::run(QStringLiteral("swaymsg"), {QStringLiteral("[title=\"%1\"] nop").arg(title)});
}

QByteArray swayTree()
{
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished();
    return tree.readAllStandardOutput();
}

// Whether sway gives the keyboard to any window (not while a layer surface
// holds it).
bool anyWindowFocused() { return swayTree().contains("\"focused\": true"); }

bool skipped()
{
    return !Platform::isWaylandSession() || WaylandTest::compositor() != QLatin1String("sway");
}

} // namespace

TEST(WlrActiveWindowTest, FollowsTheCompositorsFocusFromWindowToWindow)
{
    if (skipped())
        GTEST_SKIP() << "needs headless sway";
    // Qt names our windows' app by it; the settings window knows its own so.
    QGuiApplication::setDesktopFileName(QStringLiteral("local.prototype.nimbrella-test"));
    std::unique_ptr<WlrActiveWindow> active = WlrActiveWindow::offered();
    ASSERT_TRUE(active) << "sway hands out its toplevels";
    // Nothing is shown yet: no window is active.
    EXPECT_FALSE(active->current());

    // Alone, the first is the one sway activates.
    QWidget first, second;
    first.setWindowTitle(QStringLiteral("first window"));
    second.setWindowTitle(QStringLiteral("second window"));
    first.show();
    ASSERT_TRUE(waitUntil([&] { return active->current().has_value(); }));
    const ActiveWindow::Window firstActive = *active->current();
    EXPECT_EQ(firstActive.className, QStringLiteral("local.prototype.nimbrella-test"));

    // A new window comes to the front, told as a change.
    QSignalSpy changes(active.get(), &ActiveWindow::changed);
    second.show();
    ASSERT_TRUE(waitUntil([&] { return active->current() && active->current()->id != firstActive.id; }))
        << swayTree().constData();
    EXPECT_GE(changes.count(), 1);

    // Back to the first: the same window as before, told as a change again.
    changes.clear();
    ASSERT_TRUE(focus(QStringLiteral("first window")));
    ASSERT_TRUE(waitUntil([&] { return active->current() == firstActive; }));
    EXPECT_GE(changes.count(), 1);

    // A service made now finds the same window active, at once, and follows
    // it from then on: closed, it is active no more.
    std::unique_ptr<WlrActiveWindow> later = WlrActiveWindow::offered();
    ASSERT_TRUE(later);
    ASSERT_TRUE(later->current());
    EXPECT_EQ(later->current()->className, firstActive.className);
    const quint64 laterFirst = later->current()->id;
    ASSERT_TRUE(focus(QStringLiteral("second window")));
    EXPECT_TRUE(waitUntil([&] { return later->current() && later->current()->id != laterFirst; }));
    ASSERT_TRUE(focus(QStringLiteral("first window")));
    ASSERT_TRUE(waitUntil([&] { return later->current() && later->current()->id == laterFirst; }));
    first.hide();
    EXPECT_TRUE(waitUntil([&] { return !later->current() || later->current()->id != laterFirst; }));
}

// Read without going back to the event loop, as the self-check does at its
// end: what the compositor did meanwhile is in, a cover hidden meanwhile no
// longer holds the keyboard, and while one does the window beneath it counts.
TEST(WlrActiveWindowTest, UnderACoverAndRightAfterItTheCompositorsAnswerIsCurrent)
{
    if (skipped())
        GTEST_SKIP() << "needs headless sway";
    std::unique_ptr<WlrActiveWindow> active = WlrActiveWindow::offered();
    ASSERT_TRUE(active);
    QWidget first;
    first.setWindowTitle(QStringLiteral("first window"));
    first.show();
    ASSERT_TRUE(waitUntil([&] { return focus(QStringLiteral("first window")) && active->current(); }));
    const ActiveWindow::Window firstActive = *active->current();

    QWidget cover;
    cover.resize(300, 200);
    LayerShellMirror *mirror = LayerShellMirror::attach(&cover, LayerShellMirror::Layer::overlay, true);
    ASSERT_TRUE(mirror);
    mirror->setKeyboard(LayerShellMirror::Keyboard::exclusive);
    cover.show();
    ASSERT_TRUE(waitUntil([] { return !anyWindowFocused(); })) << "the cover takes the keyboard";
    active->refresh();
    EXPECT_EQ(active->current(), firstActive);

    // Opened under the cover: sway activates it only once the cover is gone.
    QWidget second;
    second.setWindowTitle(QStringLiteral("second window"));
    second.show();
    ASSERT_TRUE(waitUntil([] { return shown(QStringLiteral("second window")); }));
    active->refresh();
    EXPECT_EQ(active->current(), firstActive);

    cover.hide();
    active->refresh();
    ASSERT_TRUE(active->current());
    EXPECT_NE(active->current()->id, firstActive.id);

    second.hide();
    active->refresh();
    EXPECT_EQ(active->current(), firstActive);
}
