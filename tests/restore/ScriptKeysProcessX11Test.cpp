// The real program on a real X server, keyboard protection on: the keys a
// custom mode's delayed entry script types with xdotool reach the window the
// script aims at, whole and in order however fast it types, while keys from
// anyone else, or from a keyboard plugged in meanwhile, stay held, before the
// script, while it runs and after it. Run by tests/support/run-on-xvfb.sh
// (the fast typing under a window manager); skipped without X11 or xdotool.
#include "support/AccessibilityBus.h"
#include "support/AutomationProcess.h"

#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "X11CoverStacking.h"
#include "X11KeyLog.h"

namespace {

bool canType()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

QHash<QString, QString> realPlatform()
{
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}};
}

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

QStringList restDisplays()
{
    QStringList displays;
    AutomationProcess probe;
    probe.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, realPlatform());
    for (const QJsonValue &display :
         probe.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray())
        displays << display.toObject().value(QStringLiteral("id")).toString();
    return displays;
}

// Keyboard protection on, and a custom mode covering every display whose
// delayed entry script is `source`; its state through `scriptState`.
class ScriptMode
{
public:
    ScriptMode(AutomationProcess &app, const QStringList &displays, const QString &source) : m_app(app)
    {
        app.prepareSettings = [&](UserDefaults &settings) {
            settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
            NimboDisplayStyleLibrary library(settings);
            NimboDisplayStyle plain = NimboDisplayStyleLibrary::starterStyle(NimboStyle::solid);
            plain.id = QUuid::createUuid();
            plain.name = QStringLiteral("Plain");
            library.save(plain);
            QList<NimboRestScene::Display> covered;
            for (const QString &id : displays)
                covered.append({id, id, plain.id});
            const NimboRestScene typing =
                NimboRestScene::make(QStringLiteral("Typing"), covered, {}, NimboRestScene::Icon::generic);
            NimboRestScene::save({typing}, settings);
            m_id = NimboRestScene::uuidString(typing.id);
            NimboModeScript script;
            script.enabled = true;
            script.delaySeconds = 1;
            script.source = source;
            script.save(typing.id, settings);
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_scenes"), {}, realPlatform());
    }
    QString id() const { return m_id; }
    QString scriptState()
    {
        for (const QJsonValue &scene :
             m_app.result(QStringLiteral("list_rest_scenes")).value(QStringLiteral("scenes")).toArray())
            if (scene.toObject().value(QStringLiteral("id")).toString() == m_id)
                return scene.toObject().value(QStringLiteral("entry_script")).toObject().value(QStringLiteral("state")).toString();
        return QString();
    }

private:
    AutomationProcess &m_app;
    QString m_id;
};

// A mode whose script types into `log` with `typing` (an xdotool command)
// once for each go-ahead of the test, saying when it types and when it is done.
class TypingRuns
{
public:
    TypingRuns(AutomationProcess &app, const QStringList &displays, const KeyLog &log, const QString &typing)
        : m_app(app), m_folder(TestSupport::scratchDirectory()),
          m_mode(app, displays,
                 QStringLiteral("xdotool windowfocus --sync %2\n"
                                "for ((i = 0; ; i++)); do\n"
                                "  while [[ ! -e '%1/go'$i ]]; do sleep 0.02; done\n"
                                "  : > '%1/typing'$i\n"
                                "  %3\n"
                                "  : > '%1/done'$i\n"
                                "done\n")
                     .arg(m_folder)
                     .arg(log.window())
                     .arg(typing))
    {
    }
    // The mode started, its script waiting.
    bool start()
    {
        m_app.result(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), m_mode.id()}});
        return QTest::qWaitFor([&] { return m_mode.scriptState() == QLatin1String("running"); }, 15000);
    }
    bool go(int run)
    {
        QSaveFile go(m_folder + QStringLiteral("/go%1").arg(run));
        return go.open(QIODevice::WriteOnly) && go.commit();
    }
    bool typing(int run) { return waitFor(QStringLiteral("typing"), run); }
    bool done(int run) { return waitFor(QStringLiteral("done"), run); }

private:
    bool waitFor(const QString &what, int run)
    {
        return QTest::qWaitFor([&] { return QFile::exists(m_folder + QLatin1Char('/') + what + QString::number(run)); }, 15000);
    }
    AutomationProcess &m_app;
    QString m_folder;
    ScriptMode m_mode;
};

// The session's keyboard device, as a keyboard that is plugged out and in.
class PluggableKeyboard
{
public:
    PluggableKeyboard()
    {
        m_display = XOpenDisplay(nullptr);
        int major = 2, minor = 2;
        XIQueryVersion(m_display, &major, &minor);
        int count = 0;
        XIDeviceInfo *devices = XIQueryDevice(m_display, XIAllDevices, &count);
        for (int i = 0; i < count; ++i)
            if (devices[i].use == XISlaveKeyboard && !QByteArray(devices[i].name).contains("XTEST"))
                m_id = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
        if (m_id)
            m_device = XOpenDevice(m_display, XID(m_id));
    }
    ~PluggableKeyboard()
    {
        setPlugged(true);
        if (m_device)
            XCloseDevice(m_display, m_device);
        XCloseDisplay(m_display);
    }
    bool isThere() const { return m_device != nullptr; }
    void setPlugged(bool plugged)
    {
        const Atom enabled = XInternAtom(m_display, "Device Enabled", False);
        unsigned char value = plugged ? 1 : 0;
        XIChangeProperty(m_display, m_id, enabled, XA_INTEGER, 8, PropModeReplace, &value, 1);
        XSync(m_display, False);
    }
    // A key typed on it.
    void type(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeDeviceKeyEvent(m_display, m_device, code, True, nullptr, 0, 0);
        XTestFakeDeviceKeyEvent(m_display, m_device, code, False, nullptr, 0, 0);
        XSync(m_display, False);
    }

private:
    Display *m_display = nullptr;
    int m_id = 0;
    XDevice *m_device = nullptr;
};

} // namespace

TEST(ScriptKeysProcessOnX11, ADelayedEntryScriptTypesPastKeyboardProtectionAndNobodyElseDoes)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());

    KeyLog log;
    const QString done = TestSupport::scratchDirectory() + QStringLiteral("/typed");
    AutomationProcess app;
    // Waits for the test's go-ahead, types, and holds its connection a little.
    ScriptMode mode(app, displays,
                    QStringLiteral("while [[ ! -e '%1.go' ]]; do sleep 0.05; done\n"
                                   "xdotool windowfocus --sync %2 type --delay 40 abc\n"
                                   "touch '%1'\nsleep 0.3\n")
                        .arg(done)
                        .arg(log.window()));
    const QString id = mode.id();
    const auto scriptState = [&] { return mode.scriptState(); };

    app.result(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return scriptState() == QLatin1String("running"); }, 15000));
    // Someone else's synthetic keys while the script waits: held.
    log.focus();
    xdotool({QStringLiteral("type"), QStringLiteral("xy")});
    QTest::qWait(300);
    EXPECT_EQ(log.typed(), QString()) << "keys from outside the script are held";

    QFile go(done + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == QLatin1String("abc"); }, 10000))
        << "the script's keys reach its window; got " << log.typed().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scriptState() == QLatin1String("completed"); }, 15000));

    // Once the script has ended, the keyboard is held again.
    QTest::qWait(300);
    log.focus();
    xdotool({QStringLiteral("type"), QStringLiteral("zz")});
    QTest::qWait(300);
    EXPECT_EQ(log.typed(), QLatin1String("abc")) << "keys after the script are held";
}

// xdotool without a delay between keys types as fast as a program can: each
// run must arrive whole and in order, with keys typed on a keyboard meanwhile
// held. One script serves every run: it waits for each command file, runs
// it, and says when it is done.
TEST(ScriptKeysUnderWindowManager, AFastScriptsKeysArriveWholeAndInOrder)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());

    KeyLog log;
    const QString folder = TestSupport::scratchDirectory();
    AutomationProcess app;
    ScriptMode mode(app, displays,
                    QStringLiteral("for ((i = 0; ; i++)); do\n"
                                   "  while [[ ! -e '%1/go'$i ]]; do sleep 0.02; done\n"
                                   "  . '%1/go'$i\n"
                                   "  : > '%1/done'$i\n"
                                   "done\n")
                        .arg(folder));
    int run = 0;
    // Hands `command` to the script; its file shows up once the command ended.
    const auto post = [&](const QString &command) {
        QSaveFile go(folder + QStringLiteral("/go%1").arg(run));
        EXPECT_TRUE(go.open(QIODevice::WriteOnly) && go.write(command.toUtf8() + '\n') > 0 && go.commit());
        return folder + QStringLiteral("/done%1").arg(run++);
    };
    const auto ended = [](const QString &done) { return QTest::qWaitFor([&] { return QFile::exists(done); }, 10000); };
    const auto inScript = [&](const QString &command) { return ended(post(command)); };
    app.result(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), mode.id()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode.scriptState() == QLatin1String("running"); }, 15000));
    const QString focusLog = QStringLiteral("xdotool windowfocus --sync %1").arg(log.window());
    ASSERT_TRUE(inScript(focusLog));

    struct Case
    {
        const char *name;
        const char *command;
        const char *typed;
    };
    const Case cases[] = {
        {"letters", "type --delay 0 abcdefgh", "abcdefgh"},
        {"letters that need Shift", "type --delay 0 'Hi There!'", "Hi There!"},
        {"chords", "key --delay 0 shift+a b ctrl+c", "Ab\x03"},
        {"a key held over others", "keydown --delay 0 shift key --delay 0 x y z keyup --delay 0 shift", "XYZ"},
    };
    constexpr int kRuns = 6;
    for (const Case &test : cases)
        for (int i = 0; i < kRuns; ++i) {
            SCOPED_TRACE(testing::Message() << test.name << ", run " << i + 1);
            log.clear();
            // Connected a moment before typing: a program gone within
            // milliseconds of connecting may be gone before a loaded machine
            // looks its process up, and its keys are then held.
            ASSERT_TRUE(inScript(QStringLiteral("xdotool sleep 0.1 %1").arg(QLatin1String(test.command))));
            const QString expected = QLatin1String(test.typed);
            EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == expected; }, 15000))
                << "got \"" << log.typed().toStdString() << '"';
        }

    // A key the script holds down repeats as a key typed on a keyboard does.
    log.clear();
    ASSERT_TRUE(inScript(QStringLiteral("xdotool keydown a sleep 1 keyup a")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed().size() > 1; }, 15000));
    EXPECT_EQ(log.typed(), QString(log.typed().size(), QLatin1Char('a')));

    // While the script's xdotool is still connected, keys of another program
    // and of a keyboard plugged in meanwhile are held.
    PluggableKeyboard keyboard;
    ASSERT_TRUE(keyboard.isThere());
    keyboard.setPlugged(false);
    log.clear();
    const QString done = post(QStringLiteral("xdotool sleep 0.1 key --delay 0 a b c sleep 1.5"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == QLatin1String("abc"); }, 15000))
        << "got \"" << log.typed().toStdString() << '"';
    xdotool({QStringLiteral("type"), QStringLiteral("xy")});
    keyboard.setPlugged(true);
    keyboard.type(XK_q);
    QTest::qWait(300);
    EXPECT_EQ(log.typed().toStdString(), "abc") << "keys from outside the script are held";
    EXPECT_TRUE(ended(done));
    post(QStringLiteral("exit 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mode.scriptState() == QLatin1String("completed"); }, 15000));
}


// The program's own pop-up takes the keyboard while it shows; however it
// closes, protection holds the keyboard again afterwards.
TEST(KeyboardProtectionUnderWindowManager, KeysStayHeldAfterTheModePickerCloses)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    KeyLog log;
    log.focus();
    AutomationProcess app;
    app.prepareSettings = [](UserDefaults &settings) {
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {}, realPlatform());
    const auto resting = [&] {
        return app.result(QStringLiteral("get_status")).value(QStringLiteral("resting")).toBool();
    };
    xdotool({QStringLiteral("key"), QStringLiteral("super+alt+shift+z")});
    ASSERT_TRUE(QTest::qWaitFor(resting, 15000));
    // Held once the covers are up.
    ASSERT_TRUE(log.keysAreHeld());

    struct Way
    {
        const char *name;
        QStringList close;
    };
    const Way ways[] = {
        {"Escape", {QStringLiteral("key"), QStringLiteral("Escape")}},
        {"a click beside it", {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("900"), QStringLiteral("click"), QStringLiteral("1")}},
        // The mode in force, where the picker starts: another mode would end
        // the rest, and with it what this checks, once its covers have faded.
        {"an item chosen", {QStringLiteral("key"), QStringLiteral("Return")}},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("500")});
        xdotool({QStringLiteral("key"), QStringLiteral("super+alt+shift+k")});
        ASSERT_TRUE(QTest::qWaitFor([] { return shownPopups() > 0; }, 10000)) << "the mode picker opens";
        xdotool(way.close);
        ASSERT_TRUE(QTest::qWaitFor([] { return shownPopups() == 0; }, 10000)) << "and closes";
        ASSERT_TRUE(resting());
        log.focus();
        xdotool({QStringLiteral("type"), QStringLiteral("xyz")});
        // The key log window is on this connection's queue before a later
        // sync returns: what reached it by now would show.
        QTest::qWait(500);
        EXPECT_EQ(log.typed().toStdString(), "") << "keys reach no other program";
        log.clear();
    }
}

// Another program typing while the script types changes nothing of what it
// types: its letters are held back, and its Shift, though on the keyboard
// the two share, leaves the script's letters as they were.
TEST(ScriptKeysUnderWindowManager, AnotherProgramsShiftLeavesTheScriptsTextAsItIs)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());
    KeyLog log;
    AutomationProcess app;
    TypingRuns runs(app, displays, log, QStringLiteral("xdotool sleep 0.1 type --delay 40 'abc Hi There! abc Hi There!'"));
    ASSERT_TRUE(runs.start());
    const QString expected = QStringLiteral("abc Hi There! abc Hi There!");

    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run + 1);
        log.clear();
        ASSERT_TRUE(runs.go(run));
        ASSERT_TRUE(runs.typing(run));
        QTest::qWait(300);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("25"), QStringLiteral("QQQQQQQQQQQQQQQQQQQQ")});
        ASSERT_TRUE(runs.done(run));
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == expected; }, 15000))
            << "got \"" << log.typed().toStdString() << '"';
    }
}

// The recorder that tells the script's keys from others' may lag behind the
// keys, as on a loaded machine: the keys wait for it and arrive whole and in
// order, while the program goes on answering rather than waiting with them.
TEST(ScriptKeysUnderWindowManager, KeysWaitingForTheirRecordHoldUpNothingElse)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());
    // Each key request reaches the program a quarter of a second late.
    qputenv("NIMBRELLA_TEST_KEY_RECORD_DELAY_MS", "250");
    const auto unset = qScopeGuard([] { qunsetenv("NIMBRELLA_TEST_KEY_RECORD_DELAY_MS"); });
    KeyLog log;
    AutomationProcess app;
    // Connected until its late records are in: a program gone by the time
    // the recorder looks it up counts as unknown.
    TypingRuns runs(app, displays, log, QStringLiteral("xdotool sleep 0.1 key --delay 0 a b c d e f g h sleep 5"));
    ASSERT_TRUE(runs.start());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run + 1);
        log.clear();
        ASSERT_TRUE(runs.go(run));
        ASSERT_TRUE(runs.typing(run));
        // Typed by now, their records some seconds away.
        QTest::qWait(400);
        EXPECT_TRUE(app.call(QStringLiteral("get_status")).value(QStringLiteral("ok")).toBool());
        EXPECT_NE(log.typed().toStdString(), "abcdefgh") << "the program answered only once every key had its record";
        ASSERT_TRUE(runs.done(run));
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == QLatin1String("abcdefgh"); }, 15000))
            << "got \"" << log.typed().toStdString() << '"';
    }
}

// A keyboard plugged in as the mode starts and typed on: its keys are held,
// and every key of the script still arrives.
TEST(ScriptKeysUnderWindowManager, AKeyboardPluggedInAsTheModeStartsCostsTheScriptNoKey)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());
    PluggableKeyboard keyboard;
    ASSERT_TRUE(keyboard.isThere());
    KeyLog log;
    const QString done = TestSupport::scratchDirectory() + QStringLiteral("/done");
    AutomationProcess app;
    ScriptMode mode(app, displays,
                    QStringLiteral("xdotool windowfocus --sync %2\n"
                                   "xdotool sleep 0.1 type --delay 0 abcdefgh\n"
                                   "xdotool sleep 0.1 type --delay 0 ' Hi There! '\n"
                                   "xdotool sleep 0.1 key --delay 0 shift+a b ctrl+c\n"
                                   "xdotool sleep 0.1 keydown --delay 0 shift key --delay 0 x y z keyup --delay 0 shift\n"
                                   ": > '%1'\n")
                        .arg(done)
                        .arg(log.window()));
    const QString expected = QStringLiteral("abcdefgh Hi There! Ab\x03XYZ");
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run + 1);
        QFile::remove(done);
        log.clear();
        keyboard.setPlugged(false);
        // Refused while the last rest is still ending.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return app.call(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), mode.id()}})
                .value(QStringLiteral("ok"))
                .toBool();
        }, 15000));
        QTest::qWait(500);
        keyboard.setPlugged(true);
        for (const KeySym key : {XK_q, XK_w, XK_e})
            keyboard.type(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == expected; }, 15000))
            << "got \"" << log.typed().toStdString() << '"';
        app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.scriptState() != QLatin1String("running"); }, 15000));
    }
}

// Run by the script of the test below as a program of its own: types the
// letters of NIMBRELLA_TEST_DEVICE_KEYS as device events of the XTEST
// keyboard, as some input tools do, rather than as core keyboard events.
TEST(XTestDeviceTyper, TypesItsLetters)
{
    const QByteArray letters = qgetenv("NIMBRELLA_TEST_DEVICE_KEYS");
    if (letters.isEmpty())
        GTEST_SKIP() << "run by the script of TheScriptsKeysMadeAsDeviceEventsArriveToo";
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    // Connected a moment before typing, as the other checks' xdotool is.
    QThread::msleep(100);
    int count = 0;
    XDevice *device = nullptr;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count && !device; ++i)
        if (devices[i].use == XISlaveKeyboard && QByteArray(devices[i].name).contains("XTEST"))
            device = XOpenDevice(display, XID(devices[i].deviceid));
    XIFreeDeviceInfo(devices);
    ASSERT_TRUE(device);
    for (const char letter : letters) {
        const KeyCode code = XKeysymToKeycode(display, KeySym(letter));
        XTestFakeDeviceKeyEvent(display, device, code, True, nullptr, 0, 0);
        XTestFakeDeviceKeyEvent(display, device, code, False, nullptr, 0, 0);
    }
    XSync(display, False);
    XCloseDevice(display, device);
    XCloseDisplay(display);
}

TEST(ScriptKeysUnderWindowManager, TheScriptsKeysMadeAsDeviceEventsArriveToo)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());
    KeyLog log;
    const QString done = TestSupport::scratchDirectory() + QStringLiteral("/done");
    AutomationProcess app;
    ScriptMode mode(app, displays,
                    QStringLiteral("xdotool windowfocus --sync %2\n"
                                   "NIMBRELLA_TEST_DEVICE_KEYS=abcdef '%3' '--gtest_filter=XTestDeviceTyper.*'\n"
                                   ": > '%1'\n")
                        .arg(done)
                        .arg(log.window())
                        .arg(QCoreApplication::applicationFilePath()));
    app.result(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), mode.id()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == QLatin1String("abcdef"); }, 15000))
        << "got \"" << log.typed().toStdString() << '"';
}

// A window manager that maps the covers late, as on a busy machine, leaves
// the focus where the script put it: no window of the program takes it while
// the covers cannot hold the keyboard yet, and every key the script types
// once they do arrives.
TEST(ScriptKeysUnderWindowManager, CoversMappedLateTakeNoFocusFromTheScript)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const pid_t manager = pid_t(qEnvironmentVariableIntValue("NIMBRELLA_TEST_WINDOW_MANAGER_GROUP"));
    if (manager <= 0)
        GTEST_SKIP() << "needs a window manager of the runner's (run-on-xvfb.sh --window-manager)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());
    KeyLog log;
    // Focus leaving the log window, seen on a connection of its own; a grab's
    // own focus events do not count.
    Display *watcher = XOpenDisplay(nullptr);
    ASSERT_TRUE(watcher);
    XSelectInput(watcher, Window(log.window()), FocusChangeMask);
    XSync(watcher, False);
    const auto focusTakenAway = [watcher] {
        bool taken = false;
        while (XPending(watcher)) {
            XEvent event;
            XNextEvent(watcher, &event);
            taken = taken
                || (event.type == FocusOut && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior
                    && event.xfocus.detail != NotifyPointer);
        }
        return taken;
    };
    const QString folder = TestSupport::scratchDirectory();
    AutomationProcess app;
    ScriptMode mode(app, displays,
                    QStringLiteral("xdotool windowfocus --sync %2\n"
                                   ": > '%1/focused'\n"
                                   "while [[ ! -e '%1/go' ]]; do sleep 0.02; done\n"
                                   "xdotool sleep 0.1 type --delay 0 abcdef\n"
                                   ": > '%1/done'\n")
                        .arg(folder)
                        .arg(log.window()));
    struct Resume
    {
        pid_t group;
        ~Resume() { ::kill(-group, SIGCONT); }
    } resume{manager};
    ASSERT_EQ(::kill(-manager, SIGSTOP), 0);
    app.result(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), mode.id()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/focused")); }, 15000));
    focusTakenAway();
    // Meanwhile the program tries to take the keyboard, and fails.
    QTest::qWait(1200);
    ::kill(-manager, SIGCONT);
    // The window manager maps the covers, and the program takes the keyboard.
    QTest::qWait(1500);
    EXPECT_FALSE(focusTakenAway()) << "the focus stayed with the window the script chose";
    QSaveFile go(folder + QStringLiteral("/go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly) && go.commit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/done")); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == QLatin1String("abcdef"); }, 15000))
        << "got \"" << log.typed().toStdString() << '"';
    XCloseDisplay(watcher);
}

// A screen reader started while an entry script runs, which switches the
// program's accessibility on mid-rest: the script's keys still arrive whole,
// and another program's stay held. Run on a session bus of its own.
TEST(ScriptKeysWithScreenReader, AScreenReaderStartedDuringTheRestLeavesTheScriptsKeysAlone)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    const QStringList displays = restDisplays();
    ASSERT_FALSE(displays.isEmpty());
    KeyLog log;
    AutomationProcess app;
    TypingRuns runs(app, displays, log, QStringLiteral("xdotool sleep 0.1 type --delay 20 'abc Hi There!'"));
    ASSERT_TRUE(runs.start());
    AccessibilityBus accessibility;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "no screen reader" : "a screen reader started meanwhile");
        if (run == 1) {
            ASSERT_TRUE(accessibility.open()) << "needs the accessibility bus (at-spi2-core) on the session bus";
            // The program's accessibility bridge comes up on its own time.
            QTest::qWait(2000);
        }
        log.clear();
        ASSERT_TRUE(runs.go(run));
        ASSERT_TRUE(runs.done(run));
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.typed() == QLatin1String("abc Hi There!"); }, 15000))
            << "got \"" << log.typed().toStdString() << '"';
    }
    log.clear();
    log.focus();
    xdotool({QStringLiteral("type"), QStringLiteral("xyz")});
    QTest::qWait(500);
    EXPECT_EQ(log.typed().toStdString(), "") << "another program's keys stay held";
}
