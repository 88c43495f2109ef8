// The desktop's accessibility preferences through a stand-in settings portal
// on the session bus (run under dbus-run-session; skipped without one).
#include "platform/linux/PortalDesktopAccessibility.h"

#include "support/StandInSettingsPortal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kAnimations = QStringLiteral("enable-animations");
const QString kDurationFactor = QStringLiteral("AnimationDurationFactor");
const QString kGnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");

// What KConfig sends as it writes kdeglobals: each group with the keys written.
void announceKdeGlobals(const QString &group, const QList<QByteArray> &keys)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/kdeglobals"), QStringLiteral("org.kde.kconfig.notify"),
                                                     QStringLiteral("ConfigChanged"));
    using Groups = QMap<QString, QList<QByteArray>>;
    // Both the inner list and the map have to be known to QtDBus before the map is put into a
    // message; otherwise it cannot be marshalled.
    qDBusRegisterMetaType<QList<QByteArray>>();
    qDBusRegisterMetaType<Groups>();
    signal << QVariant::fromValue(Groups{{group, keys}});
    // Uses a connection of its own, so that the signal reaches the object under test from another
    // bus client, as it would from another program.
    QDBusConnection writer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kconfig-writer"));
    writer.send(signal);
}

// One value that the portal already holds before the object under test starts.
struct Held
{
    QString nameSpace, key;
    QVariant value;
};

// Made once the stand-in answered every key it was asked at start.
std::unique_ptr<PortalDesktopAccessibility> started(StandInSettingsPortal &portal)
{
    // The portal counts reads over its whole life, so only the difference from here belongs to the
    // new object. Five are awaited: reduced motion, contrast, GNOME's animations and high
    // contrast, and KDE's duration factor.
    const int before = portal.reads();
    auto desktop = std::make_unique<PortalDesktopAccessibility>(QDBusConnection::sessionBus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.reads() - before >= 5; }, 10000));
    // A read counted by the portal may not have been answered yet on the other side, so the
    // replies get a moment to arrive.
    QTest::qWait(100);
    return desktop;
}

TEST(PortalDesktopAccessibilityTest, EachPreferenceFromWhicheverKeyTheDesktopLends)
{
    struct Case
    {
        const char *desktop;
        QList<Held> held;
        bool reduces;
        bool higherContrast = false;
    };
    // Any one source asking for less motion or more contrast is enough, and another source with no
    // preference does not overrule it. For KDE only a factor of zero, as text or number, means no
    // animation: 2.5 is merely slower, and "fast" is not read as zero.
    const Case cases[] = {
        {"says nothing", {}, false},
        {"newer portal, reduced", {{kAppearance, kReducedMotion, 1u}}, true},
        {"newer portal, no preference", {{kAppearance, kReducedMotion, 0u}}, false},
        {"GNOME, animations off", {{kGnome, kAnimations, false}}, true},
        {"GNOME, animations on", {{kGnome, kAnimations, true}}, false},
        {"KDE, no animation", {{kKde, kDurationFactor, QStringLiteral("0")}}, true},
        {"KDE, slower animation", {{kKde, kDurationFactor, QStringLiteral("2.5")}}, false},
        {"KDE, as a number", {{kKde, kDurationFactor, 0.0}}, true},
        {"KDE, unreadable", {{kKde, kDurationFactor, QStringLiteral("fast")}}, false},
        {"contrast alone", {{kAppearance, QStringLiteral("contrast"), 1u}}, false, true},
        {"GNOME 43, high contrast", {{kGnomeAccessibility, QStringLiteral("high-contrast"), true}}, false, true},
        {"GNOME 43, high contrast off", {{kGnomeAccessibility, QStringLiteral("high-contrast"), false}}, false},
        {"GNOME high contrast beside a portal with no preference",
         {{kAppearance, QStringLiteral("contrast"), 0u}, {kGnomeAccessibility, QStringLiteral("high-contrast"), true}}, false,
         true},
        {"GNOME off beside a portal with no preference",
         {{kAppearance, kReducedMotion, 0u}, {kGnome, kAnimations, false}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        // A new portal for each case, so that no key from the case before is still held.
        StandInSettingsPortal portal;
        if (!portal.start())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // The values are set before the object is made, so they must be picked up by its first
        // reads and not through change signals.
        for (const Held &h : c.held)
            portal.set(h.nameSpace, h.key, h.value);
        const auto desktop = started(portal);
        EXPECT_EQ(desktop->reducesMotion(), c.reduces);
        EXPECT_EQ(desktop->increasesContrast(), c.higherContrast);
        // Reduced transparency has no key of its own here: it is expected to follow higher
        // contrast in each case.
        EXPECT_EQ(desktop->reducesTransparency(), c.higherContrast);
    }
}

TEST(PortalDesktopAccessibilityTest, FollowsChangesAndTellsOnlyRealOnes)
{
    StandInSettingsPortal portal;
    if (!portal.start())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    portal.set(kGnome, kAnimations, true);
    const auto desktop = started(portal);
    // Made after the start is complete, so only later changes are counted.
    QSignalSpy changed(desktop.get(), &DesktopAccessibility::changed);
    EXPECT_FALSE(desktop->reducesMotion());

    portal.change(kGnome, kAnimations, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reducesMotion(); }, 10000));
    EXPECT_EQ(changed.count(), 1);
    // A second source saying the same changes nothing.
    portal.change(kKde, kDurationFactor, QStringLiteral("0"));
    portal.change(kGnome, kAnimations, true);
    // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives a
    // wrong signal time to arrive.
    QTest::qWait(200);
    // GNOME's animations are on again, but KDE's factor of 0 still asks for less motion. The
    // result changes only when KDE goes to 1 as well.
    EXPECT_TRUE(desktop->reducesMotion());
    EXPECT_EQ(changed.count(), 1);
    portal.change(kKde, kDurationFactor, QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->reducesMotion(); }, 10000));
    EXPECT_EQ(changed.count(), 2);
    // Other keys of the same namespaces are not taken for these.
    portal.change(kGnome, QStringLiteral("gtk-theme"), QStringLiteral("Adwaita"));
    portal.change(kAppearance, QStringLiteral("color-scheme"), 1u);
    QTest::qWait(200);
    EXPECT_FALSE(desktop->reducesMotion());
    EXPECT_EQ(changed.count(), 2);
    portal.change(kAppearance, kReducedMotion, 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reducesMotion(); }, 10000));
    // Reduced motion and contrast share a portal namespace, so a change of the one must not be
    // taken for the other.
    EXPECT_FALSE(desktop->increasesContrast());
}

// GNOME 43's portal lends its own key, and tells of its changes.
TEST(PortalDesktopAccessibilityTest, GnomesHighContrastIsFollowed)
{
    StandInSettingsPortal portal;
    if (!portal.start())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const auto desktop = started(portal);
    QSignalSpy changed(desktop.get(), &DesktopAccessibility::changed);
    portal.change(kGnomeAccessibility, QStringLiteral("high-contrast"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->increasesContrast(); }, 10000));
    // One signal for the change, although transparency follows contrast.
    EXPECT_EQ(changed.count(), 1);
}

// KDE's portal lends kdeglobals but announces none of its changes, and
// answers from what it read before: KConfig's own announcement of the key
// has the file read again, and a key taken away is the default again.
TEST(PortalDesktopAccessibilityTest, KdesAnimationSpeedIsReadAgainWhenKdeSaysItWasWritten)
{
    StandInSettingsPortal portal;
    if (!portal.start())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Kept so that later tests in the same process find the environment as it was.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    // Set before the object is made, so that it never sees the real user's configuration.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const auto write = [&](const QByteArray &text) {
        QFile file(config.filePath(QStringLiteral("kdeglobals")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const auto desktop = started(portal);
    QSignalSpy changed(desktop.get(), &DesktopAccessibility::changed);

    // The zero counts only in the [KDE] group. The same key under [General], and a group whose
    // name merely starts with "KDE", are there to catch a loose match.
    write("[General]\nAnimationDurationFactor=0\n\n[KDE]\nSingleClick=false\nAnimationDurationFactor=0\n[KDE Action Restrictions]\n");
    // Right key in the wrong group, then right group with the wrong key. Neither may cause the
    // file to be read, so the zero already in it stays unnoticed.
    announceKdeGlobals(QStringLiteral("General"), {"AnimationDurationFactor"});
    announceKdeGlobals(QStringLiteral("KDE"), {"SingleClick"});
    QTest::qWait(300);
    EXPECT_FALSE(desktop->reducesMotion()) << "another key was written";
    // The key has 23 characters, and the explicit length of 24 keeps the zero byte after it. The
    // key must be recognised with that byte, and also when it is not the first in the list; the
    // later announcement sends it without the byte.
    announceKdeGlobals(QStringLiteral("KDE"), {"SingleClick", QByteArray("AnimationDurationFactor\0", 24)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reducesMotion(); }, 10000));
    EXPECT_EQ(changed.count(), 1);

    // The file is replaced whole, so the factor is now missing. That must count as normal
    // animation and not leave the earlier zero in force.
    write("[KDE]\nSingleClick=false\n");
    announceKdeGlobals(QStringLiteral("KDE"), {"AnimationDurationFactor"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->reducesMotion(); }, 10000));
    EXPECT_EQ(changed.count(), 2);
    // A null value means that the variable was not set at all, which differs from set but empty,
    // so it is removed and not set to an empty text.
    if (before.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
}

} // namespace
