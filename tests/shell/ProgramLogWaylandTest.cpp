// What the real program writes to its log through a plain session on a
// Wayland compositor with a keyboard: the first launch's Quick Setup, a rest
// whose covers take the keyboard and give it back, the settings window
// opened again. Qt's own warnings about the keyboard moving between its
// windows and the program's own surfaces are not the user's business.
// Run by tests/support/run-on-wayland.sh (sway, KWin); skipped elsewhere.
#include "support/AutomationProcess.h"
#include "support/WaitUntil.h"
#include "support/WaylandTestSupport.h"
#include "support/WaylandVirtualInput.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WaylandTest;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool resting(AutomationProcess &app)
{
    return app.call(QStringLiteral("get_status")).value(QStringLiteral("result")).toObject().value(QStringLiteral("resting")).toBool();
}

} // namespace

TEST(ProgramLogOnWayland, ARestAndTheSettingsLeaveNoWarningOfQtsKeyboardFocus)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland")
        || (compositor() != QLatin1String("sway") && compositor() != QLatin1String("kwin")))
        GTEST_SKIP() << "needs headless sway or KWin (tests/support/run-on-wayland.sh)";
    WaylandVirtualInput input(outputLayoutSize());
    ASSERT_TRUE(input.isReady()) << "the compositor lends the test no keyboard";
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    AutomationProcess app;
    app.errorFile = logs.filePath(QStringLiteral("program.log"));
    app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
              {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("NIMBRELLA_PLATFORM"), QStringLiteral("linux")}});
    settle(1500); // Quick Setup opens and takes the keyboard

    const QJsonObject started = app.result(QStringLiteral("set_rest_mode"),
                                           {{QStringLiteral("enabled"), true}, {QStringLiteral("scope"), QStringLiteral("all")}});
    ASSERT_GE(started.value(QStringLiteral("covered_displays")).toInt(), 1);
    settle(2000); // the covers show and take the keyboard
    app.result(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), false}});
    ASSERT_TRUE(waitUntil([&] { return !resting(app); }, 15000));
    settle(1500); // the covers are gone, and the keyboard with them

    QProcess again;
    again.setProcessEnvironment(app.environment);
    again.start(app.executable(), {});
    ASSERT_TRUE(again.waitForFinished(15000)) << "a second launch hands over and ends";
    settle(2000); // the settings window opens and takes the keyboard
    ASSERT_EQ(app.app.state(), QProcess::Running);

    static const QRegularExpression qtFocusWarning(
        QStringLiteral("^.*(QObject::(connect|disconnect)|wl_keyboard\\.(enter|leave)).*$"), QRegularExpression::MultilineOption);
    QStringList found;
    for (auto m = qtFocusWarning.globalMatch(readAll(app.errorFile)); m.hasNext();)
        found << m.next().captured(0);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
