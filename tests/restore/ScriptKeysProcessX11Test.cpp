// The real program on a real X server, keyboard protection on: the keys a
// custom mode's delayed entry script types with xdotool reach the window the
// script aims at, while keys from anyone else stay held, before the script
// and after it. Run by tests/support/run-on-xvfb.sh; skipped without X11 or
// xdotool.
#include "support/AutomationProcess.h"

#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool canType()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

QHash<QString, QString> realPlatform()
{
    return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}};
}

// A window of the test's own that writes down what is typed into it.
class KeyLog
{
public:
    KeyLog()
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~KeyLog() { XCloseDisplay(m_display); }
    unsigned long window() const { return m_window; }
    QString typed()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != KeyPress)
                continue;
            char text[8] = {};
            KeySym sym = 0;
            const int length = XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
            m_typed += QString::fromLatin1(text, length);
        }
        return m_typed;
    }
    void focus()
    {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
    QString m_typed;
};

void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

} // namespace

TEST(ScriptKeysProcessOnX11, ADelayedEntryScriptTypesPastKeyboardProtectionAndNobodyElseDoes)
{
    if (!canType())
        GTEST_SKIP() << "needs X11 and xdotool (tests/support/run-on-xvfb.sh)";
    QStringList displays;
    {
        AutomationProcess probe;
        probe.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {}, realPlatform());
        for (const QJsonValue &display :
             probe.result(QStringLiteral("list_rest_displays")).value(QStringLiteral("displays")).toArray())
            displays << display.toObject().value(QStringLiteral("id")).toString();
    }
    ASSERT_FALSE(displays.isEmpty());

    KeyLog log;
    const QString done = TestSupport::scratchDirectory() + QStringLiteral("/typed");
    NimboRestScene typing;
    AutomationProcess app;
    app.prepareSettings = [&](UserDefaults &settings) {
        settings.setValue(QStringLiteral("nimboKeyboardProtection"), true);
        NimboDisplayStyleLibrary library(settings);
        NimboDisplayStyle plain = NimboDisplayStyleLibrary::starterStyle(NimboStyle::solid);
        plain.id = QUuid::createUuid();
        plain.name = QStringLiteral("Plain");
        library.save(plain);
        QList<NimboRestScene::Display> covered;
        for (const QString &id : std::as_const(displays))
            covered.append({id, id, plain.id});
        typing = NimboRestScene::make(QStringLiteral("Typing"), covered, {}, NimboRestScene::Icon::generic);
        NimboRestScene::save({typing}, settings);
        NimboModeScript script;
        script.enabled = true;
        script.delaySeconds = 1;
        // Waits for the test's go-ahead, types, and holds its connection a little.
        script.source = QStringLiteral("while [[ ! -e '%1.go' ]]; do sleep 0.05; done\n"
                                       "xdotool windowfocus --sync %2 type --delay 40 abc\n"
                                       "touch '%1'\nsleep 0.3\n")
                            .arg(done)
                            .arg(log.window());
        script.save(typing.id, settings);
    };
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_scenes"), {}, realPlatform());
    const QString id = NimboRestScene::uuidString(typing.id);
    const auto scriptState = [&] {
        for (const QJsonValue &scene : app.result(QStringLiteral("list_rest_scenes")).value(QStringLiteral("scenes")).toArray())
            if (scene.toObject().value(QStringLiteral("id")).toString() == id)
                return scene.toObject().value(QStringLiteral("entry_script")).toObject().value(QStringLiteral("state")).toString();
        return QString();
    };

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
