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

// The permission GNOME asks for the first time a program holds its bindings
// back, as given by a user who answered Allow then.
bool allowInhibitingShortcuts()
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                          QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                                                          QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                          QStringLiteral("SetPermission"));
    message.setArguments({QStringLiteral("gnome"), true, QStringLiteral("shortcuts-inhibitor"), kApp, QStringList{QStringLiteral("GRANTED")}});
    return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
}

// The cover GNOME shows on `screen`.
std::optional<ShellWindow> coverOn(const QList<ShellWindow> &windows, const QScreen *screen)
{
    for (const ShellWindow &window : windows)
        if (window.size == screen->geometry().size())
            return window;
    return std::nullopt;
}

// The share of points on `area` of `shot` darker than the top bar and the
// desktop's background GNOME shows without a cover.
double darkShare(const QImage &shot, const QRect &area)
{
    int dark = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8) {
            ++all;
            dark += qGray(shot.pixel(x, y)) < 40 ? 1 : 0;
        }
    return all ? double(dark) / all : 0;
}

} // namespace

TEST(KeyboardHeldInGnome, TheCoverWithTheKeyboardHoldsGnomesBindingsBackOnEitherDisplay)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || WaylandTest::compositor() != QLatin1String("gnome-session"))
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
        // A click on that display's cover gives it the keyboard where GNOME
        // gave it to the other; the covers may come on screen late.
        const QScreen *target = screens.at(keyboardOn);
        const auto hasKeyboard = [&](const QList<ShellWindow> &windows) {
            const std::optional<ShellWindow> cover = coverOn(windows, target);
            return cover && cover->focused;
        };
        // GNOME's own overview at its start may open only now on a loaded
        // machine, taking the keyboard: closed again and the cover given it
        // back.
        bool ready = false;
        for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
            ASSERT_TRUE(shell.closeOverview()) << "GNOME's overview stays open";
            ASSERT_TRUE(waitUntil([&] {
                if (hasKeyboard(shell.windows(kApp)))
                    return true;
                input.click(target->geometry().topLeft() + QPoint(100, 100));
                return waitUntil([&] { return hasKeyboard(shell.windows(kApp)); }, 1000);
            })) << "the cover never had the keyboard: the check would prove nothing";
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
        const QImage shot = shell.screenshot(QDir(shots.path()).filePath(QStringLiteral("rest-%1.png").arg(keyboardOn)));
        ASSERT_FALSE(shot.isNull()) << "GNOME gave the test no screenshot";
        for (const QScreen *screen : screens)
            EXPECT_GT(darkShare(shot, screen->geometry()), 0.9) << "a display shows more than the cover: " << screen->name().toStdString();
    }
}
