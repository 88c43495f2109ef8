// The desktop's accessibility preferences through a stand-in settings portal
// on the session bus (run under dbus-run-session; skipped without one).
#include "platform/linux/PortalDesktopAccessibility.h"

#include "support/StandInSettingsPortal.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kAnimations = QStringLiteral("enable-animations");
const QString kDurationFactor = QStringLiteral("AnimationDurationFactor");

struct Held
{
    QString nameSpace, key;
    QVariant value;
};

// Made once the stand-in answered every key it was asked at start.
std::unique_ptr<PortalDesktopAccessibility> started(StandInSettingsPortal &portal)
{
    const int before = portal.reads();
    auto desktop = std::make_unique<PortalDesktopAccessibility>(QDBusConnection::sessionBus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.reads() - before >= 4; }, 10000));
    QTest::qWait(100);
    return desktop;
}

TEST(PortalDesktopAccessibilityTest, ReducedMotionFromWhicheverKeyTheDesktopLends)
{
    struct Case
    {
        const char *desktop;
        QList<Held> held;
        bool reduces;
    };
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
        {"contrast alone", {{kAppearance, QStringLiteral("contrast"), 1u}}, false},
        {"GNOME off beside a portal with no preference",
         {{kAppearance, kReducedMotion, 0u}, {kGnome, kAnimations, false}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        StandInSettingsPortal portal;
        if (!portal.start())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        for (const Held &h : c.held)
            portal.set(h.nameSpace, h.key, h.value);
        const auto desktop = started(portal);
        EXPECT_EQ(desktop->reducesMotion(), c.reduces);
    }
}

TEST(PortalDesktopAccessibilityTest, FollowsChangesAndTellsOnlyRealOnes)
{
    StandInSettingsPortal portal;
    if (!portal.start())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    portal.set(kGnome, kAnimations, true);
    const auto desktop = started(portal);
    QSignalSpy changed(desktop.get(), &DesktopAccessibility::changed);
    EXPECT_FALSE(desktop->reducesMotion());

    portal.change(kGnome, kAnimations, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->reducesMotion(); }, 10000));
    EXPECT_EQ(changed.count(), 1);
    // A second source saying the same changes nothing.
    portal.change(kKde, kDurationFactor, QStringLiteral("0"));
    portal.change(kGnome, kAnimations, true);
    QTest::qWait(200);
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
    EXPECT_FALSE(desktop->increasesContrast());
}

} // namespace
