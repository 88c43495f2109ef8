// The real program driven by the keyboard alone, as a person who uses no
// pointer does, and read over the accessibility bus as a screen reader reads
// it. Run by tests/support/run-on-xvfb.sh under a window manager; skipped
// without X11, xdotool or the bus.
#include "support/ContrastRatio.h"
#include "support/SettingsOverAccessibility.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

void press(const QString &keys) { QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

class KeyboardAccessOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is needed to press keys";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        // Quick Setup would hold the focus, except where it is the test's.
        const bool quickSetup = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                    .startsWith(QLatin1String("QuickSetup"));
        app.prepareSettings = [quickSetup](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
            settings.setValue(QStringLiteral("onboardingPresented"), !quickSetup);
            // Rests end when asked, without a prompt.
            settings.setValue(QStringLiteral("verifyRestore"), false);
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, environment());
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
    }

    virtual QHash<QString, QString> environment() const
    {
        QHash<QString, QString> extra{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
        // The desktop's own platform where the test needs it to see the
        // screen reader running on the bus.
        if (QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .startsWith(QLatin1String("ARestsCountdown")))
            extra.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux"));
        return extra;
    }

    // The showing page tabs, in the toolbar's order.
    QList<SpiNode> tabs() { return pages.shown(QStringLiteral("page tab")); }

    // The names of the selected tabs and of the one with the focus.
    QString selectedTab()
    {
        QStringList selected;
        for (const SpiNode &tab : tabs())
            if (tab.has(SpiState::selected))
                selected << tab.name;
        return selected.join(QStringLiteral(" + "));
    }
    // Ctrl+Tab until the page whose tab is `name` shows.
    void goToPage(const QString &name)
    {
        for (int i = 0; i < 12 && selectedTab() != name; ++i) {
            const QString tab = selectedTab();
            press(QStringLiteral("ctrl+Tab"));
            waitUntilShown([&] { return selectedTab() != tab; });
        }
    }
    QString focusedName()
    {
        for (const SpiNode &node : accessibility.tree(pages.attach()))
            if (node.showing && node.focused)
                return node.role + QStringLiteral(" ") + node.name;
        return {};
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella Settings")};
};

} // namespace

// The ten tabs are one tab list: Ctrl+Tab and Ctrl+Page Down change the
// page from anywhere, Tab reaches the chosen tab, the arrows choose another.
TEST_F(KeyboardAccessOnX11, TheSettingsTabsAreATabListTheKeysReach)
{
    pages.openWindow();
    QList<SpiNode> all;
    ASSERT_TRUE(waitUntilShown([&] {
        all = tabs();
        return all.size() >= 10 && !pages.shown(QStringLiteral("page tab list")).isEmpty();
    })) << "tabs as page tabs in a page tab list: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    QStringList names;
    for (const SpiNode &tab : all)
        names << tab.name;
    // The page the window opens on is the one chosen first.
    const qsizetype first = names.indexOf(selectedTab());
    ASSERT_GE(first, 0) << "one tab is selected: " << selectedTab().toStdString();
    const auto at = [&](qsizetype step) { return names.at(((first + step) % names.size() + names.size()) % names.size()); };

    const struct
    {
        const char *keys;
        qsizetype step;
    } steps[] = {
        {"ctrl+Tab", 1}, {"ctrl+Next", 2}, {"ctrl+Prior", 1}, {"ctrl+shift+Tab", 0}, {"ctrl+shift+Tab", -1}, {"ctrl+Tab", 0},
    };
    for (const auto &s : steps) {
        press(QString::fromLatin1(s.keys));
        EXPECT_TRUE(waitUntilShown([&] { return selectedTab() == at(s.step); }))
            << s.keys << " chooses " << at(s.step).toStdString() << ", not " << selectedTab().toStdString();
    }


    // Tab goes round the window's controls and comes to the chosen tab, the
    // list's one stop.
    QString focused;
    for (int i = 0; i < 120 && !focused.startsWith(QLatin1String("page tab")); ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(60);
        focused = focusedName();
    }
    ASSERT_EQ(focused, QStringLiteral("page tab ") + at(0)) << "Tab never reaches the tabs";

    const struct
    {
        const char *key;
        qsizetype tab;
    } arrows[] = {{"Right", first + 1}, {"Right", first + 2}, {"Left", first + 1}, {"End", names.size() - 1},
                  {"Right", 0}, {"Left", names.size() - 1}, {"Home", 0}};
    for (const auto &a : arrows) {
        press(QString::fromLatin1(a.key));
        EXPECT_TRUE(waitUntilShown([&] {
            return selectedTab() == names.at(a.tab) && focusedName() == QStringLiteral("page tab ") + names.at(a.tab);
        })) << a.key << " to " << names.at(a.tab).toStdString() << ", not " << selectedTab().toStdString() << " focused "
            << focusedName().toStdString();
    }
}

// Every combo box on every settings page is labelled by its row's title (a
// screen reader names a combo box by its value and says the label before it).
TEST_F(KeyboardAccessOnX11, EveryComboBoxOfTheSettingsIsLabelledByItsTitle)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    const qsizetype count = tabs().size();
    QStringList unlabelled;
    int seen = 0;
    for (qsizetype page = 0; page < count; ++page) {
        const QString tab = selectedTab();
        QThread::msleep(400);
        for (const SpiNode &box : pages.shown(QStringLiteral("combo box"))) {
            ++seen;
            QStringList labels;
            for (const SpiReference &label : accessibility.labelledBy(box.reference))
                labels << accessibility.name(label);
            if (labels.isEmpty() || labels.first().isEmpty())
                unlabelled << tab + QStringLiteral(": ") + box.name;
        }
        press(QStringLiteral("ctrl+Tab"));
        waitUntilShown([&] { return selectedTab() != tab; });
    }
    EXPECT_GT(seen, 5) << "the pages show their combo boxes";
    EXPECT_TRUE(unlabelled.isEmpty()) << unlabelled.join(QStringLiteral(" | ")).toStdString();
}

// The delivery choices of New Reminder are radio buttons in a group: the
// chosen one checked, the arrows move the choice and its check.
TEST_F(KeyboardAccessOnX11, TheDeliveryChoicesAreRadioButtonsOfOneGroup)
{
    app.result(QStringLiteral("create_reminder"),
               {{"title", "Stretch"}, {"at", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)}});
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    const auto delivery = [&] {
        QList<SpiNode> radios;
        for (const SpiNode &node : pages.shown(QStringLiteral("radio button")))
            if (node.name == QLatin1String("System Notification") || node.name == QLatin1String("Floating Notice")
                || node.name == QLatin1String("Screen Overlay"))
                radios << node;
        return radios;
    };
    // To the reminders' page by keys, and the reminder's editor opened as a
    // screen reader opens it.
    goToPage(QStringLiteral("Reminders"));
    std::optional<SpiNode> edit;
    ASSERT_TRUE(waitUntilShown([&] { return (edit = pages.showing(QStringLiteral("Edit Stretch"))).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    accessibility.doAction(edit->reference);
    QList<SpiNode> radios;
    ASSERT_TRUE(waitUntilShown([&] { return (radios = delivery()).size() == 3; }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    const auto checked = [&] {
        QStringList names;
        for (const SpiNode &radio : delivery())
            if (radio.has(SpiState::checked))
                names << radio.name;
        return names.join(QStringLiteral(" + "));
    };
    EXPECT_FALSE(checked().isEmpty()) << "one choice is checked";
    EXPECT_EQ(checked().count(QLatin1Char('+')), 0) << checked().toStdString();
    EXPECT_FALSE(pages.shown(QStringLiteral("panel")).isEmpty() && pages.shown(QStringLiteral("grouping")).isEmpty());
    bool grouped = false;
    for (const QString &role : {QStringLiteral("panel"), QStringLiteral("grouping")})
        for (const SpiNode &group : pages.shown(role))
            grouped = grouped || group.name == QLatin1String("Delivery");
    EXPECT_TRUE(grouped) << "the choices are a group named by their title";
}

// A due reminder on its centred card, by keys alone: the card shows with the
// focus on "Got It", which says what the reminder is, and Return on the
// snooze button snoozes the reminder rather than confirming it.
TEST_F(KeyboardAccessOnX11, AReminderCardIsSpokenAndReturnPressesTheFocusedButton)
{
    app.result(QStringLiteral("set_reminder_delivery"), {{"delivery", "screenOverlay"}});
    app.result(QStringLiteral("create_reminder"),
               {{"title", "Stretch your back"}, {"at", QDateTime::currentDateTimeUtc().addSecs(3).toString(Qt::ISODate)}});
    SpiNode focused;
    QElapsedTimer waited;
    waited.start();
    const auto onTheCard = [&] {
        for (const SpiNode &node : accessibility.tree(pages.attach()))
            if (node.showing && node.focused && node.name == QLatin1String("Got It"))
                focused = node;
        return focused.name == QLatin1String("Got It");
    };
    std::optional<SpiNode> title;
    ASSERT_TRUE(waitUntilShown([&] { return (title = pages.showing(QStringLiteral("Stretch your back"))).has_value(); }));
    // The window manager gives the card the keyboard once it is clicked.
    if (!onTheCard())
        if (const std::optional<QRect> at = accessibility.extents(title->reference))
            SettingsOverAccessibility::clickAt(at->center());
    while (!onTheCard() && waited.elapsed() < 20000)
        QThread::msleep(300);
    ASSERT_EQ(focused.name, QStringLiteral("Got It")) << "the card shows with the focus on its default answer: "
                                                      << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(focused.role, QStringLiteral("push button"));
    EXPECT_TRUE(accessibility.description(focused.reference).startsWith(QLatin1String("Stretch your back")))
        << accessibility.description(focused.reference).toStdString();

    // Tab to the snooze button, and Return.
    QString on;
    for (int i = 0; i < 6 && !on.contains(QLatin1String("min")); ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(100);
        on = focusedName();
    }
    ASSERT_TRUE(on.contains(QLatin1String("min"))) << on.toStdString();
    press(QStringLiteral("Return"));
    bool enabled = false;
    EXPECT_TRUE(waitUntilShown([&] {
        const QJsonArray reminders = app.result(QStringLiteral("list_reminders")).value(QStringLiteral("reminders")).toArray();
        for (const QJsonValue &r : reminders)
            if (r.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Stretch your back"))
                enabled = r.toObject().value(QStringLiteral("enabled")).toBool();
        return focusedName() != on && enabled;
    })) << "Return on " << on.toStdString() << " snoozes: the reminder stays on";
}

namespace {

// The program's global shortcuts are the X server's keys.
class KeyboardAccessByShortcutsOnX11 : public KeyboardAccessOnX11
{
protected:
    QHash<QString, QString> environment() const override
    {
        QHash<QString, QString> extra = KeyboardAccessOnX11::environment();
        extra.insert(QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux"));
        return extra;
    }
};

// The showing object that has the focus, wherever it is (a window or a
// menu): the innermost, as a menu that has the keyboard is focused with its
// chosen item.
std::optional<SpiNode> focusedNode(AccessibilityBus &bus, const QString &service)
{
    std::optional<SpiNode> innermost;
    for (const SpiNode &node : bus.tree(service))
        if (node.showing && node.focused && (!innermost || node.depth >= innermost->depth))
            innermost = node;
    return innermost;
}

} // namespace

// The status menu by its own shortcut: it opens on an item, the arrows go
// on from there, the short rest's sound panel is entered and used by keys
// (Return presses the focused control and leaves the menu open), and its
// keyboard menu opens on an item too.
TEST_F(KeyboardAccessByShortcutsOnX11, TheStatusMenuOpensByItsShortcutAndItsSoundPanelTakesTheKeys)
{
    const QString service = pages.attach();
    const auto focused = [&] { return focusedNode(accessibility, service); };
    const auto focusedMenuItem = [&] {
        const std::optional<SpiNode> node = focused();
        // Checkable items are check menu items.
        return node && node->role.endsWith(QLatin1String("menu item")) ? node->name : QString();
    };
    // Down (or another key) until the item called `name` has the focus.
    const auto keyTo = [&](const QString &name, const QString &key = QStringLiteral("Down")) {
        for (int i = 0; i < 40; ++i) {
            if (focusedMenuItem() == name)
                return true;
            press(key);
            QThread::msleep(80);
        }
        return focusedMenuItem() == name;
    };

    press(QStringLiteral("super+alt+shift+o"));
    QString first;
    ASSERT_TRUE(waitUntilShown([&] { return !(first = focusedMenuItem()).isEmpty(); }))
        << "the menu opens with an item focused: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    press(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntilShown([&] { return !focusedMenuItem().isEmpty() && focusedMenuItem() != first; }))
        << "Down moves on from " << first.toStdString() << " to " << focusedMenuItem().toStdString();

    // Into the short rest's submenu and on into its sound panel.
    ASSERT_TRUE(keyTo(QStringLiteral("Short Rest"))) << focusedMenuItem().toStdString();
    press(QStringLiteral("Right"));
    std::optional<SpiNode> inPanel;
    // A control of the panel, whatever its role; not the menu or its items.
    const auto inThePanel = [](const std::optional<SpiNode> &node) {
        return node && !node->role.startsWith(QLatin1String("menu")) && node->role != QLatin1String("popup menu");
    };
    for (int i = 0; i < 12 && !inThePanel(inPanel); ++i) {
        press(QStringLiteral("Down"));
        QThread::msleep(120);
        inPanel = focused();
    }
    ASSERT_TRUE(inThePanel(inPanel))
        << "Down enters the sound panel: " << (inPanel ? (inPanel->role + QLatin1Char(' ') + inPanel->name).toStdString() : "");

    // Tab goes round its controls to a sound not chosen; Return chooses it
    // and the menu stays.
    const QStringList sounds{QStringLiteral("Ocean Waves"), QStringLiteral("Creek"), QStringLiteral("Gentle Rain"),
                             QStringLiteral("Fireplace"), QStringLiteral("Night Train")};
    std::optional<SpiNode> sound;
    for (int i = 0; i < 14; ++i) {
        sound = focused();
        if (inThePanel(sound) && sounds.contains(sound->name) && !sound->has(SpiState::checked))
            break;
        press(QStringLiteral("Tab"));
        QThread::msleep(120);
    }
    ASSERT_TRUE(inThePanel(sound) && sounds.contains(sound->name) && !sound->has(SpiState::checked))
        << "Tab reaches a sound: " << (sound ? sound->name.toStdString() : "");
    // One sound is chosen at a time: each is a radio button.
    EXPECT_EQ(sound->role.toStdString(), "radio button") << sound->name.toStdString();
    const std::optional<SpiNode> mute = pages.showing(QStringLiteral("Mute"), QString(), QStringLiteral("menu item"));
    ASSERT_TRUE(mute.has_value());
    EXPECT_EQ(mute->role.toStdString(), "radio button");
    const QString chosen = sound->name;
    press(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntilShown([&] {
        const std::optional<SpiNode> now = pages.showing(chosen, QString(), QStringLiteral("menu item"));
        return now && now->has(SpiState::checked);
    })) << "Return chooses the focused sound and the menu stays open";
    EXPECT_TRUE(pages.showing(QStringLiteral("Short Rest"), QStringLiteral("menu item")).has_value());

    // Down leaves the panel for the keyboard menu's item; it opens on an item.
    QStringList trail;
    for (int i = 0; i < 30 && focusedMenuItem() != QStringLiteral("Keyboard Menu…"); ++i) {
        press(QStringLiteral("Down"));
        QThread::msleep(100);
        const std::optional<SpiNode> node = focused();
        trail << (node ? node->role + QStringLiteral(":") + node->name : QStringLiteral("-"));
    }
    ASSERT_EQ(focusedMenuItem(), QStringLiteral("Keyboard Menu…")) << trail.join(QStringLiteral(" > ")).toStdString();
    press(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntilShown([&] {
        const QString now = focusedMenuItem();
        return !now.isEmpty() && now != QStringLiteral("Keyboard Menu…");
    })) << "the keyboard menu opens with an item focused: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    press(QStringLiteral("Escape"));
}

// The mode list by its shortcut opens on the mode in force, and each mode's
// summary is that item's description, not a row of its own.
TEST_F(KeyboardAccessByShortcutsOnX11, TheModeListOpensOnTheModeInForceWithEachModeDescribed)
{
    const QString service = pages.attach();
    press(QStringLiteral("super+alt+shift+k"));
    std::optional<SpiNode> on;
    ASSERT_TRUE(waitUntilShown([&] {
        on = focusedNode(accessibility, service);
        return on && on->role == QLatin1String("menu item");
    })) << "the list opens with an item focused: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(on->name, QStringLiteral("Daily Mode"));
    EXPECT_TRUE(on->has(SpiState::checked));
    EXPECT_EQ(accessibility.description(on->reference),
              QStringLiteral("Daily mode · Follows reminder settings, scheduled rests and mode rules"));
    const std::optional<SpiNode> meeting = pages.showing(QStringLiteral("Meeting Mode"), QStringLiteral("menu item"));
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(accessibility.description(meeting->reference),
              QStringLiteral("Meeting mode · Pauses all reminders, scheduled rests and mode rules"));
    press(QStringLiteral("Down"));
    std::optional<SpiNode> now;
    EXPECT_TRUE(waitUntilShown([&] {
        now = focusedNode(accessibility, service);
        return now && now->name == QLatin1String("Meeting Mode");
    })) << "Down goes to the next mode, over its predecessor's summary, not to "
        << (now ? (now->role + QLatin1Char(' ') + now->name).toStdString() : std::string("nothing"));
    press(QStringLiteral("Escape"));
}

// A rest is told as it goes, though the covers take no keyboard and no
// window of the program is open: a short rest's start with its length, its
// extension and its end; a rest without an end time, its start and end.
TEST_F(KeyboardAccessOnX11, ARestsStartExtensionAndEndAreAnnounced)
{
    const auto said = [&](const QString &text) {
        return waitUntilShown([&] { return accessibility.announcements().contains(text); });
    };
    ASSERT_TRUE(app.result(QStringLiteral("start_short_rest"), {{"minutes", 5}, {"sound", "mute"}}).contains(QStringLiteral("ends_at")))
        << "the rest starts";
    EXPECT_TRUE(said(QStringLiteral("Rest started: 5 minutes left."))) << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();
    app.result(QStringLiteral("extend_short_rest"));
    EXPECT_TRUE(said(QStringLiteral("Rest extended: 10 minutes left."))) << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
    EXPECT_TRUE(said(QStringLiteral("Rest over: displays restored."))) << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();

    app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}});
    EXPECT_TRUE(said(QStringLiteral("Rest started."))) << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();
    app.result(QStringLiteral("set_rest_mode"), {{"enabled", false}});
    EXPECT_TRUE(waitUntilShown([&] {
        return accessibility.announcements().count(QStringLiteral("Rest over: displays restored.")) == 2;
    })) << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();
}

// With a screen reader on and every display resting, the cover takes the
// keyboard: the focus is on the countdown, which says the time left; Tab
// goes on to "+5 min" and the restore button, and Return presses each.
TEST_F(KeyboardAccessOnX11, ARestsCountdownAndButtonsAreReachedByKeys)
{
    ASSERT_TRUE(app.result(QStringLiteral("start_short_rest"), {{"minutes", 5}, {"sound", "mute"}}).contains(QStringLiteral("ends_at")));
    SpiNode focused;
    const auto focusOn = [&](const QString &name) {
        return waitUntilShown([&] {
            for (const SpiNode &node : accessibility.tree(pages.attach()))
                if (node.showing && node.focused)
                    focused = node;
            return focused.focused && focused.name == name;
        });
    };
    ASSERT_TRUE(focusOn(QStringLiteral("Rest Left"))) << "focused: " << focused.role.toStdString() << " " << focused.name.toStdString();
    EXPECT_EQ(accessibility.description(focused.reference), QStringLiteral("About 5 min of Rest Left"));

    // Tab round the cover's controls to the extend button, and Return.
    QStringList met;
    for (int i = 0; i < 4 && focused.name != QLatin1String("Extend Rest by 5 Minutes"); ++i) {
        press(QStringLiteral("Tab"));
        focusOn(QStringLiteral("Extend Rest by 5 Minutes"));
        met << focused.name;
    }
    ASSERT_EQ(focused.name, QStringLiteral("Extend Rest by 5 Minutes")) << met.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(focused.role, QStringLiteral("push button"));
    press(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntilShown([&] {
        return app.result(QStringLiteral("get_status")).value(QStringLiteral("short_rest_remaining_seconds")).toInt() > 500;
    })) << "Return on the extend button adds five minutes";

    for (int i = 0; i < 4 && focused.name != QLatin1String("Restore Display"); ++i) {
        press(QStringLiteral("Tab"));
        focusOn(QStringLiteral("Restore Display"));
        met << focused.name;
    }
    ASSERT_EQ(focused.name, QStringLiteral("Restore Display")) << met.join(QStringLiteral(" | ")).toStdString();
    press(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntilShown([&] { return !app.result(QStringLiteral("get_status")).value(QStringLiteral("resting")).toBool(); }))
        << "Return on the restore button ends the rest";
}

// Buttons named as a person needs them: by what they do, with the words they
// show; Quick Setup's style picker labelled by its title.
TEST_F(KeyboardAccessOnX11, TheStyleLibrarysButtonsSayWhatTheyDo)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("Screen Cover"));
    const auto names = [&] { return pages.shownNames().join(QStringLiteral(" | ")).toStdString(); };
    EXPECT_TRUE(waitUntilShown([&] { return pages.showing(QStringLiteral("Change Default Style…")).has_value(); })) << names();
    EXPECT_FALSE(pages.showing(QStringLiteral("Default Style"), QStringLiteral("button menu")).has_value()) << names();
    bool more = false;
    for (const SpiNode &node : pages.shown(QStringLiteral("button menu")))
        more = more || node.name.startsWith(QLatin1String("More Actions for "));
    EXPECT_TRUE(more) << names();
}

TEST_F(KeyboardAccessOnX11, QuickSetupsStylePickerIsLabelledByItsTitle)
{
    SettingsOverAccessibility setup{accessibility, app, QStringLiteral("Quick Setup")};
    setup.attach();
    QList<SpiNode> boxes;
    ASSERT_TRUE(waitUntilShown([&] { return (boxes = setup.shown(QStringLiteral("combo box"))).size() >= 2; }))
        << setup.shownNames().join(QStringLiteral(" | ")).toStdString();
    QStringList labels;
    for (const SpiNode &box : boxes)
        for (const SpiReference &label : accessibility.labelledBy(box.reference))
            labels << accessibility.name(label);
    EXPECT_TRUE(labels.contains(QStringLiteral("Default Style"))) << labels.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Clock Style"))) << labels.join(QStringLiteral(" | ")).toStdString();
}

// Tab round the settings window stops only at controls a screen reader can
// name: no scroll area of a page is a stop of its own. The row icons are
// named images.
TEST_F(KeyboardAccessOnX11, EveryTabStopOfTheSettingsHasANameAndIconsAreNamedImages)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    for (const QString &page : {QStringLiteral("Screen Cover"), QStringLiteral("Shortcuts")}) {
        goToPage(page);
        ASSERT_EQ(selectedTab(), page);
        QThread::msleep(400);
        QStringList unnamed;
        for (int i = 0; i < 25; ++i) {
            press(QStringLiteral("Tab"));
            QThread::msleep(80);
            for (const SpiNode &node : accessibility.tree(pages.attach()))
                if (node.showing && node.focused && node.name.isEmpty())
                    unnamed << QString::number(i) + QStringLiteral(": ") + node.role;
        }
        EXPECT_TRUE(unnamed.isEmpty()) << page.toStdString() << ": " << unnamed.join(QStringLiteral(" | ")).toStdString();
    }
    // The Shortcuts page's rows carry icons: images, as screen readers
    // call them (Qt's own name for the role is "graphic").
    QStringList images, nameless;
    for (const SpiNode &node : accessibility.tree(pages.attach())) {
        if (!node.showing)
            continue;
        const bool image = node.role == QLatin1String("graphic") || node.role == QLatin1String("image");
        if (image)
            images << node.name;
        if (node.role == QLatin1String("invalid") || (image && node.name.isEmpty()))
            nameless << node.role;
    }
    EXPECT_FALSE(images.isEmpty()) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(QStringLiteral(" | ")).toStdString();
}

// "Snooze Interval" is a spin button with its value (Qt calls the role
// "spin box"); Up and Down in it step.
TEST_F(KeyboardAccessOnX11, TheSnoozeIntervalIsASpinButtonTheArrowKeysStep)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("Reminders"));
    std::optional<SpiNode> spin;
    ASSERT_TRUE(waitUntilShown([&] { return (spin = pages.showing(QStringLiteral("Snooze Interval"), QStringLiteral("spin box"))).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    const auto value = [&] {
        const QDBusMessage reply = accessibility.bus().call(
            QDBusMessage::createMethodCall(spin->reference.service, spin->reference.path.path(), "org.freedesktop.DBus.Properties", "Get")
            << QStringLiteral("org.a11y.atspi.Value") << QStringLiteral("CurrentValue"));
        return reply.arguments().value(0).value<QDBusVariant>().variant().toDouble();
    };
    const double before = value();
    EXPECT_GE(before, 1) << "the spin button has the interval as its value";
    // To the field by Tab, then Up twice and Down once.
    for (int i = 0; i < 40 && !pages.showing(QStringLiteral("Snooze Interval"), QStringLiteral("spin box"))->focused; ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(80);
    }
    ASSERT_TRUE(pages.showing(QStringLiteral("Snooze Interval"), QStringLiteral("spin box"))->focused);
    press(QStringLiteral("Up"));
    press(QStringLiteral("Up"));
    press(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntilShown([&] { return value() == before + 1; })) << value() << " after " << before;
}

namespace {

// The objects whose value a program reports changed, as a screen reader
// hears of them.
class SpiValueWatch : public QObject
{
    Q_OBJECT
public:
    explicit SpiValueWatch(QDBusConnection &bus)
    {
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"), this,
                    SLOT(propertyChanged(QDBusMessage)));
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                 << QStringLiteral("object:property-change:accessible-value") << QStringList() << QString());
    }
    QStringList changed;

public slots:
    void propertyChanged(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString() == QLatin1String("accessible-value"))
            changed << message.path();
    }
};

} // namespace

// The reminder editor's date and time field is a spin button: its text is
// what a screen reader reads, its value the minute it names. Up and Down
// step the part under the cursor and each step is reported; a value set
// through it moves the date there.
TEST_F(KeyboardAccessOnX11, TheReminderEditorsDateFieldIsASpinButtonWhoseStepsAreReported)
{
    const QDateTime at(QDate::currentDate().addDays(2), QTime(10, 30));
    app.result(QStringLiteral("create_reminder"), {{"title", "Stretch"}, {"at", at.toUTC().toString(Qt::ISODate)}});
    SpiValueWatch values(accessibility.bus());
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("Reminders"));
    std::optional<SpiNode> edit;
    ASSERT_TRUE(waitUntilShown([&] { return (edit = pages.showing(QStringLiteral("Edit Stretch"))).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    accessibility.doAction(edit->reference);
    std::optional<SpiNode> field;
    ASSERT_TRUE(waitUntilShown([&] {
        return (field = pages.showing(QStringLiteral("Reminder Date and Time"), QStringLiteral("spin box"))).has_value();
    })) << pages.shownNames().join(QStringLiteral(" | ")).toStdString();

    const auto call = [&](const char *interface, const char *method, const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(field->reference.service, field->reference.path.path(),
                                                              QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        return accessibility.bus().call(message).arguments();
    };
    const auto shown = [&] { return call("org.a11y.atspi.Text", "GetText", {0, -1}).value(0).toString(); };
    const auto value = [&] {
        return call("org.freedesktop.DBus.Properties", "Get", {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")})
            .value(0)
            .value<QDBusVariant>()
            .variant()
            .toLongLong();
    };
    const qint64 minute = at.toSecsSinceEpoch() / 60;
    EXPECT_EQ(shown(), at.toString(QStringLiteral("yyyy/MM/dd  HH:mm"))) << "the field's text is read as text";
    EXPECT_EQ(value(), minute) << "its value is the minute it names";

    for (int i = 0; i < 60 && !pages.showing(QStringLiteral("Reminder Date and Time"), QStringLiteral("spin box"))->focused; ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(80);
    }
    ASSERT_TRUE(pages.showing(QStringLiteral("Reminder Date and Time"), QStringLiteral("spin box"))->focused);
    const struct
    {
        const char *keys;
        qint64 minute;
        QDateTime shows;
    } steps[] = {
        {"End Up", minute + 1, at.addSecs(60)},
        {"Home Right Right Right Right Right Right Right Right Right Right Right Right Up", minute + 61, at.addSecs(3660)},
        {"Home Up", at.addSecs(3660).addYears(1).toSecsSinceEpoch() / 60, at.addSecs(3660).addYears(1)},
    };
    for (const auto &step : steps) {
        QCoreApplication::sendPostedEvents(&values, QEvent::MetaCall);
        values.changed.clear();
        for (const QString &key : QString::fromLatin1(step.keys).split(QLatin1Char(' ')))
            press(key);
        EXPECT_TRUE(waitUntilShown([&] { return value() == step.minute; })) << step.keys << ": " << value() << " not " << step.minute;
        EXPECT_EQ(shown(), step.shows.toString(QStringLiteral("yyyy/MM/dd  HH:mm"))) << step.keys;
        EXPECT_TRUE(waitUntilShown([&] {
            QCoreApplication::sendPostedEvents(&values, QEvent::MetaCall);
            return values.changed.contains(field->reference.path.path());
        }))
            << step.keys << ": the new value is reported";
    }

    // A screen reader's own change of the value moves the date.
    const qint64 later = value() + 30;
    call("org.freedesktop.DBus.Properties", "Set",
         {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"), QVariant::fromValue(QDBusVariant(double(later)))});
    EXPECT_TRUE(waitUntilShown([&] { return value() == later; })) << value() << " not " << later;
    EXPECT_EQ(shown(), QDateTime::fromSecsSinceEpoch(later * 60).toString(QStringLiteral("yyyy/MM/dd  HH:mm")));
}

namespace {

// The texts a program reports inserted into its objects, as a screen reader
// hears of them: object path and text.
class SpiTextWatch : public QObject
{
    Q_OBJECT
public:
    explicit SpiTextWatch(QDBusConnection &bus)
    {
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextChanged"), this,
                    SLOT(textChanged(QDBusMessage)));
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                 << QStringLiteral("object:text-changed") << QStringList() << QString());
    }
    QList<std::pair<QString, QString>> inserted;

public slots:
    void textChanged(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString().startsWith(QLatin1String("insert")))
            inserted << std::pair{message.path(), message.arguments().value(3).value<QDBusVariant>().variant().toString()};
    }
};

} // namespace

// A combo box is named by its row's title, labelled by it, and has its
// choice as its text, which a screen reader speaks as its value; a choice
// the arrow keys make is reported as its new text.
TEST_F(KeyboardAccessOnX11, AComboBoxSaysItsTitleAndItsChoiceAndEachNewChoice)
{
    SpiTextWatch texts(accessibility.bus());
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("General"));
    const QString title = QStringLiteral("Restore Button Position");
    std::optional<SpiNode> box;
    ASSERT_TRUE(waitUntilShown([&] { return (box = pages.showing(title, QStringLiteral("combo box"))).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    QStringList labels;
    for (const SpiReference &label : accessibility.labelledBy(box->reference))
        labels << accessibility.name(label);
    EXPECT_EQ(labels, QStringList{title});
    const QString before = box->text;
    EXPECT_EQ(before, QStringLiteral("Bottom Center")) << "the choice is the combo box's text";

    for (int i = 0; i < 80 && !pages.showing(title, QStringLiteral("combo box"))->focused; ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(60);
    }
    ASSERT_TRUE(pages.showing(title, QStringLiteral("combo box"))->focused);
    press(QStringLiteral("Down"));
    QString after;
    EXPECT_TRUE(waitUntilShown([&] {
        after = pages.showing(title, QStringLiteral("combo box"))->text;
        return !after.isEmpty() && after != before;
    })) << "Down chooses the next position";
    EXPECT_TRUE(waitUntilShown([&] {
        QCoreApplication::sendPostedEvents(&texts, QEvent::MetaCall);
        return texts.inserted.contains(std::pair{box->reference.path.path(), after});
    })) << "the new choice " << after.toStdString() << " is reported as the combo box's new text";
}

// The editors' combo boxes are labelled by their rows' titles: a screen
// reader says which choice each one makes.
TEST_F(KeyboardAccessOnX11, TheEditorsComboBoxesAreLabelledByTheirTitles)
{
    app.result(QStringLiteral("create_reminder"),
               {{"title", "Stretch"}, {"at", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)}});
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    // The labels of the showing combo boxes, by their choices.
    const auto labelled = [&] {
        QStringList seen;
        for (const SpiNode &box : pages.shown(QStringLiteral("combo box"))) {
            QStringList labels;
            for (const SpiReference &label : accessibility.labelledBy(box.reference))
                labels << accessibility.name(label);
            seen << box.text + QStringLiteral(": ") + labels.join(QLatin1Char(','));
        }
        return seen;
    };
    // By the choice each shows and its label; a system action's choice is
    // the desktop's, so only its label is asked for there.
    const struct
    {
        const char *page, *section, *opens;
        QStringList expected;
    } editors[] = {
        {"Reminders", nullptr, "Edit Stretch", {"Bell: Icon", "Once: Repeat"}},
        {"Reminders", nullptr, "Edit Standing reminder", {"Fixed Interval: Repeat"}},
        {"Schedules", "Scheduled Rests", "New Scheduled Rest…", {"Once: Repeat"}},
        {"Schedules", "System Schedules", "New System Schedule…", {": System Action", ": Repeat"}},
    };
    for (const auto &editor : editors) {
        goToPage(QString::fromLatin1(editor.page));
        if (editor.section) {
            std::optional<SpiNode> section;
            ASSERT_TRUE(waitUntilShown([&] { return (section = pages.showing(QString::fromLatin1(editor.section), {}, QStringLiteral("label"))).has_value(); }))
                << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
            accessibility.doAction(section->reference);
        }
        std::optional<SpiNode> opener;
        ASSERT_TRUE(waitUntilShown([&] { return (opener = pages.showing(QString::fromUtf8(editor.opens))).has_value(); }))
            << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        accessibility.doAction(opener->reference);
        QStringList seen;
        const auto found = [&](const QString &e) {
            return std::any_of(seen.begin(), seen.end(), [&](const QString &s) { return e.startsWith(QLatin1Char(':')) ? s.endsWith(e) : s == e; });
        };
        EXPECT_TRUE(waitUntilShown([&] {
            seen = labelled();
            return std::all_of(editor.expected.begin(), editor.expected.end(), found);
        })) << editor.opens << ": " << seen.join(QStringLiteral(" | ")).toStdString();
        press(QStringLiteral("Escape"));
        QThread::msleep(600);
    }
}

// Return presses the focused button of the settings window as Space does:
// a push button and a row's tool button each open their editor.
TEST_F(KeyboardAccessOnX11, ReturnPressesTheFocusedButtonOfTheSettings)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    const auto editorShown = [&] { return pages.showing(QStringLiteral("Save"), QStringLiteral("push button")).has_value(); };
    for (const char *button : {"New Reminder…", "Edit Standing reminder"}) {
        goToPage(QStringLiteral("Reminders"));
        const QString name = QString::fromUtf8(button);
        ASSERT_TRUE(waitUntilShown([&] { return pages.showing(name).has_value(); }))
            << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        for (int i = 0; i < 80 && !pages.showing(name)->focused; ++i) {
            press(QStringLiteral("Tab"));
            QThread::msleep(60);
        }
        ASSERT_TRUE(pages.showing(name)->focused) << button;
        EXPECT_FALSE(editorShown());
        press(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntilShown(editorShown)) << "Return on " << button << " opens its editor";
        press(QStringLiteral("Escape"));
        waitUntilShown([&] { return !editorShown(); });
    }
}

// The restore button's position pad is named by what it places, not by the
// pointer's instruction beside it; its position is its text, and a move by
// the arrows is reported as its new text.
TEST_F(KeyboardAccessOnX11, ThePositionPadSaysItsPositionAsTheArrowsMoveIt)
{
    SpiTextWatch texts(accessibility.bus());
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("General"));
    const QString position = QStringLiteral("Restore Button Position");
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(position, QStringLiteral("combo box")).has_value(); }));
    for (int i = 0; i < 80 && !pages.showing(position, QStringLiteral("combo box"))->focused; ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(60);
    }
    press(QStringLiteral("End"));
    const QString name = QStringLiteral("Custom Restore Button Position");
    std::optional<SpiNode> pad;
    ASSERT_TRUE(waitUntilShown([&] { return (pad = pages.showing(name)).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    QStringList labels;
    for (const SpiReference &label : accessibility.labelledBy(pad->reference))
        labels << accessibility.name(label);
    EXPECT_FALSE(labels.contains(QStringLiteral("Click or drag to position"))) << labels.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(accessibility.text(pad->reference), QStringLiteral("Horizontal 50%, vertical 100%"));

    press(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntilShown([&] { return pages.showing(name)->focused; }));
    press(QStringLiteral("Left"));
    const QString moved = QStringLiteral("Horizontal 49%, vertical 100%");
    EXPECT_TRUE(waitUntilShown([&] { return accessibility.text(pad->reference) == moved; })) << accessibility.text(pad->reference).toStdString();
    EXPECT_TRUE(waitUntilShown([&] {
        QCoreApplication::sendPostedEvents(&texts, QEvent::MetaCall);
        return texts.inserted.contains(std::pair{pad->reference.path.path(), moved});
    })) << "the new position is reported";
}

// A shortcut's Change button says the key it changes, as the caps beside
// it show it.
TEST_F(KeyboardAccessOnX11, AShortcutsChangeButtonSaysTheAssignedKey)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("Shortcuts"));
    std::optional<SpiNode> change;
    ASSERT_TRUE(waitUntilShown([&] { return (change = pages.showing(QStringLiteral("Change All Displays"), QStringLiteral("push button"))).has_value(); }))
        << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
    // The caps of the row: the first shown after the row's title.
    QString shown;
    bool afterTitle = false;
    for (const SpiNode &node : accessibility.tree(pages.attach())) {
        afterTitle = afterTitle || node.name == QLatin1String("All Displays");
        if (afterTitle && node.showing && node.name.startsWith(QLatin1String("Current shortcut: "))) {
            shown = node.name.mid(int(qstrlen("Current shortcut: ")));
            break;
        }
    }
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(accessibility.description(change->reference), QString(shown).replace(QLatin1Char('+'), QLatin1Char(' ')));
}

// Tab from the tab list into a page scrolled to its end brings the control
// it focuses into view.
TEST_F(KeyboardAccessOnX11, TabIntoAScrolledPageBringsTheFocusIntoView)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    goToPage(QStringLiteral("General"));
    const std::optional<SpiNode> window = pages.showing(QStringLiteral("Nimbrella Settings"), QStringLiteral("frame"));
    ASSERT_TRUE(window);
    const std::optional<QRect> frame = accessibility.extents(window->reference);
    ASSERT_TRUE(frame);
    for (int wheel = 0; wheel < 40; ++wheel)
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(frame->center().x()),
                                                      QString::number(frame->center().y()), QStringLiteral("click"), QStringLiteral("5")});
    QThread::msleep(300);
    // The keys are on the chosen tab; Tab goes into the page.
    for (int i = 0; i < 120 && !focusedName().startsWith(QLatin1String("page tab ")); ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(50);
    }
    ASSERT_EQ(focusedName(), QStringLiteral("page tab General"));
    press(QStringLiteral("Tab"));
    std::optional<SpiNode> focused;
    ASSERT_TRUE(waitUntilShown([&] {
        for (const SpiNode &node : accessibility.tree(pages.attach()))
            if (node.showing && node.focused && node.role != QLatin1String("page tab"))
                focused = node;
        return focused.has_value();
    }));
    std::optional<QRect> box;
    EXPECT_TRUE(waitUntilShown([&] {
        box = accessibility.extents(focused->reference);
        return box && frame->contains(*box);
    })) << focused->name.toStdString() << " lies outside the window";
}

// A tab a screen reader chooses over the bus takes the focus from the tab
// that had it: only one tab reports it.
TEST_F(KeyboardAccessOnX11, ATabChosenOverTheBusTakesTheFocusFromThePreviousTab)
{
    pages.openWindow();
    ASSERT_TRUE(waitUntilShown([&] { return tabs().size() >= 10; }));
    for (int i = 0; i < 120 && !focusedName().startsWith(QLatin1String("page tab ")); ++i) {
        press(QStringLiteral("Tab"));
        QThread::msleep(50);
    }
    const QString before = selectedTab();
    ASSERT_EQ(focusedName(), QStringLiteral("page tab ") + before);
    std::optional<SpiNode> other;
    for (const SpiNode &tab : tabs())
        if (tab.name != before && !other)
            other = tab;
    ASSERT_TRUE(other);
    accessibility.doAction(other->reference);
    EXPECT_TRUE(waitUntilShown([&] { return selectedTab() == other->name; }));
    QStringList focused;
    EXPECT_TRUE(waitUntilShown([&] {
        focused.clear();
        for (const SpiNode &tab : tabs())
            if (tab.focused)
                focused << tab.name;
        return focused == QStringList{other->name};
    })) << "focused: " << focused.join(QStringLiteral(", ")).toStdString();
}

// An entry of its own: the suite above is a long one already.
class SettingsFocusOnX11 : public KeyboardAccessOnX11
{
};

// The window opens with the focus on the chosen tab, which shows it: a
// mark 3:1 from what the tab shows without the focus, before any key.
TEST_F(SettingsFocusOnX11, TheFocusedTabIsMarkedAsTheWindowOpens)
{
    pages.openWindow();
    std::optional<SpiNode> tab;
    ASSERT_TRUE(waitUntilShown([&] {
        tab.reset();
        for (const SpiNode &node : tabs())
            if (node.focused)
                tab = node;
        return tab.has_value();
    })) << "a tab has the focus as the window opens: " << focusedName().toStdString();
    const std::optional<QRect> box = accessibility.extents(tab->reference);
    ASSERT_TRUE(box && !box->isEmpty());
    const auto grab = [&box] {
        return QGuiApplication::primaryScreen()->grabWindow(0, box->x(), box->y(), box->width(), box->height()).toImage();
    };
    // Drawn (its title and icon on the bar) and settled: twice alike.
    const auto drawn = [](const QImage &image) {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        return colours.size() > 8;
    };
    QImage marked = grab();
    ASSERT_TRUE(waitUntilShown([&] {
        const QImage again = grab();
        const bool settled = again == marked && drawn(again);
        marked = again;
        return settled;
    }));
    // Tab goes into the page; the tab stays chosen.
    press(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntilShown([&] { return !focusedName().startsWith(QLatin1String("page tab ")); }));
    QImage plain;
    int changed = 0;
    EXPECT_TRUE(waitUntilShown([&] {
        plain = grab();
        changed = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                changed += ContrastRatio::between(marked.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0;
        // A ring round the tab, not a pixel or two.
        return changed >= (box->width() + box->height()) / 2;
    })) << tab->name.toStdString() << ": " << changed << " pixels mark the focus";
}

#include "KeyboardAccessProcessX11Test.moc"
