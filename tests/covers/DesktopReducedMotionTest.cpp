// The desktop's reduced-motion setting, read through a stand-in settings
// portal on the session bus, reaching covers during a rest (run under
// dbus-run-session; skipped without a session bus).
#include "CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/covers/TidalGlowView.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/linux/PortalDesktopAccessibility.h"
#include "support/StandInSettingsPortal.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

class PortalCoversPlatform : public CoversTestPlatform
{
public:
    PortalCoversPlatform() { m_desktopAccessibility = std::make_unique<PortalDesktopAccessibility>(QDBusConnection::sessionBus()); }
};

class DesktopReducedMotionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        if (!portal.start())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // GNOME as Debian's portal lends it: animations switched off at start.
        portal.set(kGnome, kAnimations, false);
        platform = std::make_unique<PortalCoversPlatform>();
        first = platform->fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        controller = std::make_unique<Nimbrella>(*platform, QStringList{});
        controller->terminateProcess = [] {};
        NimboAccessibilityDisplayOptions::shared().follow(platform->desktopAccessibility());
    }
    void TearDown() override
    {
        controller.reset();
        NimboAccessibilityDisplayOptions::shared().follow(nullptr);
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
        platform.reset();
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }

    CoverWindow *cover() { return controller->covers.value(first); }
    // Steps through the next minute boundary; true when the clock flips its cards there.
    bool flipsAtTheNextMinute()
    {
        for (int step = 0; step < 310; ++step) {
            platform->fakeClock->advance(0.2);
            if (cover()->clockOverlay && cover()->clockOverlay->isFlipping())
                return true;
        }
        return false;
    }

    StandInSettingsPortal portal;
    std::unique_ptr<PortalCoversPlatform> platform;
    quint32 first = 0;
    std::unique_ptr<Nimbrella> controller;
};

TEST_F(DesktopReducedMotionTest, TheDesktopsSettingAtStartAndItsChangesDuringARestReachTheCovers)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return NimboAccessibilityDisplayOptions::shared().shouldReduceMotion(); }, 10000));

    controller->nimboStyle = NimboStyle::tidalGlow;
    NimboTextConfiguration text = controller->nimboText;
    text.enabled = true;
    text.opacity = 1;
    text.customText = QStringLiteral("Time to look away");
    text.effect = NimboTextEffect::typewriter;
    controller->setNimboText(text);
    NimboClockConfiguration clock = controller->nimboClock;
    clock.enabled = true;
    clock.style = NimboClockStyle::flip;
    controller->setNimboClock(clock);
    controller->toggleCover();
    ASSERT_TRUE(cover());
    // The covers come in at once, and nothing on them moves.
    EXPECT_FALSE(cover()->transitionStyle);
    ASSERT_TRUE(cover()->tidalGlowSurface());
    ASSERT_TRUE(cover()->textOverlay);
    ASSERT_TRUE(cover()->clockOverlay);
    EXPECT_FALSE(cover()->tidalGlowSurface()->isAnimating());
    EXPECT_FALSE(cover()->textOverlay->isAnimating());
    EXPECT_FALSE(flipsAtTheNextMinute());

    // Animations switched on in the desktop while the covers show.
    portal.change(kGnome, kAnimations, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return !NimboAccessibilityDisplayOptions::shared().shouldReduceMotion(); }, 10000));
    EXPECT_TRUE(cover()->tidalGlowSurface()->isAnimating());
    EXPECT_TRUE(cover()->textOverlay->isAnimating());
    EXPECT_TRUE(flipsAtTheNextMinute());

    // And reduced again, the newer portal's way.
    portal.change(kAppearance, QStringLiteral("reduced-motion"), 1u);
    ASSERT_TRUE(QTest::qWaitFor([] { return NimboAccessibilityDisplayOptions::shared().shouldReduceMotion(); }, 10000));
    EXPECT_FALSE(cover()->tidalGlowSurface()->isAnimating());
    EXPECT_FALSE(cover()->textOverlay->isAnimating());
    EXPECT_FALSE(flipsAtTheNextMinute());

    // Restoring takes the covers away at once.
    controller->toggleCover();
    EXPECT_TRUE(controller->covers.isEmpty());
}

} // namespace
