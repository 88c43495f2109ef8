// The desktop's display preferences followed while the program runs, inside
// whole desktop sessions (tests/support/run-on-wayland.sh --plasma-session,
// --gnome-session) with their own settings portals; skipped elsewhere.
#include "platform/linux/PortalDesktopAccessibility.h"
#include "support/WaylandTestSupport.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// True only if the program started, ended by itself within 20 seconds and returned 0. Its output
// goes to the test's own, where a failing tool can be read.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// As System Settings writes the animation speed: the key file, then KConfig's
// announcement of what it wrote (kwriteconfig5 of Plasma 5.27 cannot send it).
void writeAnimationSpeed(const QString &factor)
{
    // A failed assertion leaves this function at once, so no change is announced that was not
    // written.
    ASSERT_TRUE(run(QStringLiteral("kwriteconfig5"), {QStringLiteral("--file"), QStringLiteral("kdeglobals"), QStringLiteral("--group"),
                                                      QStringLiteral("KDE"), QStringLiteral("--key"),
                                                      QStringLiteral("AnimationDurationFactor"), factor}));
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/kdeglobals"), QStringLiteral("org.kde.kconfig.notify"),
                                                     QStringLiteral("ConfigChanged"));
    using Groups = QMap<QString, QList<QByteArray>>;
    // QtDBus can send a custom type only once it is registered, and the map is built on the list,
    // so both are made known before the message is filled.
    qDBusRegisterMetaType<QList<QByteArray>>();
    qDBusRegisterMetaType<Groups>();
    // The announcement maps each changed group to the names of its changed keys. It carries no
    // value: a listener has to read the new factor elsewhere.
    signal << QVariant::fromValue(Groups{{QStringLiteral("KDE"), {"AnimationDurationFactor"}}});
    // A connection of its own, apart from the session bus connection the object under test uses,
    // so the signal comes from another sender, as it would from another program.
    QDBusConnection writer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kconfig-writer"));
    writer.send(signal);
}

// Made once the portal has had time to answer what was asked at start.
std::unique_ptr<PortalDesktopAccessibility> started()
{
    auto desktop = std::make_unique<PortalDesktopAccessibility>(QDBusConnection::sessionBus());
    // qWait keeps the event loop running, so replies and signals are handled meanwhile; a plain
    // sleep would leave them queued.
    QTest::qWait(3000);
    return desktop;
}

} // namespace

TEST(DesktopSettingsInPlasma, TheAnimationSpeedSetWhileRunningIsFollowed)
{
    if (WaylandTest::compositor() != QLatin1String("plasma-session"))
        GTEST_SKIP() << "needs a Plasma session";
    const auto desktop = started();
    ASSERT_FALSE(desktop->reducesMotion()) << "Plasma animates by default";
    // Attached after the start-up wait, so that changes reported while the first values came in
    // are not counted.
    QSignalSpy changed(desktop.get(), &DesktopAccessibility::changed);

    // A factor of 0 means no animation and must read as reduced motion; 0.5 merely shortens it and
    // must not.
    writeAnimationSpeed(QStringLiteral("0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reducesMotion(); }, 10000)) << "\"instant\" was not followed";
    // The write and its announcement together may be reported as one change, not two.
    EXPECT_EQ(changed.count(), 1);
    writeAnimationSpeed(QStringLiteral("0.5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->reducesMotion(); }, 10000)) << "a faster speed was not followed";
    EXPECT_EQ(changed.count(), 2);
}

// Goes through the whole cycle: off at the start, on, off again, then on before a second object is
// made. The setting belongs to the session, so it is reset at the end.
TEST(DesktopSettingsInGnome, HighContrastSwitchedOnWhileRunningIsFollowed)
{
    if (WaylandTest::compositor() != QLatin1String("gnome-session"))
        GTEST_SKIP() << "needs a GNOME session";
    const QString schema = QStringLiteral("org.gnome.desktop.a11y.interface");
    const auto desktop = started();
    ASSERT_FALSE(desktop->increasesContrast());
    QSignalSpy changed(desktop.get(), &DesktopAccessibility::changed);

    ASSERT_TRUE(run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("high-contrast"), QStringLiteral("true")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->increasesContrast(); }, 10000)) << "high contrast was not followed";
    // High contrast is expected to bring reduced transparency along, both within a single change
    // signal.
    EXPECT_TRUE(desktop->reducesTransparency());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("high-contrast"), QStringLiteral("false")}));
    // Waiting for the switch back shows that the value is followed in both directions, not just
    // raised once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->increasesContrast(); }, 10000));

    // A program started with it on sees it at once.
    ASSERT_TRUE(run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("high-contrast"), QStringLiteral("true")}));
    // Nothing changes after this second object is made, so it can know the value only from what it
    // asked at its start.
    EXPECT_TRUE(started()->increasesContrast());
    // Removes the stored value rather than writing false, which brings back the schema's default.
    // The result is not checked, as no later step depends on it.
    run(QStringLiteral("gsettings"), {QStringLiteral("reset"), schema, QStringLiteral("high-contrast")});
}
