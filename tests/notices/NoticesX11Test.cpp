// A due reminder as real X11 windows: run by tests/support/run-on-xvfb.sh;
// skipped on any other platform.
#include "NoticesTestSupport.h"

#include "main/Nimbrella.h"
#include "main/notices/AttentionBackdropView.h"
#include "main/notices/CenteredReminderCard.h"
#include "main/notices/DesktopReminderActionsMenu.h"
#include "main/notices/NimboReminderDeliveryOptions.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/notices/ReminderNoticePanel.h"
#include "main/notices/ReminderNoticeView.h"
#include "main/notices/NoticeActionButton.h"
#include "main/notices/NoticeCloseButton.h"
#include "main/notices/ReminderSnoozeControl.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "platform/UserDefaults.h"
#include "platform/linux/QScreenDisplaySystem.h"
#include "platform/linux/X11WindowEffects.h"
#include "platform/linux/XInputEscapeMonitor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Real displays, window effects and the X11 Escape watch; fakes otherwise.
class X11NoticesPlatform : public NoticesTestPlatform
{
public:
    X11NoticesPlatform()
    {
        m_displays = std::make_unique<QScreenDisplaySystem>();
        m_windowEffects = std::make_unique<X11WindowEffects>();
        m_escapeMonitor = std::make_unique<XInputEscapeMonitor>();
    }
};

// The frame of the mapped top-level window with this name, as the X server reports it.
std::optional<QRect> mappedFrame(const QString &name)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(5000))
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral("(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    for (const QString &l : QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!l.contains(QLatin1Char('"') + name + QLatin1Char('"')))
            continue;
        const auto m = line.match(l);
        if (m.hasMatch())
            return QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    return std::nullopt;
}

} // namespace

TEST(NoticesOnX11, ADueFloatingReminderShowsTopRightAndEscapeDismissesIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    X11NoticesPlatform platform;
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    HealthReminderScheduler &engine = controller.healthReminders();
    HealthReminder reminder = customReminder(QStringLiteral("Stretch your back"));
    QList<HealthReminder> all = engine.state().reminders;
    all.append(reminder);
    engine.update(all);

    ASSERT_TRUE(controller.presentDueReminder(*engine.state().reminder(reminder.id)));
    ReminderNoticePanel *panel = controller.desktopReminderPresenter().panel();
    ASSERT_NE(panel, nullptr);
    std::optional<QRect> frame;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = mappedFrame(reminder.displayTitle())).has_value(); }, 15000));
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect visible = screen->availableGeometry();
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->right() + 1, visible.right() + 1 - 12);
    EXPECT_EQ(frame->top(), visible.top() + 12);

    // Escape typed with the keyboard anywhere dismisses the notice.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is needed to type Escape";
    ASSERT_TRUE(controller.desktopReminderPresenter().hasGlobalEscapeMonitor());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.desktopReminderQueue.isEmpty(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mappedFrame(reminder.displayTitle()).has_value(); }, 15000));
    controller.applicationWillTerminate();
}

// A panel along the top right (as a tray host is) keeps the notice below
// it, also without a window manager to report a work area: one that
// reserves its strip, and a dock that reserves nothing and widens after
// the program started (trayer by default, as icons embed).
TEST(NoticesOnX11, TheFloatingNoticeKeepsClearOfAPanel)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    const int width = DisplayWidth(dpy, DefaultScreen(dpy));
    for (const bool reserves : {true, false}) {
        SCOPED_TRACE(reserves ? "a panel that reserves its strip" : "a dock that reserves nothing");
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const QRect strip(width - 400, 0, 400, reserves ? 40 : 32);
        // The dock starts narrow, as an empty tray host does.
        const QRect start = reserves ? strip : QRect(width - 2, 0, 2, strip.height());
        const Window panel = XCreateWindow(dpy, DefaultRootWindow(dpy), start.x(), start.y(), unsigned(start.width()),
                                           unsigned(start.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect, &attributes);
        if (reserves) {
            // left, right, top, bottom, then the start and end of each strip.
            const long partial[12] = {0, 0, strip.height(), 0, 0, 0, 0, 0, strip.left(), strip.right(), 0, 0};
            XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(partial), 12);
        } else {
            const Atom dock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
            XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&dock), 1);
        }
        XMapWindow(dpy, panel);
        XSync(dpy, False);

        UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
        X11NoticesPlatform platform;
        Nimbrella controller(platform, {});
        controller.terminateProcess = [] {};
        if (!reserves) {
            XMoveResizeWindow(dpy, panel, strip.x(), strip.y(), unsigned(strip.width()), unsigned(strip.height()));
            XSync(dpy, False);
            ASSERT_TRUE(QTest::qWaitFor([&] { return platform.displays().displays().value(0).visibleFrame.top() > strip.bottom(); }, 10000))
                << "the widened dock is not seen";
        }
        HealthReminderScheduler &engine = controller.healthReminders();
        HealthReminder reminder = customReminder(QStringLiteral("Look into the distance"));
        QList<HealthReminder> all = engine.state().reminders;
        all.append(reminder);
        engine.update(all);
        ASSERT_TRUE(controller.presentDueReminder(*engine.state().reminder(reminder.id)));
        std::optional<QRect> frame;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = mappedFrame(reminder.displayTitle())).has_value(); }, 15000));
        EXPECT_FALSE(frame->intersects(strip)) << frame->y();
        EXPECT_EQ(frame->top(), strip.bottom() + 1 + 12);
        controller.applicationWillTerminate();
        XDestroyWindow(dpy, panel);
        XSync(dpy, False);
        QTest::qWait(100);
    }
    XCloseDisplay(dpy);
}

namespace {

// The window manager's frame of one of our windows: the child of the root
// that holds it (the window itself without a window manager).
Window topLevelOf(Display *dpy, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || !parent)
            return window;
        window = parent;
    }
}

// Position of a window among the root's children, bottom to top.
int stackingIndex(Display *dpy, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int index = -1;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count);
    const Window frame = topLevelOf(dpy, window);
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == frame)
            index = int(i);
    if (children)
        XFree(children);
    return index;
}

} // namespace

// The attention card over its dimmed backdrop, under a window manager and
// without a compositor: a click beside the card leaves it on top, its cut
// holds every control, the backdrop shows the screen dimmed rather than
// black, and opening the snooze list leaves the card whole.
TEST(NoticesOnX11, TheAttentionCardStaysAboveItsBackdropAndWholeWithoutACompositor)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is needed to click";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    X11NoticesPlatform platform;
    if (platform.windowEffects()->isCompositing())
        GTEST_SKIP() << "runs without a compositor";
    // Something on screen for the dimmed picture to show: a white window on
    // the left third, the black root elsewhere.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget behind(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QPalette white = behind.palette();
    white.setColor(QPalette::Window, Qt::white);
    behind.setPalette(white);
    behind.setAutoFillBackground(true);
    behind.setGeometry(screen.x(), screen.y(), screen.width() / 3, screen.height());
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind, 15000));
    QTest::qWait(300);
    Nimbrella controller(platform, {});
    controller.terminateProcess = [] {};
    HealthReminderScheduler &engine = controller.healthReminders();
    HealthReminder reminder = customReminder(QStringLiteral("Stand up and walk"));
    reminder.setDeliveryOverride(NimboReminderDelivery::screenOverlay);
    QList<HealthReminder> all = engine.state().reminders;
    all.append(reminder);
    engine.update(all);
    ASSERT_TRUE(controller.presentDueReminder(*engine.state().reminder(reminder.id)));
    NimboReminderPresenter &presenter = controller.desktopReminderPresenter();
    ASSERT_TRUE(presenter.attentionPanel() && presenter.backdrop() && presenter.attentionHost());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mappedFrame(reminder.displayTitle()).has_value(); }, 15000));
    QTest::qWait(300);

    // Dim only: the screen as it was, darkened, not a black window.
    ASSERT_TRUE(presenter.backdropView());
    EXPECT_FALSE(presenter.backdropView()->snapshot().isNull());
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const int dimmedWhite = qGray(shown.pixel(screen.width() / 6, 40));
    const int dimmedBlack = qGray(shown.pixel(screen.width() - 40, 40));
    EXPECT_GT(dimmedWhite, 30) << "the backdrop hides the screen";
    EXPECT_LT(dimmedWhite, 230) << "the backdrop does not dim";
    EXPECT_GT(dimmedWhite, dimmedBlack + 20) << "the window beneath does not show through";

    // Every control lies inside the window's cut.
    auto wholeInside = [&](const char *when) {
        ReminderNoticePanel *panel = presenter.attentionPanel();
        CenteredReminderCard *card = presenter.attentionHost();
        ASSERT_TRUE(panel && card) << when;
        QTest::qWaitFor([panel] { return !panel->mask().isEmpty(); }, 3000);
        const QRegion cut = panel->mask();
        ASSERT_FALSE(cut.isEmpty()) << when;
        QList<QWidget *> controls{card->confirmButton(), card->snoozeControl(), card->closeButton()};
        for (QWidget *control : controls) {
            ASSERT_TRUE(control) << when;
            const QRect frame(control->mapTo(panel, QPoint()), control->size());
            EXPECT_EQ(cut.intersected(frame), QRegion(frame)) << when << " " << control->metaObject()->className();
        }
    };
    wholeInside("shown");

    // A click on the dimmed area beside the card.
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(screen.x() + 30),
                                                  QString::number(screen.y() + screen.height() / 2)});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(500);
    const Window card = Window(presenter.attentionPanel()->winId());
    const Window backdrop = Window(presenter.backdrop()->winId());
    EXPECT_GT(stackingIndex(dpy, card), stackingIndex(dpy, backdrop));
    EXPECT_TRUE(presenter.attentionPanel()->isVisible());

    // The snooze list opens: the card keeps its size and its close button.
    const QSize before = presenter.attentionPanel()->size();
    auto *chevron = presenter.attentionHost()->snoozeControl()->actionsMenu();
    ASSERT_TRUE(chevron);
    QMetaObject::invokeMethod(chevron, &DesktopReminderActionsMenu::showActions, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 15000));
    QTest::qWait(300);
    EXPECT_EQ(presenter.attentionPanel()->size(), before);
    wholeInside("snooze list open");
    QApplication::activePopupWidget()->close();
    XCloseDisplay(dpy);
    controller.applicationWillTerminate();
}

// Without a compositor the floating stack is cut to its cards: a card that
// arrives later is inside the new cut, whole with its buttons, as are the
// cards before it. The cut was measured through the old one, so a second
// card stayed invisible and later ones were cut in two.
TEST(NoticesOnX11, WithoutACompositorTheFloatingStackTakesTheShapeOfEachNewCard)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    UserDefaults::standard().removePersistentDomain(UserDefaults::standard().domainName());
    X11NoticesPlatform platform;
    if (platform.windowEffects()->isCompositing())
        GTEST_SKIP() << "runs without a compositor";
    std::optional<Nimbrella> running;
    running.emplace(platform, QStringList{});
    Nimbrella &controller = *running;
    controller.terminateProcess = [] {};
    HealthReminderScheduler &engine = controller.healthReminders();
    QList<HealthReminder> added;
    for (const QString &title : {QStringLiteral("Drink some water"), QStringLiteral("Rest your eyes"),
                                 QStringLiteral("Stand up and walk")}) {
        HealthReminder reminder = customReminder(title);
        added.append(reminder);
        QList<HealthReminder> all = engine.state().reminders;
        all.append(reminder);
        engine.update(all);
        ASSERT_TRUE(controller.presentDueReminder(*engine.state().reminder(reminder.id)));
        ReminderNoticePanel *panel = controller.desktopReminderPresenter().panel();
        ASSERT_NE(panel, nullptr);
        // What lies outside the cut, for the cards shown so far.
        const auto outside = [&] {
            QStringList cut;
            const QRegion shape = panel->mask();
            const QList<ReminderNoticeView *> cards = panel->findChildren<ReminderNoticeView *>();
            if (cards.size() != added.size())
                cut << QStringLiteral("%1 cards of %2").arg(cards.size()).arg(added.size());
            for (ReminderNoticeView *card : cards) {
                if (!card->isVisible())
                    continue;
                const QRect frame(card->mapTo(panel, QPoint()), card->size());
                if (!shape.contains(frame.center()))
                    cut << QStringLiteral("the middle of a card at %1,%2").arg(frame.x()).arg(frame.y());
                for (QAbstractButton *button : card->findChildren<QAbstractButton *>()) {
                    if (!button->isVisible())
                        continue;
                    const QRect box(button->mapTo(panel, QPoint()), button->size());
                    if (shape.intersected(box) != QRegion(box))
                        cut << QStringLiteral("\"%1\" at %2,%3").arg(button->text(), QString::number(box.x()),
                                                                   QString::number(box.y()));
                }
            }
            return cut;
        };
        QStringList cut;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->mask().isEmpty() && (cut = outside()).isEmpty(); }, 5000))
            << added.size() << " cards: outside the cut: " << cut.join(QStringLiteral(", ")).toStdString();
        // The cut is what the stack paints now, not a part of it.
        EXPECT_EQ(panel->mask(), ReminderNoticePanel::paintedRegion(panel)) << added.size() << " cards";
    }
    controller.applicationWillTerminate();
    // The closed panel goes while the window effects it asks are still there.
    running.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Return typed on the keyboard on a reminder card, by both kinds of card: the
// button that has the focus answers, the default answer ("Got It") only when
// no button has it; the focus can be seen on every button.
TEST(NoticesOnX11, ReturnPressesTheFocusedCardButton)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is needed to type";
    using Response = NimboReminderResponse;
    NoticesTestPlatform platform;
    NoticeCardContext context;
    context.now = [&platform] { return platform.now(); };
    QList<Response> answers;
    const auto respond = [&](const Response &r) { answers.append(r); };

    CenteredReminderCard::Fields centred;
    centred.reminder = customReminder(QStringLiteral("Stand up"));
    centred.snoozeMinutes = 12;
    centred.respond = respond;
    ReminderNoticeView::Fields floating;
    floating.title = QStringLiteral("Stand up");
    floating.confirmTitle = QStringLiteral("Got It");
    floating.reminder = customReminder(QStringLiteral("Stand up"));
    floating.snoozeMinutes = 12;
    floating.isFirst = true;
    floating.respond = respond;

    struct Card
    {
        const char *kind;
        std::unique_ptr<QWidget> window;
        QAbstractButton *snooze, *more, *close, *confirm;
    };
    std::vector<Card> cards;
    {
        auto card = std::make_unique<CenteredReminderCard>(centred, context);
        Card c{"centred", nullptr, card->snoozeControl()->snoozeButton(), card->snoozeControl()->actionsMenu(),
               card->closeButton(), card->confirmButton()};
        c.window = std::move(card);
        cards.push_back(std::move(c));
    }
    {
        auto card = std::make_unique<ReminderNoticeView>(floating, context);
        Card c{"floating", nullptr, card->snoozeControl()->snoozeButton(), card->snoozeControl()->actionsMenu(),
               card->closeButton(), card->confirmButton()};
        c.window = std::move(card);
        cards.push_back(std::move(c));
    }

    for (Card &card : cards) {
        card.window->show();
        card.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.window.get(), 15000)) << card.kind;
        const struct
        {
            const char *focused;
            bool moved;
            QAbstractButton *button;
            std::optional<Response> answer;
        } cases[] = {
            {"the button focused as the card showed", false, card.confirm, Response::confirm()},
            {"nothing", true, nullptr, Response::confirm()},
            {"snooze", true, card.snooze, Response::snooze(12)},
            {"close", true, card.close, Response::dismiss()},
            {"confirm", true, card.confirm, Response::confirm()},
            {"more actions", true, card.more, std::nullopt},
        };
        for (const auto &c : cases) {
            answers.clear();
            if (!c.moved)
                EXPECT_EQ(QApplication::focusWidget(), c.button) << card.kind;
            else if (c.button)
                c.button->setFocus(Qt::TabFocusReason);
            else if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            QCoreApplication::processEvents();
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            if (c.answer) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000)) << card.kind << ": " << c.focused;
                EXPECT_EQ(answers, QList<Response>{*c.answer}) << card.kind << ": Return on " << c.focused;
            } else {
                // The further answers open as a menu, and nothing is answered yet.
                EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
                    << card.kind << ": Return on " << c.focused;
                EXPECT_TRUE(answers.isEmpty()) << card.kind << ": Return on " << c.focused;
                if (QApplication::activePopupWidget())
                    QApplication::activePopupWidget()->close();
            }
            QTest::qWait(100);
        }
        // Each button shows that it has the focus.
        for (QAbstractButton *button : {card.snooze, card.more, card.close, card.confirm}) {
            QAbstractButton *other = button == card.confirm ? card.snooze : card.confirm;
            other->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const QImage without = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            EXPECT_NE(button->grab().toImage(), without) << card.kind << ": " << button->metaObject()->className()
                                                          << " looks the same with the focus";
        }
        card.window->hide();
    }
}
