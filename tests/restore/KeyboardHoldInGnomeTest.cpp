// The real program inside a whole GNOME session with two displays of
// different sizes (tests/support/run-on-wayland.sh --gnome-session
// --entry-for nimbrella): during a PIN-protected rest the cover GNOME gives
// the keyboard, whichever display it is on, holds GNOME's own bindings back,
// so Super+Page Down switches no workspace beneath the first display's cover.
// Skipped elsewhere.
#include "RestoreControlsProcess.h"
#include "support/MutterRemoteInput.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>

#include <gtest/gtest.h>

using namespace RestoreControlsProcess;

namespace {

struct ShellWindow
{
    QString app;
    QSize size;
    bool focused = false;
    bool hidden = false;
};

// What GNOME Shell tells of the windows it shows (org.gnome.Shell.Introspect)
// and what it shows (org.gnome.Shell.Screenshot). It tells only the desktop's
// portal back-ends and its screenshot tool: the test takes the names of the
// GTK back-end, which GNOME's own back-end stands before for the program,
// and of the screenshot tool, on a connection of its own.
class GnomeShell
{
public:
    GnomeShell()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("gnome-shell-") + QUuid::createUuid().toString(QUuid::Id128)))
    {
        QDBusConnectionInterface *names = m_bus.interface();
        m_ready = names
            && names->registerService(QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"),
                                      QDBusConnectionInterface::DontQueueService)
                   .value()
                == QDBusConnectionInterface::ServiceRegistered
            && names->registerService(QStringLiteral("org.gnome.Screenshot"), QDBusConnectionInterface::DontQueueService).value()
                == QDBusConnectionInterface::ServiceRegistered;
    }
    ~GnomeShell()
    {
        const QString name = m_bus.name();
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    GnomeShell(const GnomeShell &) = delete;
    GnomeShell &operator=(const GnomeShell &) = delete;

    bool isReady() const { return m_ready; }

    // GNOME opens its overview once it has started, which may come after the
    // session is up: closed, and seen closed for a while.
    bool closeOverview()
    {
        return waitUntil([&] {
            if (!isOverviewShown())
                return waitUntil([&] { return isOverviewShown(); }, 1000) == false;
            QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
            set.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"), QVariant::fromValue(QDBusVariant(false))});
            m_bus.call(set);
            return false;
        });
    }
    bool isOverviewShown()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")});
        const QDBusMessage reply = m_bus.call(get);
        return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    }

    // The windows of the application `app` (GNOME's id of its desktop entry).
    QList<ShellWindow> windows(const QString &app)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Introspect"), QStringLiteral("/org/gnome/Shell/Introspect"),
            QStringLiteral("org.gnome.Shell.Introspect"), QStringLiteral("GetWindows")));
        QList<ShellWindow> windows;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return windows;
        const QDBusArgument all = reply.arguments().constFirst().value<QDBusArgument>();
        all.beginMap();
        while (!all.atEnd()) {
            quint64 id = 0;
            QVariantMap properties;
            all.beginMapEntry();
            all >> id >> properties;
            all.endMapEntry();
            ShellWindow window{properties.value(QStringLiteral("app-id")).toString(),
                               QSize(properties.value(QStringLiteral("width")).toInt(), properties.value(QStringLiteral("height")).toInt()),
                               properties.value(QStringLiteral("has-focus")).toBool(),
                               properties.value(QStringLiteral("is-hidden")).toBool()};
            if (window.app == app)
                windows.append(window);
        }
        all.endMap();
        return windows;
    }

    // The whole layout as GNOME shows it, or null.
    QImage screenshot(const QString &path)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell.Screenshot"),
                                                              QStringLiteral("/org/gnome/Shell/Screenshot"),
                                                              QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
        message.setArguments({false, false, path});
        const QDBusMessage reply = m_bus.call(message);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() || !reply.arguments().constFirst().toBool())
            return {};
        return QImage(path);
    }

private:
    QDBusConnection m_bus;
    bool m_ready = false;
};

const QString kApp = QStringLiteral("local.prototype.nimbrella.desktop");

// GNOME keeps the user's answer in the desktop's permission store, table
// "gnome", under "shortcuts-inhibitor", by the program's desktop entry.
QDBusMessage askThePermissionStore(const QString &method, QVariantList arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                          QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                                                          QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

// The permission GNOME asks for the first time a program holds its bindings
// back, as given by a user who answered Allow then.
bool allowInhibitingShortcuts()
{
    return askThePermissionStore(QStringLiteral("SetPermission"), {QStringLiteral("gnome"), true, QStringLiteral("shortcuts-inhibitor"), kApp,
                                                                   QStringList{QStringLiteral("GRANTED")}})
               .type()
        == QDBusMessage::ReplyMessage;
}

// What a user's first answer stored, if any.
QStringList storedAnswer()
{
    const QDBusMessage reply =
        askThePermissionStore(QStringLiteral("GetPermission"), {QStringLiteral("gnome"), QStringLiteral("shortcuts-inhibitor"), kApp});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().constFirst().toStringList()
                                                                                       : QStringList();
}

// As on a desktop where the program never held GNOME's bindings back.
void forgetTheAnswer()
{
    askThePermissionStore(QStringLiteral("DeletePermission"), {QStringLiteral("gnome"), QStringLiteral("shortcuts-inhibitor"), kApp});
}

// The cover GNOME shows on `screen`.
std::optional<ShellWindow> coverOn(const QList<ShellWindow> &windows, const QScreen *screen)
{
    for (const ShellWindow &window : windows)
        if (window.size == screen->geometry().size())
            return window;
    return std::nullopt;
}

// The share of points on `area` of `shot` that `counts`.
template<typename Counts>
double shareOf(const QImage &shot, const QRect &area, Counts counts)
{
    int counted = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8) {
            ++all;
            counted += counts(shot.pixel(x, y)) ? 1 : 0;
        }
    return all ? double(counted) / all : 0;
}

// The share of points darker than the top bar and the desktop's background
// GNOME shows without a cover.
double darkShare(const QImage &shot, const QRect &area)
{
    return shareOf(shot, area, [](QRgb point) { return qGray(point) < 40; });
}

// The covers GNOME shows, as a failure tells them.
QString describe(const QList<ShellWindow> &windows)
{
    QStringList all;
    for (const ShellWindow &window : windows)
        all.append(QStringLiteral("%1x%2%3%4").arg(window.size.width()).arg(window.size.height())
                       .arg(window.focused ? QStringLiteral(" focused") : QString(), window.hidden ? QStringLiteral(" hidden") : QString()));
    return all.join(QStringLiteral(", "));
}

// The share of points that GNOME dims behind a dialog of its own: its
// screenshot keeps them translucent.
double dimmedShare(const QImage &shot, const QRect &area)
{
    return shareOf(shot, area, [](QRgb point) { return qAlpha(point) < 250; });
}

bool showsADialog(const QImage &shot)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QScreen *screen) { return dimmedShare(shot, screen->geometry()) > 0.5; });
}

// Whether every display's cover shows the note that GNOME's shortcuts act at
// this rest: white text across the top of the display (below GNOME's top bar
// and its clock), where a cover of the test's style shows nothing light; also
// where GNOME's overview shows the covers smaller.
bool showsRefusalNote(const QImage &shot)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return !shot.isNull() && std::all_of(screens.cbegin(), screens.cend(), [&](const QScreen *screen) {
        const QRect geometry = screen->geometry();
        const QRect top = QRect(geometry.center().x() - 320, geometry.top() + 30, 640, 230) & shot.rect();
        int light = 0;
        for (int y = top.top(); y <= top.bottom(); ++y)
            for (int x = top.left(); x <= top.right(); ++x)
                light += qGray(shot.pixel(x, y)) > 200;
        return light > top.width() * top.height() / 250;
    });
}

// The program started, with the pointer on the first display, and a
// PIN-protected rest with keyboard protection over both displays.
void startProtectedRest(AutomationProcess &app, GnomeShell &shell, MutterRemoteInput &input)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    preparePIN(app, QStringLiteral("2468"));
    app.prepareSettings = [pin = app.prepareSettings](UserDefaults &settings) {
        pin(settings);
        settings.setValue(QStringLiteral("onboardingPresented"), true);
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
    };
    ASSERT_TRUE(shell.closeOverview()) << "GNOME's overview stays open";
    RestoreControlsProcess::start(app, QStringLiteral("wayland"), true);
    input.moveTo(screens.at(0)->geometry().center());
    ASSERT_TRUE(RestoreControlsProcess::startRest(app, 2));
    ASSERT_TRUE(waitUntil([&] {
        const QList<ShellWindow> windows = shell.windows(kApp);
        return coverOn(windows, screens.at(0)) && coverOn(windows, screens.at(1));
    })) << "GNOME never showed a cover on each display";
}

// Gives the cover on `target` the keyboard, presses Super+Page Down and
// expects GNOME to have switched no workspace beneath the covers.
void expectBindingsHeldWithTheKeyboardOn(GnomeShell &shell, MutterRemoteInput &input, const QScreen *target, const QString &shotPath)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const auto hasKeyboard = [&](const QList<ShellWindow> &windows) {
        const std::optional<ShellWindow> cover = coverOn(windows, target);
        return cover && cover->focused;
    };
    // A click on that display's cover gives it the keyboard where GNOME
    // gave it to the other; the covers may come on screen late. GNOME's own
    // overview at its start may open only now on a loaded machine, taking
    // the keyboard: closed again and the cover given it back.
    bool ready = false;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        ASSERT_TRUE(shell.closeOverview()) << "GNOME's overview stays open";
        ASSERT_TRUE(waitUntil([&] {
            if (hasKeyboard(shell.windows(kApp)))
                return true;
            // From a known place: a move to the other display may have
            // ended short.
            input.returnTo(screens.at(0)->geometry().bottomLeft(), 2);
            input.click(target->geometry().topLeft() + QPoint(100, 100));
            return waitUntil([&] { return hasKeyboard(shell.windows(kApp)); }, 1000);
        })) << "the cover never had the keyboard: the check would prove nothing; GNOME shows "
            << describe(shell.windows(kApp)).toStdString();
        // Time for GNOME to grant the hold.
        settle(1500);
        ready = !shell.isOverviewShown() && hasKeyboard(shell.windows(kApp));
    }
    ASSERT_TRUE(ready) << "GNOME's overview kept opening over the covers";
    input.press(KEY_LEFTMETA, KEY_PAGEDOWN);
    settle(1500);
    const QList<ShellWindow> after = shell.windows(kApp);
    const std::optional<ShellWindow> first = coverOn(after, screens.at(0));
    ASSERT_TRUE(first) << "the first display's cover is gone";
    EXPECT_FALSE(first->hidden) << "GNOME switched the first display to another workspace";
    EXPECT_TRUE(std::any_of(after.cbegin(), after.cend(), [](const ShellWindow &cover) { return cover.focused; }))
        << "no cover has the keyboard";
    const QImage shot = shell.screenshot(shotPath);
    ASSERT_FALSE(shot.isNull()) << "GNOME gave the test no screenshot";
    for (const QScreen *screen : screens)
        EXPECT_GT(darkShare(shot, screen->geometry()), 0.9) << "a display shows more than the cover: " << screen->name().toStdString();
}

bool inGnomeSession()
{
    return QGuiApplication::platformName() == QLatin1String("wayland") && WaylandTest::compositor() == QLatin1String("gnome-session");
}

} // namespace

TEST(KeyboardHeldInGnome, TheCoverWithTheKeyboardHoldsGnomesBindingsBackOnEitherDisplay)
{
    if (!inGnomeSession())
        GTEST_SKIP() << "needs a GNOME session (tests/support/run-on-wayland.sh --gnome-session)";
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_NE(screens.at(0)->geometry().size(), screens.at(1)->geometry().size()) << "the covers would look alike to GNOME";
    MutterRemoteInput input;
    ASSERT_TRUE(input.isReady()) << "GNOME's remote desktop lends the test no pointer and keyboard";
    GnomeShell shell;
    ASSERT_TRUE(shell.isReady()) << "the test cannot ask GNOME Shell what it shows";
    ASSERT_TRUE(allowInhibitingShortcuts());
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());

    // The pointer, and so the restore button, on the first display. GNOME
    // gives the keyboard to the second display's cover as a rest starts; a
    // click gives it to the first's.
    for (const int keyboardOn : {1, 0}) {
        SCOPED_TRACE(keyboardOn == 1 ? "keyboard on the second display's cover" : "keyboard on the first display's cover");
        AutomationProcess app;
        startProtectedRest(app, shell, input);
        if (HasFatalFailure())
            return;
        expectBindingsHeldWithTheKeyboardOn(shell, input, screens.at(keyboardOn),
                                            QDir(shots.path()).filePath(QStringLiteral("rest-%1.png").arg(keyboardOn)));
        if (HasFatalFailure())
            return;
    }
}

// The first protected rest where GNOME has no answer stored: one question for
// both covers, answered by keys; after Allow the bindings are held on
// whichever cover has the keyboard, after Deny nothing more is asked.
TEST(KeyboardHeldInGnome, GnomeAsksOnceForAllCoversAtTheFirstProtectedRest)
{
    if (!inGnomeSession())
        GTEST_SKIP() << "needs a GNOME session (tests/support/run-on-wayland.sh --gnome-session)";
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    MutterRemoteInput input;
    ASSERT_TRUE(input.isReady()) << "GNOME's remote desktop lends the test no pointer and keyboard";
    GnomeShell shell;
    ASSERT_TRUE(shell.isReady()) << "the test cannot ask GNOME Shell what it shows";
    const QString shotDir = qEnvironmentVariable("NIMBRELLA_TEST_SHOT_DIR");
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    const auto shotPath = [&](const QString &name) { return QDir(shotDir.isEmpty() ? shots.path() : shotDir).filePath(name); };

    struct Answer
    {
        const char *name;
        uint32_t key;
        const char *stored;
    };
    // Return is the dialog's default button (Allow), Escape its Deny.
    for (const Answer &answer : {Answer{"Deny", KEY_ESC, "DENIED"}, Answer{"Allow", KEY_ENTER, "GRANTED"}}) {
        SCOPED_TRACE(answer.name);
        forgetTheAnswer();
        ASSERT_TRUE(storedAnswer().isEmpty()) << "GNOME still keeps an answer";
        AutomationProcess app;
        startProtectedRest(app, shell, input);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return showsADialog(shell.screenshot(shotPath(QStringLiteral("asked.png")))); }))
            << "GNOME never asked whether the program may hold its bindings";
        // Every request made so far has reached GNOME.
        settle(2000);
        input.press(answer.key);
        ASSERT_TRUE(waitUntil([&] { return storedAnswer() == QStringList{QString::fromLatin1(answer.stored)}; }))
            << "GNOME stored no answer";
        // A question for a second cover stays up after the first answer.
        settle(2000);
        const QString answered = shotPath(QStringLiteral("answered-%1.png").arg(QString::fromLatin1(answer.name)));
        const QImage shot = shell.screenshot(answered);
        ASSERT_FALSE(shot.isNull()) << "GNOME gave the test no screenshot";
        EXPECT_FALSE(showsADialog(shot)) << "GNOME asked once more after the answer: " << answered.toStdString();
        if (answer.key == KEY_ESC)
            EXPECT_TRUE(waitUntil([&] { return showsRefusalNote(shell.screenshot(answered)); }))
                << "the covers never told that GNOME's shortcuts act at this rest: " << answered.toStdString();
        if (answer.key == KEY_ENTER) {
            for (const int keyboardOn : {1, 0}) {
                SCOPED_TRACE(keyboardOn == 1 ? "keyboard on the second display's cover" : "keyboard on the first display's cover");
                expectBindingsHeldWithTheKeyboardOn(shell, input, screens.at(keyboardOn),
                                                    shotPath(QStringLiteral("held-%1.png").arg(keyboardOn)));
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A protected rest after the user answered Deny at an earlier one: GNOME asks
// nothing and holds nothing back, and every cover tells so from the start.
TEST(KeyboardHeldInGnome, EachCoverTellsOfAnEarlierDenyFromTheStart)
{
    if (!inGnomeSession())
        GTEST_SKIP() << "needs a GNOME session (tests/support/run-on-wayland.sh --gnome-session)";
    MutterRemoteInput input;
    ASSERT_TRUE(input.isReady()) << "GNOME's remote desktop lends the test no pointer and keyboard";
    GnomeShell shell;
    ASSERT_TRUE(shell.isReady()) << "the test cannot ask GNOME Shell what it shows";
    const QString shotDir = qEnvironmentVariable("NIMBRELLA_TEST_SHOT_DIR");
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    const QString path = QDir(shotDir.isEmpty() ? shots.path() : shotDir).filePath(QStringLiteral("denied-before.png"));
    ASSERT_EQ(askThePermissionStore(QStringLiteral("SetPermission"), {QStringLiteral("gnome"), true, QStringLiteral("shortcuts-inhibitor"),
                                                                      kApp, QStringList{QStringLiteral("DENIED")}})
                  .type(),
              QDBusMessage::ReplyMessage);
    AutomationProcess app;
    startProtectedRest(app, shell, input);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitUntil([&] { return showsRefusalNote(shell.screenshot(path)); }))
        << "the covers never told that GNOME's shortcuts act at this rest: " << path.toStdString();
    EXPECT_FALSE(showsADialog(shell.screenshot(path))) << path.toStdString();
    forgetTheAnswer();
}
