// The real program holding the keyboard under a window manager on a real X
// server, keyboard protection on, with a session bus of its own: the
// immersive player card takes its own keys (a test player plays there), a
// screen reader's chords reach it over the accessibility bus, and nothing
// reaches the test's window beneath the covers. Run by
// tests/support/run-on-xvfb.sh; skipped without X11, xdotool or the
// accessibility bus.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"
#include "support/FakeMprisPlayer.h"
#include "support/WaitUntil.h"

#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// After gtest: Xlib's macros clash with its names.
#include "X11KeyLog.h"

namespace {

bool canType()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

// Answers the bus meanwhile: a screen reader's listener in this process
// is asked about each key while it is typed.
void xdotool(const QStringList &arguments)
{
    QProcess typing;
    typing.start(QStringLiteral("xdotool"), arguments);
    waitUntil([&] { return typing.waitForFinished(10); }, 30000);
}
// Keys one after another, each as xdotool names it ("shift+Tab").
void key(const QString &keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys.split(QLatin1Char(' ')));
}

// Protection on, the player card on and its labels in Chinese.
void startProtected(AutomationProcess &app)
{
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
        settings.setValue(QStringLiteral("nimboPlayerEnabled"), true);
        settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
}

// A playing test player and the real program's card in its immersive
// layout, read over the accessibility bus.
class ImmersiveCard
{
public:
    FakeMprisPlayer player;

    ImmersiveCard(AccessibilityBus &accessibility, AutomationProcess &app)
        : player(QStringLiteral("nimbrellatest.keys%1").arg(QCoreApplication::applicationPid())),
          m_accessibility(accessibility), m_app(app)
    {
        FakeMprisPlayer::State playing;
        playing.metadata = FakeMprisPlayer::track(QStringLiteral("T"), QStringLiteral("Artist"),
                                                  QStringLiteral("/track/1"), 200'000'000);
        player.setState(playing);
    }
    // Shows the card in its album layout; false when it never shows.
    bool show()
    {
        if (!waitUntil([&] { return m_app.call(QStringLiteral("set_player_style"), {{"style", "album"}}).value("ok").toBool(); },
                       15000))
            return false;
        m_service = m_accessibility.serviceOf(m_app.app.processId());
        return waitUntil([&] { return surface().has_value(); }, 20000);
    }
    // Clicks the bare album cover, which gives the card the keyboard.
    void click()
    {
        const QRect box = *m_accessibility.extents(*surface());
        xdotool({QStringLiteral("mousemove"), QString::number(box.center().x()), QString::number(box.top() + box.height() / 5),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
    // The name of the card's control that has the keyboard focus; empty
    // when none has.
    QString focused()
    {
        for (const SpiNode &node : m_accessibility.tree(m_service))
            if (node.showing && node.focused && (node.role == QLatin1String("push button") || node.role == QLatin1String("slider")))
                return node.name;
        return {};
    }
    int calls(const QString &call) const { return int(player.calls().count(call)); }

private:
    std::optional<SpiReference> surface()
    {
        for (const SpiNode &node : m_accessibility.tree(m_service))
            if (node.showing && node.name == QStringLiteral("播放器控制"))
                return node.reference;
        return std::nullopt;
    }

    AccessibilityBus &m_accessibility;
    AutomationProcess &m_app;
    QString m_service;
};

// A key of a keystroke listener's key set.
struct SpiKeyDefinition
{
    int code = 0;
    int symbol = 0;
    QString text;
    int unused = 0;
};

// How a keystroke listener hears keys: synchronously, able to consume them,
// from the programs' own forwarding rather than a grab of its own.
struct SpiEventMode
{
    bool synchronous = true;
    bool preemptive = true;
    bool global = false;
};

} // namespace

Q_DECLARE_METATYPE(SpiKeyDefinition)
Q_DECLARE_METATYPE(SpiEventMode)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const SpiKeyDefinition &key)
{
    argument.beginStructure();
    argument << key.code << key.symbol << key.text << key.unused;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, SpiKeyDefinition &key)
{
    argument.beginStructure();
    argument >> key.code >> key.symbol >> key.text >> key.unused;
    argument.endStructure();
    return argument;
}
QDBusArgument &operator<<(QDBusArgument &argument, const SpiEventMode &mode)
{
    argument.beginStructure();
    argument << mode.synchronous << mode.preemptive << mode.global;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, SpiEventMode &mode)
{
    argument.beginStructure();
    argument >> mode.synchronous >> mode.preemptive >> mode.global;
    argument.endStructure();
    return argument;
}

// A screen reader's key listener, registered with the session's real
// accessibility registry for every key, as a screen reader does for its
// chords: it hears the key presses that programs hand to the registry.
class KeystrokeListener : public QDBusVirtualObject
{
public:
    explicit KeystrokeListener(QDBusConnection &bus) : m_bus(bus)
    {
        qDBusRegisterMetaType<SpiKeyDefinition>();
        qDBusRegisterMetaType<QList<SpiKeyDefinition>>();
        qDBusRegisterMetaType<SpiEventMode>();
        m_registered = m_bus.registerVirtualObject(kPath, this);
        // No modifiers, and Caps Lock on.
        for (const uint mask : {0u, 2u})
            controller(QStringLiteral("RegisterKeystrokeListener"),
                       {QVariant::fromValue(QDBusObjectPath(kPath)), QVariant::fromValue(QList<SpiKeyDefinition>()), mask,
                        kPresses, QVariant::fromValue(SpiEventMode())});
        // The registry answers false even where it took the listener: it lists those it took.
        const QDBusMessage listed = controller(QStringLiteral("GetKeystrokeListeners"));
        m_registered = m_registered && listed.type() == QDBusMessage::ReplyMessage
            && QDebug::toString(listed).count(kPath) == 2;
    }
    ~KeystrokeListener() override { m_bus.unregisterObject(kPath); }
    bool isRegistered() const { return m_registered; }

    // The key symbols of the presses heard so far.
    QList<uint> heard()
    {
        QCoreApplication::processEvents();
        const QMutexLocker lock(&m_mutex);
        return m_heard;
    }
    void clear()
    {
        heard();
        const QMutexLocker lock(&m_mutex);
        m_heard.clear();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("NotifyEvent"))
            return false;
        // (type, key symbol, hardware code, modifiers, time, text, is text)
        const QDBusArgument event = message.arguments().value(0).value<QDBusArgument>();
        QVariantList fields;
        event.beginStructure();
        while (!event.atEnd())
            fields << event.asVariant();
        event.endStructure();
        {
            const QMutexLocker lock(&m_mutex);
            if (fields.size() == 7 && fields.at(0).toUInt() == 0)
                m_heard.append(fields.at(1).toUInt());
        }
        // Heard, not consumed: the key goes on as it would without it.
        connection.send(message.createReply(false));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    QDBusMessage controller(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                           QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                                                           QStringLiteral("org.a11y.atspi.DeviceEventController"), method);
        call.setArguments(arguments);
        return m_bus.call(call);
    }

    static inline const QString kPath = QStringLiteral("/org/nimbrella/test/keystrokes");
    // The event types heard, as bits: key presses.
    static constexpr uint kPresses = 1u << 0;
    QDBusConnection &m_bus;
    bool m_registered = false;
    QMutex m_mutex;
    QList<uint> m_heard;
};

constexpr uint kInsert = 0xff63, kCapsLock = 0xffe5, kH = 0x68, kJ = 0x6a, kSpace = 0x20;

const QString kPause = QStringLiteral("暂停播放");
const QString kResume = QStringLiteral("继续播放");
const QString kNext = QStringLiteral("下一首");
const QString kVolume = QStringLiteral("音量");

} // namespace

// The real X server with a window manager, the accessibility bus, and the
// test's own window beneath the covers, focused.
class ProtectedKeysOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!canType())
            GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        log.emplace();
        log->focus();
    }
    AccessibilityBus accessibility;
    std::optional<KeyLog> log;
    AutomationProcess app;
};

class ImmersivePlayerKeysUnderWindowManager : public ProtectedKeysOnX11
{
};
class ScreenReaderChordsUnderWindowManager : public ProtectedKeysOnX11
{
};
class HeldKeysUnderWindowManager : public ProtectedKeysOnX11
{
};

// With the keyboard held for the covers, the card clicked takes its keys:
// Space presses its focused control, Tab and Shift+Tab move the focus, the
// arrows move its volume, Escape leaves its controls; other keys and the
// card's keys alike reach no window beneath.
TEST_F(ImmersivePlayerKeysUnderWindowManager, TheCardTakesItsKeysAndNothingReachesTheWindowBeneath)
{
    startProtected(app);
    ImmersiveCard card(accessibility, app);
    ASSERT_TRUE(card.player.isRegistered());
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    ASSERT_TRUE(log->keysAreHeld());
    ASSERT_TRUE(card.show());

    card.click();
    ASSERT_TRUE(waitUntil([&] { return card.focused() == kPause; })) << "the card's play button takes the focus";
    key(QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return card.calls(QStringLiteral("PlayPause")) == 1; })) << "Space presses it";
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(waitUntil([&] { return card.focused() == kNext; })) << "Tab: " << card.focused().toStdString();
    key(QStringLiteral("Return"));
    key(QStringLiteral("KP_Enter"));
    key(QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return card.calls(QStringLiteral("Next")) == 1; }));
    key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(waitUntil([&] { const QString now = card.focused(); return now == kPause || now == kResume; }))
        << "Shift+Tab: " << card.focused().toStdString();
    // On to the volume, which the arrows move.
    for (int i = 0; i < 6 && card.focused() != kVolume; ++i) {
        key(QStringLiteral("Tab"));
        QTest::qWait(300);
    }
    ASSERT_EQ(card.focused(), kVolume);
    const double volume = card.player.state().volume;
    key(QStringLiteral("Up Right"));
    EXPECT_TRUE(waitUntil([&] { return card.player.state().volume >= volume + 0.015; }))
        << "the arrows move the volume: " << card.player.calls().join(QLatin1Char(' ')).toStdString();
    const double louder = card.player.state().volume;
    key(QStringLiteral("Down Left Left"));
    EXPECT_TRUE(waitUntil([&] { return card.player.state().volume < louder; }));

    // Escape: the card leaves its controls; Space then presses nothing.
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return card.focused().isEmpty(); })) << "Escape: " << card.focused().toStdString();
    const int presses = card.calls(QStringLiteral("PlayPause"));
    key(QStringLiteral("space"));
    QTest::qWait(500);
    EXPECT_EQ(card.calls(QStringLiteral("PlayPause")), presses);

    EXPECT_EQ(log->typed().toStdString(), "") << "the card's keys reach no window beneath";
    EXPECT_TRUE(log->keysAreHeld()) << "and the keyboard is still held";
}

// Where no grab is possible (another program holds the keyboard), the
// stand-in panel that takes the keys leaves them with the card once it is
// clicked, however often protection is looked at again; once the grab is
// possible, it is taken for the card, whose keys keep working.
TEST_F(ImmersivePlayerKeysUnderWindowManager, WithoutAGrabTheStandInPanelLeavesTheCardItsKeys)
{
    // Another program's grab, which the program cannot break.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return XGrabKeyboard(other, log->window(), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }, 5000));
    XSync(other, False);
    const auto release = qScopeGuard([&] { XCloseDisplay(other); });

    startProtected(app);
    ImmersiveCard card(accessibility, app);
    ASSERT_TRUE(card.player.isRegistered());
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    ASSERT_TRUE(card.show());
    card.click();
    ASSERT_TRUE(waitUntil([&] { return card.focused() == kPause; })) << "the card's play button takes the focus";
    // The grab is tried again every half second, each time looking at
    // protection again.
    QTest::qWait(2500);
    EXPECT_EQ(card.focused(), kPause) << "the card keeps the keyboard";

    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    QTest::qWait(1500);
    EXPECT_EQ(card.focused(), kPause) << "the grab is taken for the card";
    key(QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return card.calls(QStringLiteral("PlayPause")) == 1; })) << "Space presses its button";
    EXPECT_EQ(log->typed().toStdString(), "");
    EXPECT_TRUE(log->keysAreHeld());
}

// A running screen reader hears its chords (Insert or Caps Lock held with
// another key) through the held keyboard, over the accessibility registry;
// with none running they are held like any other key. The window beneath
// gets none of them.
TEST_F(ScreenReaderChordsUnderWindowManager, TheChordsReachARunningScreenReaderOnly)
{
    KeystrokeListener reader(accessibility.bus());
    ASSERT_TRUE(reader.isRegistered()) << "the registry takes a keystroke listener";
    startProtected(app);
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    ASSERT_TRUE(log->keysAreHeld());

    const auto hears = [&](const QList<uint> &keys) {
        return waitUntil([&] {
            const QList<uint> heard = reader.heard();
            return std::all_of(keys.cbegin(), keys.cend(), [&](uint key) { return heard.contains(key); });
        }, 5000);
    };
    reader.clear();
    key(QStringLiteral("Insert+h"));
    EXPECT_TRUE(hears({kInsert, kH})) << "Insert and the key pressed with it";
    key(QStringLiteral("Caps_Lock+space"));
    key(QStringLiteral("Caps_Lock"));
    EXPECT_TRUE(hears({kCapsLock, kSpace})) << "Caps Lock and the key pressed with it";

    // The screen reader stops; the bus stays on for others.
    AccessibilityBus::setScreenReaderEnabled(false);
    QTest::qWait(1000);
    reader.clear();
    key(QStringLiteral("Insert+j"));
    key(QStringLiteral("Caps_Lock+space"));
    key(QStringLiteral("Caps_Lock"));
    QTest::qWait(1500);
    EXPECT_TRUE(reader.heard().isEmpty()) << "held with no screen reader: " << reader.heard().size();

    AccessibilityBus::setScreenReaderEnabled(true);
    QTest::qWait(1000);
    reader.clear();
    key(QStringLiteral("Insert+j"));
    EXPECT_TRUE(hears({kInsert, kJ})) << "a screen reader started again hears them again";
    key(QStringLiteral("j"));
    QTest::qWait(500);
    EXPECT_FALSE(reader.heard().count(kJ) > 1) << "a key without the screen reader's modifier is held";

    EXPECT_EQ(log->typed().toStdString(), "") << "no chord reaches the window beneath";
    EXPECT_TRUE(log->keysAreHeld());
}

// A key held on the covers is told over the accessibility bus with the key
// that ends the rest; pressed, that key ends it (no verification is set).
TEST_F(HeldKeysUnderWindowManager, AHeldKeySaysWhichKeyEndsTheRestAndThatKeyDoes)
{
    startProtected(app);
    ASSERT_EQ(app.result(QStringLiteral("set_rest_mode"), {{"enabled", true}}).value("state").toString(), "covered");
    ASSERT_TRUE(log->keysAreHeld());
    const QString held = QStringLiteral("休息期间按键已被拦截。");
    const auto told = [&] {
        for (const QString &said : accessibility.announcements())
            if (said.startsWith(held))
                return said;
        return QString();
    };
    key(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return !told().isEmpty(); }, 10000))
        << "said: " << accessibility.announcements().join(QStringLiteral(" | ")).toStdString();
    // "按 Super+Alt+Shift+A 恢复显示。"
    static const QRegularExpression press(QStringLiteral("按 (\\S+) 恢复显示。$"));
    const QRegularExpressionMatch named = press.match(told());
    ASSERT_TRUE(named.hasMatch()) << "a key is named where the desktop took the shortcuts: " << told().toStdString();
    EXPECT_EQ(log->typed().toStdString(), "");
    key(named.captured(1).toLower());
    EXPECT_TRUE(waitUntil([&] { return !app.result(QStringLiteral("get_status")).value(QStringLiteral("resting")).toBool(); },
                          10000))
        << "the key named, " << named.captured(1).toStdString() << ", ends the rest";
}
