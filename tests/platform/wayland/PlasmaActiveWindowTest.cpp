// The active window on headless KWin (tests/support/run-on-wayland.sh --kwin,
// whose desktop entry for this program asks for KWin's window list): which
// of two windows is active follows KWin's, through Alt+Tab and under a cover
// that holds the keyboard; skipped elsewhere.
#include "platform/Platform.h"
#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/PlasmaActiveWindow.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool notOnKWin() { return !Platform::isWaylandSession() || WaylandTest::compositor() != QLatin1String("kwin"); }

} // namespace

TEST(PlasmaActiveWindowTest, FollowsKWinFromWindowToWindow)
{
    if (notOnKWin())
        GTEST_SKIP() << "needs headless KWin";
    QGuiApplication::setDesktopFileName(QStringLiteral("local.prototype.nimbrella-test"));
    std::unique_ptr<PlasmaActiveWindow> active = PlasmaActiveWindow::offered();
    ASSERT_TRUE(active) << "KWin hands its window list to a program its desktop entry names";
    EXPECT_FALSE(active->current()) << "nothing is shown yet";

    QWidget first, second;
    first.setWindowTitle(QStringLiteral("first window"));
    second.setWindowTitle(QStringLiteral("second window"));
    first.show();
    ASSERT_TRUE(waitUntil([&] { return active->current().has_value(); }));
    const ActiveWindow::Window firstActive = *active->current();
    EXPECT_EQ(firstActive.className, QStringLiteral("local.prototype.nimbrella-test"));
    EXPECT_EQ(firstActive.pid, QCoreApplication::applicationPid());

    // A new window comes to the front, told as a change.
    QSignalSpy changes(active.get(), &ActiveWindow::changed);
    second.show();
    ASSERT_TRUE(waitUntil([&] { return active->current() && active->current()->id != firstActive.id; }));
    EXPECT_GE(changes.count(), 1);

    // Alt+Tab, as the user switches: back to the first, told again.
    WaylandVirtualInput input(WaylandTest::outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "KWin lends the test no keyboard";
    changes.clear();
    // Again where the Tab key repeated under load and went round once more.
    ASSERT_TRUE(waitUntil([&] {
        input.chord({KEY_LEFTALT, KEY_TAB});
        return waitUntil([&] { return active->current() == firstActive; }, 1000);
    }));
    EXPECT_GE(changes.count(), 1);

    // A list read now, as the program reads it (one at a time), has an active
    // window at once (on a loaded machine the Tab key may have repeated, so
    // either of ours), and follows them: both hidden, none is active.
    active.reset();
    std::unique_ptr<PlasmaActiveWindow> later = PlasmaActiveWindow::offered();
    ASSERT_TRUE(later);
    ASSERT_TRUE(later->current());
    EXPECT_EQ(later->current()->className, firstActive.className);
    first.hide();
    second.hide();
    EXPECT_TRUE(waitUntil([&] { return !later->current(); }));
}

// Read without going back to the event loop, as the self-check does at its
// end: a cover hidden meanwhile and another program's window opened or
// closed meanwhile are taken in; while the cover holds the keyboard, the
// window beneath it counts.
TEST(PlasmaActiveWindowTest, UnderACoverAndRightAfterItKWinsAnswerIsCurrent)
{
    if (notOnKWin())
        GTEST_SKIP() << "needs headless KWin";
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty())
        GTEST_SKIP() << "zenity not installed";
    std::unique_ptr<PlasmaActiveWindow> active = PlasmaActiveWindow::offered();
    ASSERT_TRUE(active);
    QWidget first;
    first.setWindowTitle(QStringLiteral("first window"));
    first.show();
    ASSERT_TRUE(waitUntil([&] { return active->current().has_value(); }));
    const ActiveWindow::Window firstActive = *active->current();

    // Qt 6.4 on KWin, as the keyboard moves to and from the layer surface
    // Qt does not know: warned, then rightly ignored.
    TestSupport::ExpectWarning keyboardEnter(QStringLiteral("^Unexpected wl_keyboard.enter event"));
    TestSupport::ExpectWarning disconnect(QStringLiteral("^QObject::disconnect: Unexpected nullptr parameter$"));
    QWidget cover;
    cover.resize(300, 200);
    LayerShellMirror *mirror = LayerShellMirror::attach(&cover, LayerShellMirror::Layer::overlay, true);
    ASSERT_TRUE(mirror);
    mirror->setKeyboard(LayerShellMirror::Keyboard::exclusive);
    cover.show();
    // KWin may hand the keyboard back to the window for a moment (Nimbrella's
    // covers ask for it again); either way that window stays the one.
    waitUntil([&] { return cover.windowHandle() && cover.windowHandle()->isActive(); }, 3000);
    active->refresh();
    EXPECT_EQ(active->current(), firstActive);
    cover.hide();
    active->refresh();
    EXPECT_EQ(active->current(), firstActive);

    // Nothing but refresh() reads KWin's messages from here on.
    const auto readsUntil = [&](const auto &condition) {
        for (int i = 0; i < 60; ++i) {
            active->refresh();
            if (condition())
                return true;
            QThread::msleep(250);
        }
        return false;
    };
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral("zenity"), {QStringLiteral("--info"), QStringLiteral("--text"), QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_TRUE(readsUntil([&] { return active->current() && active->current()->pid == other.processId(); }))
        << "another program's new window is not taken for the active one";
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(readsUntil([&] { return active->current() == firstActive; }))
        << "the window KWin went back to is not taken for the active one";
}
