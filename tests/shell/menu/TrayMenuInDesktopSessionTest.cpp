// The real program's tray menu as the desktops' own tray hosts read it over
// D-Bus, inside whole GNOME Shell and Plasma sessions
// (tests/support/run-on-wayland.sh --gnome-session, --plasma-session); on
// GNOME also opened by one click on the icon in the top bar. Skipped elsewhere.
#include "main/rest/NimboRestScene.h"
#include "support/AutomationProcess.h"
#include "support/KWinWindows.h"
#include "support/MutterRemoteInput.h"
#include "support/WaitUntil.h"
#include "support/WaylandVirtualInput.h"
#include "support/WaylandTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <utility>

namespace {

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

struct MenuEntry
{
    int id = 0;
    QString label;
    bool enabled = true;
    bool visible = true;
    bool separator = false;
    bool submenu = false;
    QString iconName;
    QByteArray iconData;
    QList<MenuEntry> children;
};

MenuEntry readEntry(const QDBusArgument &argument)
{
    MenuEntry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readEntry(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    // Qt writes a mnemonic's ampersand as dbusmenu's underscore.
    entry.label = properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
    entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
    entry.separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    entry.submenu = properties.value(QStringLiteral("children-display")).toString() == QLatin1String("submenu");
    entry.iconName = properties.value(QStringLiteral("icon-name")).toString();
    entry.iconData = properties.value(QStringLiteral("icon-data")).toByteArray();
    return entry;
}

std::optional<MenuEntry> find(const MenuEntry &menu, const QString &label)
{
    for (const MenuEntry &child : menu.children)
        if (child.label == label)
            return child;
    return std::nullopt;
}

QStringList labels(const MenuEntry &menu)
{
    QStringList shown;
    for (const MenuEntry &child : menu.children)
        if (child.visible && !child.separator)
            shown << child.label;
    return shown;
}

// The status notifier item of one process, as tray hosts find it.
class TrayItem
{
public:
    explicit TrayItem(qint64 pid) : m_pid(pid) {}

    // Qt's tray icon registers with the host under the unique name of a bus
    // connection of its own.
    bool found()
    {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        for (const QString &name : bus->registeredServiceNames().value()) {
            if (!name.startsWith(QLatin1Char(':')) || bus->servicePid(name).value() != m_pid)
                continue;
            m_service = name;
            if (!menuPath().isEmpty())
                return true;
        }
        m_service.clear();
        return false;
    }
    QString service() const { return m_service; }
    QString menuPath() const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(m_service, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant()).path();
    }
    // What a host does before it shows a menu, then reads it.
    MenuEntry open(int id) const
    {
        menuCall(QStringLiteral("AboutToShow"), {id});
        // The program refreshes the menu as it opens; the copy follows after.
        settle(300);
        const QDBusMessage reply = menuCall(QStringLiteral("GetLayout"), {id, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return {};
        return readEntry(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
    }
    // A click on an item of the host's menu.
    bool click(int id) const
    {
        return menuCall(QStringLiteral("Event"), {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                                                  uint(QDateTime::currentSecsSinceEpoch())})
                   .type()
            == QDBusMessage::ReplyMessage;
    }

private:
    QDBusMessage menuCall(const QString &method, const QVariantList &arguments) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, menuPath(), kMenuInterface, method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }

    qint64 m_pid;
    QString m_service;
};

// Every row's id, each menu opened as a host opens it before reading it.
QList<int> openEverywhere(const TrayItem &item, int id)
{
    QList<int> ids;
    for (const MenuEntry &child : item.open(id).children) {
        ids << child.id;
        if (child.submenu)
            ids << openEverywhere(item, child.id);
    }
    return ids;
}

// The layout changes the program's menu announces: at each one a host reads
// the menu anew and redraws it if it shows.
class LayoutChanges : public QObject
{
    Q_OBJECT
public:
    bool listen(const TrayItem &item)
    {
        return QDBusConnection::sessionBus().connect(item.service(), item.menuPath(), kMenuInterface, QStringLiteral("LayoutUpdated"),
                                                     this, SLOT(changed(uint, int)));
    }
    int count = 0;

private slots:
    void changed(uint, int) { ++count; }
};

class TrayMenuInDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString desktop = WaylandTest::compositor();
        if (desktop != QLatin1String("gnome-session") && desktop != QLatin1String("plasma-session"))
            GTEST_SKIP() << "needs a GNOME Shell or Plasma session";
    }

    void startProgram(const std::function<void(UserDefaults &)> &prepare = {})
    {
        app.prepareSettings = [prepare](UserDefaults &settings) {
            settings.setValue(QStringLiteral("onboardingPresented"), true);
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
            if (prepare)
                prepare(settings);
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
                   {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
        item = std::make_unique<TrayItem>(app.app.processId());
        ASSERT_TRUE(waitUntil([&] { return item->found(); }, 20000)) << "the program put no item in the tray";
    }

    QString mode() { return app.result(QStringLiteral("get_status")).value(QStringLiteral("mode")).toString(); }

    AutomationProcess app;
    std::unique_ptr<TrayItem> item;
};

TEST_F(TrayMenuInDesktop, TheHostReadsTheStatusMenuAndItsChoicesReachTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString path = item->menuPath();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_NE(path, QStringLiteral("/NO_DBUSMENU")) << "the item offers the tray host no menu";

    const MenuEntry top = item->open(0);
    const QStringList shown = labels(top);
    for (const QString &label : {QStringLiteral("Short Rest"), QStringLiteral("Rest Settings"), QStringLiteral("Switch Mode"),
                                 QStringLiteral("Reminders"), QStringLiteral("Settings…"), QStringLiteral("Quit Nimbrella")})
        EXPECT_TRUE(shown.contains(label)) << label.toStdString() << " missing from " << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_LT(shown.indexOf(QStringLiteral("Short Rest")), shown.indexOf(QStringLiteral("Switch Mode")));
    EXPECT_EQ(shown.constLast(), QStringLiteral("Quit Nimbrella"));
    EXPECT_TRUE(std::none_of(top.children.cbegin(), top.children.cend(),
                             [](const MenuEntry &e) { return e.visible && !e.separator && e.label.isEmpty(); }))
        << "a row without text: " << shown.join(QStringLiteral(" | ")).toStdString();

    // A submenu, with the modes' notes as text rows a host can show.
    const std::optional<MenuEntry> modes = find(top, QStringLiteral("Switch Mode"));
    ASSERT_TRUE(modes && modes->submenu);
    const MenuEntry modeMenu = item->open(modes->id);
    const std::optional<MenuEntry> meeting = find(modeMenu, QStringLiteral("Meeting Mode"));
    ASSERT_TRUE(meeting) << labels(modeMenu).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(meeting->enabled);
    const auto notes = std::count_if(modeMenu.children.cbegin(), modeMenu.children.cend(),
                                     [](const MenuEntry &e) { return !e.enabled && e.label.contains(QStringLiteral(" · ")); });
    EXPECT_EQ(notes, 3) << labels(modeMenu).join(QStringLiteral(" | ")).toStdString();

    // Chosen in the host's menu, the program acts, and the tick follows.
    ASSERT_EQ(mode(), QStringLiteral("daily"));
    ASSERT_TRUE(item->click(meeting->id));
    ASSERT_TRUE(waitUntil([&] { return mode() == QLatin1String("meeting"); })) << "the choice did not reach the program";
    const MenuEntry after = item->open(modes->id);
    const std::optional<MenuEntry> daily = find(after, QStringLiteral("Return to Daily Mode"));
    ASSERT_TRUE(daily) << labels(after).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(item->click(daily->id));
    EXPECT_TRUE(waitUntil([&] { return mode() == QLatin1String("daily"); }));
}

// A one-time reminder whose time has come stays the next thing to remind of
// until it is answered; the Reminders submenu the host reads names it.
TEST_F(TrayMenuInDesktop, TheRemindersSubmenuNamesAnOverdueOneTimeReminder)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(3);
    app.result(QStringLiteral("create_reminder"),
               {{QStringLiteral("title"), QStringLiteral("Call the dentist")}, {QStringLiteral("at"), due.toString(Qt::ISODate)}});
    waitUntil([&] { return QDateTime::currentDateTimeUtc() > due.addSecs(2); }, 10000);
    const std::optional<MenuEntry> reminders = find(item->open(0), QStringLiteral("Reminders"));
    ASSERT_TRUE(reminders && reminders->submenu);
    const QStringList rows = labels(item->open(reminders->id));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.constFirst().startsWith(QStringLiteral("Next · Call the dentist · ")))
        << rows.join(QStringLiteral(" | ")).toStdString();
}

// A host opening the menus when nothing has changed hears of no layout
// change, and every row keeps its id. Each opening used to announce
// hundreds (every row taken away and added again), while GNOME's menu was
// still being drawn; under load it showed only some of its rows.
TEST_F(TrayMenuInDesktop, OpeningTheMenusWithNothingChangedKeepsTheirLayout)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    LayoutChanges changes;
    ASSERT_TRUE(changes.listen(*item));
    // Once the program has settled after its start.
    QList<int> ids;
    int announced = -1;
    const bool steady = waitUntil([&] {
        const int before = changes.count;
        const QList<int> now = openEverywhere(*item, 0);
        settle(500);
        announced = changes.count - before;
        return std::exchange(ids, now) == now && announced == 0;
    }, 60000);
    EXPECT_TRUE(steady) << "each opening of the menus announced " << announced << " layout changes";
    EXPECT_GT(ids.size(), 20);
}

// The items' icons as the host gets them: each by the name of a symbolic
// icon of the desktop's theme, which the host draws in its menu's colours
// (GNOME's menus are dark, Plasma's follow its light or dark theme), never
// a picture drawn in the program's own ink. Custom modes carry every icon a
// mode may have.
TEST_F(TrayMenuInDesktop, TheHostDrawsTheMenusIconsInItsOwnColours)
{
    ASSERT_NO_FATAL_FAILURE(startProgram([](UserDefaults &settings) {
        QList<NimboRestScene> scenes;
        for (const NimboRestScene::Icon icon : NimboRestScene::allIcons())
            scenes.append(NimboRestScene::make(QStringLiteral("Mode %1").arg(int(icon)), {}, {}, icon));
        NimboRestScene::save(scenes, settings);
    }));
    const MenuEntry top = item->open(0);
    const std::optional<MenuEntry> modes = find(top, QStringLiteral("Switch Mode"));
    ASSERT_TRUE(modes);
    const MenuEntry modeMenu = item->open(modes->id);
    QStringList named, pictures;
    for (const MenuEntry *menu : {&top, &modeMenu})
        for (const MenuEntry &entry : menu->children) {
            if (!entry.iconData.isEmpty())
                pictures << entry.label;
            if (!entry.iconName.isEmpty()) {
                named << entry.label;
                EXPECT_TRUE(entry.iconName.endsWith(QLatin1String("-symbolic"))) << entry.iconName.toStdString();
            }
        }
    EXPECT_TRUE(pictures.isEmpty()) << "drawn in the program's ink: " << pictures.join(QStringLiteral(" | ")).toStdString();
    for (const QString &label : {QStringLiteral("Settings…"), QStringLiteral("Quit Nimbrella"), QStringLiteral("Switch Mode"),
                                 QStringLiteral("Meeting Mode")})
        EXPECT_TRUE(named.contains(label)) << label.toStdString() << " has no icon the host draws: "
                                           << named.join(QStringLiteral(" | ")).toStdString();
}

// GNOME Shell shoots the screen for the callers it trusts, which it knows by
// a bus name they own.
QImage shootGnome()
{
    static const bool trusted = QDBusConnection::sessionBus().registerService(QStringLiteral("org.gnome.Screenshot"));
    if (!trusted)
        return {};
    const QString file = QDir::temp().filePath(QStringLiteral("nimbrella-gnome-%1.png").arg(QCoreApplication::applicationPid()));
    QDBusMessage shot = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
                                                       QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
    shot << false << false << file;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(shot, QDBus::Block, 10000);
    QImage image;
    if (reply.type() == QDBusMessage::ReplyMessage)
        image.load(file);
    QFile::remove(file);
    return image;
}

// Where two shots of the first monitor's top bar differ, right of its clock.
QRect changedInTopBar(const QImage &before, const QImage &after)
{
    QRect changed;
    if (before.size() != after.size())
        return changed;
    for (int y = 0; y < 28; ++y)
        for (int x = 1200; x < std::min(1920, after.width()); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// The share of pixels that differ between two shots in `area`.
double changedShare(const QImage &before, const QImage &after, const QRect &area)
{
    qint64 differing = 0;
    const QRect inside = area & after.rect() & before.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            differing += before.pixel(x, y) != after.pixel(x, y);
    return inside.isEmpty() ? 0 : double(differing) / (qint64(inside.width()) * inside.height());
}

} // namespace

// One click on the icon in GNOME's top bar opens the menu GNOME draws from the
// exported one, also while the program's settings window has the focus, and
// the keys choose in it.
TEST_F(TrayMenuInDesktop, OneClickOnTheIconInGnomesTopBarOpensTheMenu)
{
    if (WaylandTest::compositor() != QLatin1String("gnome-session"))
        GTEST_SKIP() << "needs a GNOME session";
    // The pointer starts in the hot corner, which opens the overview: out of
    // it again. The top bar shows that a remote desktop session runs before
    // the icon comes.
    MutterRemoteInput input;
    ASSERT_TRUE(input.isReady());
    input.moveTo(QPoint(960, 600));
    settle(500);
    QDBusMessage leave = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    leave << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive") << QVariant::fromValue(QDBusVariant(false));
    QDBusConnection::sessionBus().call(leave, QDBus::Block, 10000);
    settle(1500);
    const QImage empty = shootGnome();
    ASSERT_FALSE(empty.isNull()) << "GNOME Shell took no screenshot";
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QRect icon;
    QImage started;
    const bool shown = waitUntil([&] {
        started = shootGnome();
        icon = changedInTopBar(empty, started);
        return icon.width() >= 8;
    }, 20000);
    if (!shown) {
        empty.save(QDir::temp().filePath(QStringLiteral("nimbrella-gnome-before.png")));
        started.save(QDir::temp().filePath(QStringLiteral("nimbrella-gnome-after.png")));
    }
    ASSERT_TRUE(shown) << "no icon came into GNOME's top bar";
    ASSERT_LT(icon.width(), 60) << "more than the icon changed in the top bar";

    const MenuEntry top = item->open(0);
    const std::optional<MenuEntry> settings = find(top, QStringLiteral("Settings…"));
    ASSERT_TRUE(settings);
    ASSERT_TRUE(item->click(settings->id));
    settle(3000);
    const QImage withSettings = shootGnome();

    input.click(icon.center());
    const QRect beneath(icon.center().x() - 100, 50, 200, 250);
    QImage withMenu;
    const bool opened = waitUntil([&] {
        withMenu = shootGnome();
        return changedShare(withSettings, withMenu, beneath) > 0.3;
    }, 10000);
    const QString shot = QDir::temp().filePath(QStringLiteral("nimbrella-tray-menu-gnome.png"));
    if (withMenu.save(shot))
        std::cout << "after one click on the icon at " << icon.center().x() << "," << icon.center().y() << ": " << shot.toStdString()
                  << std::endl;
    ASSERT_TRUE(opened) << "one click on the icon opened no menu beneath it";

    // The menu has the keys: its first item starts a rest.
    input.press(KEY_DOWN);
    input.press(KEY_ENTER);
    EXPECT_TRUE(waitUntil([&] { return app.result(QStringLiteral("get_status")).value(QStringLiteral("covered_displays")).toInt() > 0; }))
        << "the first item chosen with the keys started no rest";
    app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
}

// The sound panel chosen in the menu Plasma draws opens beside the pointer
// that chose it, near the icon, on the display the pointer is on, whole.
// (GNOME places it where it places new windows; the README says so.)
TEST_F(TrayMenuInDesktop, ThePanelChosenInPlasmasMenuOpensAtThePointer)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    ASSERT_NO_FATAL_FAILURE(startProgram());
    WaylandVirtualInput input(QSize(3840, 1080));
    ASSERT_TRUE(input.isReady()) << "KWin lends its fake input to the test";
    // Where Plasma's tray lies, at the bottom right of the first display.
    const QPoint pointer(1860, 1050);
    const QRect output(0, 0, 1920, 1080);
    input.moveTo(pointer);
    const MenuEntry top = item->open(0);
    const std::optional<MenuEntry> rest = find(top, QStringLiteral("Short Rest"));
    ASSERT_TRUE(rest);
    const MenuEntry restMenu = item->open(rest->id);
    const std::optional<MenuEntry> panel = find(restMenu, QStringLiteral("Short Rest and Ambient Sound…"));
    ASSERT_TRUE(panel) << labels(restMenu).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(item->click(panel->id));
    // The panel is the program's one window smaller than a display (the
    // others catch the click beside it).
    std::optional<QRect> shown;
    const bool opened = waitUntil([&] {
        shown.reset();
        for (const WaylandTest::KWinWindow &w : WaylandTest::kwinWindows(app.app.processId()))
            if (w.frame.isValid() && w.frame.width() < output.width() && w.frame.height() < output.height())
                shown = w.frame;
        return shown.has_value();
    }, 10000);
    ASSERT_TRUE(opened) << "the panel never showed";
    const auto described = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_TRUE(output.contains(*shown)) << "the panel at " << described(*shown) << " leaves the pointer's display";
    EXPECT_TRUE(shown->adjusted(-24, -24, 24, 24).contains(pointer)) << "the panel at " << described(*shown)
                                                                     << " lies away from the pointer";
}

#include "TrayMenuInDesktopSessionTest.moc"
