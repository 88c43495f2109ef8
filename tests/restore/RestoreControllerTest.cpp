#include "covers/CoversTestSupport.h"
#include "support/ContrastRatio.h"
#include "support/TestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/automation/NimboAutomationResult.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestoreButtonPosition.h"
#include "main/restore/RestorePanel.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

class RestoreControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        first = displays().addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        second = displays().addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        controller->terminateProcess = [this] { ++terminations; };
        controller->pointerLocation = [this] { return pointer; };
    }
    void TearDown() override
    {
        controller.reset();
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }
    FakeDisplaySystem &displays() { return *platform.fakeDisplays; }
    FakeClock &clock() { return *platform.fakeClock; }
    // The pointer moves to `to` over the cover there, as the window system reports it.
    void movePointer(const QPoint &to)
    {
        pointer = to;
        for (CoverWindow *cover : std::as_const(controller->covers))
            if (cover->geometry().contains(to)) {
                QMouseEvent move(QEvent::MouseMove, QPointF(to - cover->geometry().topLeft()), QPointF(to), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(cover->windowHandle(), &move);
            }
    }
    FakeSecretStore &secrets() { return static_cast<FakeSecretStore &>(platform.secretStore()); }
    void protectWithPIN(const QString &pin)
    {
        controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
        controller->defaults.setValue(QStringLiteral("nimbrellaRestorePINLength"), qint64(pin.size()));
        ASSERT_FALSE(controller->restorePINStore().save({NimboRestorePIN::record(pin, int(pin.size())).bytes, {}}, int(pin.size())));
    }
    NimboOwnerPasswordPrompt *prompt()
    {
        auto *context = dynamic_cast<NimboOwnerPasswordPrompt::Context *>(controller->restoreAuthentication().context());
        return context ? context->prompt() : nullptr;
    }
    void type(const QString &digits) { QTest::keyClicks(controller->activePINChallenge->field(), digits); }

    CoversTestPlatform platform;
    quint32 first = 0, second = 0;
    QPoint pointer{100, 100};
    int terminations = 0;
    std::unique_ptr<Nimbrella> controller;
};

} // namespace

TEST_F(RestoreControllerTest, FourWrongPINsLeaveOneTryTheFifthCoolsDownAndTheRightPINRestores)
{
    protectWithPIN(QStringLiteral("4711"));
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    ASSERT_TRUE(controller->restorePanel() && controller->restorePanel()->isVisible());

    controller->restoreFromPanel();
    NimboPINChallengeView *challenge = controller->activePINChallenge;
    ASSERT_TRUE(challenge);
    EXPECT_TRUE(challenge->isOverlay());
    CoverWindow *host = controller->covers.value(first);
    EXPECT_EQ(host->pinChallenge, challenge);
    EXPECT_TRUE(controller->restoreButtonAuthenticationActive);
    EXPECT_FALSE(controller->restoreButtonVisible);
    // Attached to the visible restore panel: bottom edges level.
    EXPECT_EQ(challenge->geometry().bottom(), controller->restorePanel()->geometry().bottom());
    EXPECT_NEAR(challenge->geometry().center().x(), controller->restorePanel()->geometry().center().x(), 1);

    for (int i = 0; i < 4; ++i)
        type(QStringLiteral("0000"));
    EXPECT_EQ(challenge->hintText(), L("PIN 不正确。还可尝试 %@ 次。", {QStringLiteral("1")}));
    EXPECT_TRUE(challenge->field()->pin().isEmpty());
    type(QStringLiteral("0000"));
    EXPECT_TRUE(challenge->isCoolingDown());
    EXPECT_EQ(challenge->hintText(), L("尝试次数已达上限，请在 %@ 后重试。", {QStringLiteral("1:00")}));
    type(QStringLiteral("4711")); // not taken during the cooldown
    EXPECT_EQ(controller->covers.size(), 2);
    clock().advance(30);
    EXPECT_EQ(challenge->hintText(), L("尝试次数已达上限，请在 %@ 后重试。", {QStringLiteral("0:30")}));
    clock().advance(30);
    EXPECT_FALSE(challenge->isCoolingDown());
    EXPECT_TRUE(challenge->field()->acceptsInput());

    type(QStringLiteral("4711"));
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_FALSE(controller->hasRestSession());
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_FALSE(controller->activePINChallenge);
    // The store holds the verifier, never the digits.
    for (const QByteArray &item : std::as_const(secrets().items))
        EXPECT_FALSE(item.contains("4711"));
}

TEST_F(RestoreControllerTest, CancellingTheChallengeKeepsTheRestAndAnUnreadablePINFallsBackToThePassword)
{
    protectWithPIN(QStringLiteral("123456"));
    controller->toggleCover();
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    controller->activePINChallenge->cancelPressed();
    EXPECT_FALSE(controller->activePINChallenge);
    // With the button faded, the challenge sits 32 points above the bottom
    // of the cover under the pointer.
    clock().advance(3.2);
    ASSERT_FALSE(controller->restoreButtonVisible);
    controller->restoreFromPanel(); // as the menu or a hot key would
    ASSERT_TRUE(controller->activePINChallenge);
    EXPECT_EQ(controller->activePINChallenge->geometry().bottom() + 1, controller->covers.value(first)->height() - 32);
    controller->activePINChallenge->cancelPressed();
    EXPECT_EQ(controller->covers.size(), 2);
    EXPECT_FALSE(controller->restoreButtonAuthenticationActive);
    EXPECT_TRUE(controller->restoreButtonVisible);

    // A store that cannot be read must not leave the covers up for good.
    secrets().failure = SecretStore::Status::locked;
    controller->restoreFromPanel();
    EXPECT_FALSE(controller->activePINChallenge);
    ASSERT_TRUE(prompt());
    prompt()->passwordField()->setText(QStringLiteral("owner-password"));
    prompt()->submit();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->covers.isEmpty());
}

TEST_F(RestoreControllerTest, ScreenLockCancelsAndEditingTheSettingDuringARestCannotSwitchProtectionOff)
{
    protectWithPIN(QStringLiteral("2580"));
    controller->toggleCover();
    // Written behind the controller's back: the rest stays protected.
    controller->defaults.setValue(QStringLiteral("verifyRestore"), false);
    EXPECT_TRUE(controller->hasProtectedRest());
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    static_cast<FakeSessionMonitor &>(platform.sessionMonitor()).lockScreen();
    controller->cancelRestoreVerification();
    EXPECT_FALSE(controller->activePINChallenge);
    controller->restoreFromPanel(); // locked: nothing is asked
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_EQ(controller->covers.size(), 2);
}

// The cover holding the PIN challenge goes while the other stays (its
// display taken out of the rest): the challenge moves to the cover that
// stays, with the digits typed so far, and takes the rest of the PIN there.
TEST_F(RestoreControllerTest, AChallengeWhoseCoverGoesMovesToOneThatStays)
{
    protectWithPIN(QStringLiteral("2580"));
    controller->toggleCover();
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    ASSERT_EQ(controller->activePINChallenge->window(), controller->covers.value(first));
    type(QStringLiteral("25"));

    controller->setDisplayNimbos({displays().display(first)->identifier}, false);
    EXPECT_EQ(controller->covers.keys(), QList<quint32>{second});
    ASSERT_TRUE(controller->restoreAuthenticationPending());
    ASSERT_TRUE(controller->activePINChallenge);
    EXPECT_EQ(controller->activePINChallenge->window(), controller->covers.value(second));
    EXPECT_TRUE(controller->activePINChallenge->isVisible());
    type(QStringLiteral("80"));
    EXPECT_TRUE(controller->covers.isEmpty());
}

TEST_F(RestoreControllerTest, WithoutVerificationTheButtonEndsTheRest)
{
    controller->toggleCover();
    ASSERT_TRUE(controller->restoreButton());
    EXPECT_EQ(controller->restoreButton()->text(), L("恢复全部显示"));
    controller->restoreButton()->click();
    EXPECT_TRUE(controller->covers.isEmpty());
    EXPECT_TRUE(!controller->restorePanel() || !controller->restorePanel()->isOnScreen());
    EXPECT_FALSE(controller->isPointerTracking());
}

TEST_F(RestoreControllerTest, QuitDuringAProtectedRestAsksThePINAndASessionEndNeverWaits)
{
    protectWithPIN(QStringLiteral("9876"));
    controller->toggleCover();
    EXPECT_EQ(controller->applicationShouldTerminate(), Nimbrella::TerminateReply::later);
    ASSERT_TRUE(controller->activePINChallenge);
    type(QStringLiteral("1111"));
    EXPECT_EQ(terminations, 0);
    type(QStringLiteral("9876"));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(controller->covers.isEmpty());

    // SIGTERM, logout or shutdown: no question, the program ends.
    controller = std::make_unique<Nimbrella>(platform, QStringList{});
    controller->terminateProcess = [this] { ++terminations; };
    controller->toggleCover();
    controller->quitNimbrella(); // the user's quit waits for the PIN
    ASSERT_TRUE(controller->restoreAuthenticationPending());
    controller->terminateForSession();
    EXPECT_EQ(terminations, 2);
    EXPECT_TRUE(controller->hasTerminated());
    EXPECT_FALSE(controller->activePINChallenge);
}

TEST_F(RestoreControllerTest, AQuitWhoseCleanUpNeverAnswersEndsAtItsDeadline)
{
    protectWithPIN(QStringLiteral("9876"));
    controller->toggleCover();
    ASSERT_EQ(controller->applicationShouldTerminate(), Nimbrella::TerminateReply::later);
    // The owner's PIN lets the quit go on to the clean-up; a reminder pass is
    // in flight and, with no event loop running here, never answers.
    controller->healthReminders().refresh();
    type(QStringLiteral("9876"));
    EXPECT_EQ(terminations, 0);
    // A second quit or a signal meanwhile neither ends it early nor keeps it alive.
    EXPECT_EQ(controller->applicationShouldTerminate(), Nimbrella::TerminateReply::cancel);
    controller->terminateForSession();
    clock().advance(Nimbrella::kTerminationDeadlineMs / 1000.0 - 0.1);
    EXPECT_EQ(terminations, 0);
    clock().advance(0.2);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(controller->hasTerminated());
    // The pass answering late ends nothing a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(terminations, 1);
}

TEST_F(RestoreControllerTest, ButtonFadesAfterThreeQuietSecondsUnlessAutoHideIsOff)
{
    controller->toggleCover();
    ASSERT_TRUE(controller->restoreButtonVisible);
    ASSERT_TRUE(controller->isPointerTracking());
    clock().advance(2.9);
    EXPECT_TRUE(controller->restoreButtonVisible);
    clock().advance(0.2);
    EXPECT_FALSE(controller->restoreButtonVisible);
    // Gone without a compositor too: nothing of it is drawn, nothing takes a click.
    EXPECT_FALSE(controller->restorePanel()->isVisible());
    EXPECT_TRUE(controller->restorePanel()->isOnScreen());
    // A movement over a cover brings it back, drawn inside that cover.
    movePointer(QPoint(2000, 300));
    EXPECT_TRUE(controller->restoreButtonVisible);
    EXPECT_TRUE(controller->restorePanel()->isVisible());
    EXPECT_EQ(controller->restorePanel()->cover(), controller->covers.value(second));
    EXPECT_TRUE(displays().display(second)->frame.contains(controller->restorePanel()->screenFrame()));

    controller->defaults.setValue(QStringLiteral("restoreButtonAutoHide"), false);
    clock().advance(10);
    EXPECT_TRUE(controller->restoreButtonVisible);
}

// A paused online video leaves its bottom band to the button: the button
// follows the pointer onto it (only a playing one keeps it away).
TEST_F(RestoreControllerTest, TheButtonFollowsThePointerOntoAPausedVideo)
{
    NimboAppearance appearance = controller->nimboAppearance;
    appearance.mediaAsset = NimboMediaAsset::youTubeAsset(QStringLiteral("https://youtu.be/aqz-KE-bpKQ"));
    ASSERT_TRUE(appearance.mediaAsset);
    controller->setNimboAppearance(appearance);
    controller->setNimboStyle(NimboStyle::media);
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    for (const quint32 display : {first, second}) {
        const NimboYouTubeCoverView *video = controller->covers.value(display)->onlineVideoSurface();
        ASSERT_TRUE(video && !video->isPlaying());
    }
    ASSERT_EQ(controller->restorePanel()->cover(), controller->covers.value(first));

    movePointer(QPoint(2100, 400));
    clock().advance(0.2);
    EXPECT_EQ(controller->restorePanel()->cover(), controller->covers.value(second));
    EXPECT_TRUE(controller->restoreButtonVisible);
    movePointer(QPoint(300, 300));
    clock().advance(0.2);
    EXPECT_EQ(controller->restorePanel()->cover(), controller->covers.value(first));
    controller->restore();
}

TEST_F(RestoreControllerTest, PointerRestingOnACoverHidesAfterThreeSeconds)
{
    controller->defaults.setValue(QStringLiteral("hidePointerInBlackScreen"), true);
    controller->toggleCover();
    clock().advance(3.2);
    EXPECT_TRUE(controller->coverPointerHidden);
    movePointer(pointer + QPoint(1, 0));
    EXPECT_FALSE(controller->coverPointerHidden);

    // Following the pointer asks the X server nothing, and while a cover
    // moves its movements change nothing.
    int asked = 0;
    controller->pointerLocation = [&] { ++asked; return pointer; };
    controller->covers.first()->beginTransition(RestoreButtonStyle::raise, 0);
    clock().advance(4);
    EXPECT_FALSE(controller->coverPointerHidden);
    controller->covers.first()->settleTransition();
    clock().advance(3.2);
    EXPECT_TRUE(controller->coverPointerHidden);
    movePointer(pointer + QPoint(1, 0));
    EXPECT_FALSE(controller->coverPointerHidden);
    EXPECT_EQ(asked, 0);
}

// A cover that lets clicks through shows the cursor of the window beneath:
// the pointer hides everywhere instead, and shows again whichever way the
// hiding ends.
TEST_F(RestoreControllerTest, WithMouseThroughOnThePointerHidesEverywhereAndComesBackOnEveryEnd)
{
    const std::vector<std::pair<const char *, std::function<void()>>> ends{
        {"a movement", [&] { movePointer(pointer + QPoint(1, 0)); }},
        {"the rest ending", [&] { controller->restore(); }},
        {"the program quitting", [&] { controller->applicationWillTerminate(); }},
    };
    for (const auto &[end, act] : ends) {
        SCOPED_TRACE(end);
        controller.reset();
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        controller->terminateProcess = [] {};
        controller->pointerLocation = [this] { return pointer; };
        controller->defaults.setValue(QStringLiteral("hidePointerInBlackScreen"), true);
        controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
        controller->defaults.setValue(QStringLiteral("verifyRestore"), false);
        controller->toggleCover();
        ASSERT_TRUE(controller->covers.first()->ignoresMouseEvents());
        clock().advance(3.2);
        EXPECT_TRUE(displays().isPointerHidden()) << "the pointer still shows over a cover that lets clicks through";
        act();
        EXPECT_FALSE(displays().isPointerHidden());
        controller->restore();
    }
}

// Where the session tells the pointer only over the program's own surfaces,
// a cover that lets clicks through keeps hearing it where the restore button
// comes: on each cover, faded or not, so that a motion there brings it back.
TEST_F(RestoreControllerTest, WhereThePointerGoesUntoldTheFadedButtonsPlaceStillHearsIt)
{
    displays().setTellsPointerEverywhere(false);
    controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    controller->defaults.setValue(QStringLiteral("verifyRestore"), false);
    controller->toggleCover();
    const RestorePanel *panel = controller->restorePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    const QRect place = panel->screenFrame();
    clock().advance(3.5);
    ASSERT_FALSE(controller->restoreButtonVisible);
    for (CoverWindow *cover : std::as_const(controller->covers)) {
        SCOPED_TRACE(cover->geometry().x());
        const std::optional<QRegion> kept = displays().keptForClicks(cover->windowHandle());
        ASSERT_TRUE(kept) << "the cover takes every click";
        // The bottom middle, where the button goes on either cover.
        const int fromBottom = panel->cover()->geometry().bottom() - place.center().y();
        const QPoint bottomMiddle(cover->width() / 2, cover->height() - 1 - fromBottom);
        EXPECT_TRUE(kept->contains(bottomMiddle)) << "the faded button's place lets the pointer through untold";
        EXPECT_FALSE(kept->contains(QPoint(cover->width() / 5, cover->height() / 3))) << "clicks beside it no longer pass";
    }
    movePointer(place.center());
    EXPECT_TRUE(controller->restoreButtonVisible);
    controller->restore();
}

// Turning pointer hiding off from outside brings the pointer back on the
// covers at once, not when the rest ends.
TEST_F(RestoreControllerTest, TurningPointerHidingOffShowsThePointerAgain)
{
    controller->defaults.setValue(QStringLiteral("hidePointerInBlackScreen"), true);
    controller->toggleCover();
    clock().advance(3.2);
    ASSERT_TRUE(controller->coverPointerHidden);
    for (CoverWindow *cover : std::as_const(controller->covers))
        ASSERT_EQ(cover->cursor().shape(), Qt::BlankCursor);

    controller->automationRunning = true;
    const NimboAutomationResult result = controller->automationFrontEnd().performAutomation(
        QStringLiteral("set_appearance"), QJsonObject{{QStringLiteral("rest_cursor_auto_hide"), false}});
    EXPECT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_FALSE(controller->coverPointerHidden);
    for (CoverWindow *cover : std::as_const(controller->covers))
        EXPECT_NE(cover->cursor().shape(), Qt::BlankCursor);
    controller->restore();
}

TEST(RestoreButtonPosition, FrameFollowsThePositionAndTheScreenInsets)
{
    using namespace RestoreButtonPositions;
    const QSizeF eye(38, 38);
    // Usable areas in y-down coordinates; the bottom centre sits at 9% of the height within 60…102.
    QRectF f = frame(RestoreButtonPosition::bottom, QRectF(0, 0, 1440, 900), eye, {0.5, 1});
    EXPECT_DOUBLE_EQ(900 - f.bottom(), 62);
    EXPECT_DOUBLE_EQ(f.center().x(), 720);
    f = frame(RestoreButtonPosition::bottom, QRectF(0, 0, 2560, 1600), eye, {0.5, 1});
    EXPECT_DOUBLE_EQ(1600 - f.center().y(), 102);
    // Corners keep one distance from both screen edges.
    f = frame(RestoreButtonPosition::topRight, QRectF(0, 0, 1440, 900), eye, {0.5, 1}, QRectF(0, 0, 1440, 900));
    EXPECT_DOUBLE_EQ(f.top(), 36);
    EXPECT_DOUBLE_EQ(1440 - f.right(), 36);
    f = frame(RestoreButtonPosition::topRight, QRectF(0, 24, 1440, 876), eye, {0.5, 1}, QRectF(0, 0, 1440, 900));
    EXPECT_DOUBLE_EQ(f.top(), 38);
    EXPECT_DOUBLE_EQ(1440 - f.right(), 38);
    f = frame(RestoreButtonPosition::bottomLeft, QRectF(0, 0, 1440, 850), eye, {0.5, 1}, QRectF(0, 0, 1440, 900));
    EXPECT_DOUBLE_EQ(f.left(), 64);
    EXPECT_DOUBLE_EQ(900 - f.bottom(), 64);
    // Custom: fractions of the free space with 22-point margins.
    f = frame(RestoreButtonPosition::custom, QRectF(0, 0, 1000, 800), eye, {0, 0});
    EXPECT_EQ(f.topLeft(), QPointF(22, 22));
    f = frame(RestoreButtonPosition::top, QRectF(0, 0, 1000, 800), eye, {0.5, 1});
    EXPECT_DOUBLE_EQ(f.top(), 22);

    auto store = TestSupport::freshDefaults();
    EXPECT_EQ(customPoint(*store), QPointF(0.5, 1.0));
    store->setValue(QStringLiteral("restoreButtonCustomPosition"), QVariantList{1.7, -3.0});
    EXPECT_EQ(customPoint(*store), QPointF(1, 0));
    store->setValue(QStringLiteral("restoreButtonCustomPosition"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(customPoint(*store), QPointF(0.5, 1.0));
    store->setValue(QStringLiteral("restoreButtonCustomPosition"), QVariantList{0.2});
    EXPECT_EQ(customPoint(*store), QPointF(0.5, 1.0));
    EXPECT_EQ(fromDefaults(*store), RestoreButtonPosition::bottom);
    store->setValue(QStringLiteral("restoreButtonPosition"), QStringLiteral("topLeft"));
    EXPECT_EQ(fromDefaults(*store), RestoreButtonPosition::topLeft);
    EXPECT_TRUE(autoHides(*store));
    store->setValue(QStringLiteral("restoreButtonAutoHide"), false);
    EXPECT_FALSE(autoHides(*store));
}

TEST(RestoreButton, SizeFollowsTheStyle)
{
    RestoreButton button(QStringLiteral("R"));
    button.applyStyle(false, RestoreButtonStyle::eye);
    EXPECT_EQ(button.preferredSize(), QSize(38, 38));
    button.applyStyle(false, RestoreButtonStyle::text);
    EXPECT_EQ(button.preferredSize().height(), 38);
    EXPECT_GE(button.preferredSize().width(), 38);
    button.applyStyle(true, RestoreButtonStyle::eye); // high contrast shows the title
    EXPECT_FALSE(button.hasImage());
    EXPECT_EQ(button.preferredSize().height(), 42);
    EXPECT_GE(button.preferredSize().width(), 124);
}

// The focused button's ring stands out 3:1 from the fill on both sides of
// it and from what the unfocused button shows there, on a near-black cover,
// in high contrast and not.
TEST(RestoreButton, TheFocusRingStandsOutInHighContrastAndNot)
{
    QWidget cover;
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x12, 0x14));
    cover.setPalette(palette);
    cover.resize(300, 120);
    auto *button = new RestoreButton(QStringLiteral("Restore All Displays"), &cover);
    auto *other = new QLineEdit(&cover);
    other->move(0, 80);
    button->move(20, 20);
    button->setFocusPolicy(Qt::TabFocus);
    cover.show();
    cover.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cover));
    for (const bool highContrast : {true, false}) {
        SCOPED_TRACE(highContrast ? "high contrast" : "normal");
        button->applyStyle(highContrast, RestoreButtonStyle::text);
        other->setFocus();
        const QImage plain = cover.grab(button->geometry()).toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = cover.grab(button->geometry()).toImage();
        ASSERT_EQ(plain.size(), focused.size());
        // Down from the top edge at the middle, clear of the title.
        const int x = focused.width() / 2;
        int ringRow = -1;
        for (int y = 0; y < focused.height() / 4 && ringRow < 0; ++y)
            if (ContrastRatio::between(focused.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0)
                ringRow = y;
        ASSERT_GE(ringRow, 0) << "no row near the top edge changes 3:1 with the focus";
        const QColor ring = focused.pixelColor(x, ringRow);
        // The rows just outside and inside the ring.
        int outside = ringRow - 1, inside = ringRow + 1;
        while (inside < focused.height() / 2 && ContrastRatio::between(focused.pixelColor(x, inside), ring) < 1.5)
            ++inside;
        ++inside;
        ASSERT_GE(outside, 0) << "the ring lies on the capsule's edge, against the cover";
        for (const int y : {outside, inside})
            EXPECT_GE(ContrastRatio::between(ring, focused.pixelColor(x, y)), 3.0)
                << "ring " << ring.name().toStdString() << " beside " << focused.pixelColor(x, y).name().toStdString()
                << " at row " << y;
    }
}

// A tooltip shows only for a symbol; a drawn title is not repeated in one.
TEST(RestoreButton, ATooltipShowsOnlyForASymbol)
{
    const struct
    {
        bool highContrast;
        std::optional<RestoreButtonStyle> style;
        bool tip;
    } cases[] = {{false, RestoreButtonStyle::eye, true}, {false, RestoreButtonStyle::raise, true},
                 {false, RestoreButtonStyle::text, false}, {false, std::nullopt, false}, {true, RestoreButtonStyle::eye, false}};
    QWidget window;
    auto *button = new RestoreButton(QStringLiteral("R"), &window);
    window.show();
    for (const auto &c : cases) {
        button->applyStyle(c.highContrast, c.style);
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::isVisible(), c.tip) << c.highContrast << " " << c.style.has_value();
        if (c.tip)
            EXPECT_EQ(QToolTip::text(), QStringLiteral("R"));
        // Still named by its title for a screen reader.
        EXPECT_EQ(button->toolTip(), QStringLiteral("R"));
        EXPECT_EQ(button->accessibleName(), QStringLiteral("R"));
    }
    QToolTip::hideText();
}

// The child widget drawn last, above its siblings.
QWidget *topChild(const QWidget *parent)
{
    const QList<QWidget *> widgets = parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    return widgets.isEmpty() ? nullptr : widgets.last();
}

TEST_F(RestoreControllerTest, ControlsAreDrawnInsideTheCoverAboveItsSurface)
{
    controller->toggleCover();
    CoverWindow *left = controller->covers.value(first);
    RestorePanel *panel = controller->restorePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), left) << "no window of its own for a window manager to stack under the cover";
    const QRect frame = RestoreButtonPositions::frame(RestoreButtonPosition::bottom, QRectF(0, 0, 1920, 1080),
                                                      QSizeF(controller->restoreButton()->preferredSize()), QPointF(0.5, 1),
                                                      QRectF(0, 0, 1920, 1080))
                            .toRect();
    EXPECT_EQ(panel->screenFrame(), frame);
    // A new surface (another look) lands under the panel, not over it.
    left->setNimboSurface(new QWidget);
    EXPECT_EQ(topChild(left), panel);

    // The challenge comes above the panel, the panel is taken off meanwhile.
    protectWithPIN(QStringLiteral("2468"));
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    EXPECT_EQ(controller->activePINChallenge->parentWidget(), left);
    EXPECT_FALSE(panel->isVisible());
    left->setNimboSurface(new QWidget);
    EXPECT_EQ(topChild(left), controller->activePINChallenge.data());
}

TEST_F(RestoreControllerTest, CoversLettingClicksThroughStillTakeThemOnTheRestoreButton)
{
    controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    controller->defaults.setValue(QStringLiteral("restoreButtonAutoHide"), false);
    controller->toggleCover();
    CoverWindow *left = controller->covers.value(first);
    ASSERT_TRUE(left->ignoresMouseEvents());
    EXPECT_TRUE(left->testAttribute(Qt::WA_TransparentForMouseEvents));
    pointer = controller->restorePanel()->screenFrame().center();
    clock().advance(0.1);
    EXPECT_FALSE(left->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the button under the pointer takes the click";
    EXPECT_FALSE(left->windowHandle()->flags() & Qt::WindowTransparentForInput);
    pointer = QPoint(300, 300);
    clock().advance(0.1);
    EXPECT_TRUE(left->testAttribute(Qt::WA_TransparentForMouseEvents)) << "elsewhere clicks reach the desktop again";
    EXPECT_TRUE(left->windowHandle()->flags() & Qt::WindowTransparentForInput);
}

// The movement that brings back a button hidden after a quiet spell often
// comes with the click meant for it, before the fade-in has drawn a frame.
TEST_F(RestoreControllerTest, AHiddenButtonTakesTheClickThatComesWithTheMovementBringingItBack)
{
    controller->toggleCover();
    CoverWindow *left = controller->covers.value(first);
    RestorePanel *panel = controller->restorePanel();
    const QPoint center = left->mapFromGlobal(panel->screenFrame().center());
    clock().advance(2.9);
    clock().advance(0.2);
    ASSERT_FALSE(controller->restoreButtonVisible);
    panel->fade(false, 0);
    EXPECT_NE(left->childAt(center), controller->restoreButton()) << "hidden, it lets the click through";

    // Fading in over a quarter of a second: it takes the click from the start.
    panel->fade(true, 270);
    EXPECT_EQ(panel->opacity(), 0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(left->childAt(center), controller->restoreButton());
}

TEST_F(RestoreControllerTest, ThePasswordPromptSitsInsideTheCoverAndTheChallengeFollowsTheKeyboard)
{
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    CoverWindow *left = controller->covers.value(first), *right = controller->covers.value(second);
    controller->restoreFromPanel();
    ASSERT_TRUE(prompt());
    EXPECT_FALSE(prompt()->isWindow());
    EXPECT_EQ(prompt()->parentWidget(), left);
    EXPECT_EQ(left->passwordPrompt, prompt());
    EXPECT_TRUE(left->canBecomeKey());
    // The keyboard goes to the other cover: the prompt follows with what was typed.
    prompt()->passwordField()->setText(QStringLiteral("half typ"));
    // As the window system tells it, after a click there.
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(right->windowHandle());
    ASSERT_EQ(QGuiApplication::focusWindow(), right->windowHandle());
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt()->parentWidget(), right);
    EXPECT_FALSE(left->passwordPrompt);
    EXPECT_EQ(prompt()->passwordField()->text(), QStringLiteral("half typ"));
    EXPECT_TRUE(right->rect().contains(prompt()->geometry()));
    prompt()->cancel();
    EXPECT_FALSE(controller->restoreAuthenticationPending());
    EXPECT_EQ(controller->covers.size(), 2);

    protectWithPIN(QStringLiteral("1357"));
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    CoverWindow *host = qobject_cast<CoverWindow *>(controller->activePINChallenge->parentWidget());
    CoverWindow *other = host == left ? right : left;
    type(QStringLiteral("13"));
    // As the window system tells it, after a click there.
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(other->windowHandle());
    ASSERT_EQ(QGuiApplication::focusWindow(), other->windowHandle());
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->activePINChallenge->parentWidget(), other);
    EXPECT_EQ(other->pinChallenge, controller->activePINChallenge);
    EXPECT_FALSE(host->pinChallenge);
    type(QStringLiteral("57"));
    EXPECT_TRUE(controller->covers.isEmpty()) << "the digits typed before and after the move make one PIN";
}

// The compositor hands another cover the keyboard together with keys already
// typed (a display plugged in while the PIN is typed): they reach that cover
// before the prompt has followed the focus change there, and still count.
TEST_F(RestoreControllerTest, KeysReachingAnotherCoverBeforeThePromptFollowsGoToThePrompt)
{
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    protectWithPIN(QStringLiteral("2468"));
    controller->toggleCover();
    controller->restoreFromPanel();
    ASSERT_TRUE(controller->activePINChallenge);
    auto *host = qobject_cast<CoverWindow *>(controller->activePINChallenge->parentWidget());
    CoverWindow *other = host == controller->covers.value(first) ? controller->covers.value(second) : controller->covers.value(first);
    type(QStringLiteral("2"));
    // Focus change and keys in one dispatch, the move queued behind them.
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(other->windowHandle());
    for (const QChar digit : QStringLiteral("468")) {
        const int key = Qt::Key_0 + digit.digitValue();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(other->windowHandle(), QEvent::KeyPress, key,
                                                                                           Qt::NoModifier, digit);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(other->windowHandle(), QEvent::KeyRelease, key,
                                                                                           Qt::NoModifier, digit);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->covers.isEmpty()) << "keys typed as the keyboard moved were lost";
    EXPECT_FALSE(controller->restoreAuthenticationPending());
}

// A cover on one screen of tests/styles/views/three-dpis.json (run with it:
// elsewhere the suite skips), the pointer in its middle; the cover's text at
// the given place.
class ChallengeOnScaledScreen : public RestoreControllerTest,
                                public ::testing::WithParamInterface<std::tuple<const char *, NimboTextPosition>>
{
protected:
    void SetUp() override
    {
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == QLatin1String(std::get<0>(GetParam())))
                screen = s;
        if (!screen)
            GTEST_SKIP() << "needs the screens of three-dpis.json";
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        DisplayInfo info;
        info.name = info.screenName = screen->name();
        info.frame = info.visibleFrame = screen->geometry();
        info.main = true;
        info.scale = screen->devicePixelRatio();
        first = displays().addDisplay(info);
        pointer = info.frame.center();
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        controller->terminateProcess = [this] { ++terminations; };
        controller->pointerLocation = [this] { return pointer; };
    }
    // A long text at the parameter's place and a digital clock with its date.
    void showTextAndClock()
    {
        NimboTextConfiguration text = controller->nimboText;
        text.enabled = true;
        text.customText = QStringLiteral("Time to rest your eyes: look at something far away for a while.");
        text.size = 56;
        text.position = std::get<1>(GetParam());
        controller->setNimboText(text);
        NimboClockConfiguration clock = controller->nimboClock;
        clock.enabled = true;
        clock.style = NimboClockStyle::digital;
        NimboClockStyleOptions options;
        options.showsDate = true;
        clock.styleOptions[NimboClockStyle::digital] = options;
        controller->setNimboClock(clock);
    }
    // The prompt lies inside its cover and never over the text, whatever the
    // desktop's scale; clear of the clock too where there is room for both:
    // not where a screen small at its scale (640×512, 960×540 points at
    // 192 dpi) holds the clock above and the text below the middle, nor on
    // 640×512 points with the text along the bottom (it keeps clear of the
    // restore button, which leaves 152 points between it and the clock for
    // the password prompt's 154), nor at 192 dpi for a prompt grown `taller`
    // by its error line. Without room it lies over the clock's whole height,
    // where it is as tall, never through its digits or date.
    void expectClearOfTextAndClock(const QWidget *prompt, bool taller = false)
    {
        auto *host = qobject_cast<CoverWindow *>(prompt->parentWidget());
        ASSERT_TRUE(host);
        EXPECT_DOUBLE_EQ(host->devicePixelRatioF(), screen->devicePixelRatio());
        const QList<QRect> textFrames = host->textArtwork(), clockFrames = host->clockArtwork();
        ASSERT_TRUE(textFrames.size() == 1 && clockFrames.size() == 1) << "the text and the clock show";
        const QRect frame(host->mapToGlobal(prompt->pos()), prompt->size()), textFrame = textFrames[0],
            clockFrame = clockFrames[0];
        EXPECT_FALSE(frame.intersects(textFrame)) << "prompt at y " << frame.y() << "–" << frame.bottom()
                                                  << " over the text at y " << textFrame.y() << "–" << textFrame.bottom();
        const bool smallestAtItsScale = screen->size().height() <= 512;
        const bool roomForBoth = screen->devicePixelRatio() == 1
            || (!taller && std::get<1>(GetParam()) != NimboTextPosition::automatic && !smallestAtItsScale);
        if (roomForBoth)
            EXPECT_FALSE(frame.intersects(clockFrame)) << "prompt at y " << frame.y() << "–" << frame.bottom()
                                                       << " over the clock at y " << clockFrame.y() << "–" << clockFrame.bottom();
        else if (frame.intersects(clockFrame) && frame.height() >= clockFrame.height())
            EXPECT_TRUE(frame.top() <= clockFrame.top() && frame.bottom() >= clockFrame.bottom())
                << "prompt at y " << frame.y() << "–" << frame.bottom() << " through the clock at y " << clockFrame.y() << "–"
                << clockFrame.bottom();
        EXPECT_TRUE(host->rect().contains(prompt->geometry()));
    }
    QScreen *screen = nullptr;
};

// Text along the bottom, where the challenge opens, or beside the clock.
TEST_P(ChallengeOnScaledScreen, ThePINChallengeKeepsClearOfTheCoverTextAndClock)
{
    showTextAndClock();
    protectWithPIN(QStringLiteral("2580"));
    controller->toggleCover();
    controller->restoreFromPanel();
    NimboPINChallengeView *challenge = controller->activePINChallenge;
    ASSERT_TRUE(challenge);
    expectClearOfTextAndClock(challenge);
}

// The owner's password prompt keeps as clear of them as the PIN challenge:
// centred on a 1280×1024 cover at 192 dpi it hid the text and cut through
// the date; grown by the line of a wrong password's error, it keeps clear
// still.
TEST_P(ChallengeOnScaledScreen, ThePasswordPromptKeepsClearOfTheCoverTextAndClock)
{
    showTextAndClock();
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    controller->restoreFromPanel();
    ASSERT_TRUE(prompt());
    {
        SCOPED_TRACE("opened");
        expectClearOfTextAndClock(prompt());
    }
    const int opened = prompt()->height();
    prompt()->passwordField()->setText(QStringLiteral("wrong password"));
    prompt()->submit();
    QCoreApplication::processEvents();
    ASSERT_TRUE(prompt());
    ASSERT_GT(prompt()->height(), opened) << "the error line shows";
    SCOPED_TRACE("after a wrong password");
    expectClearOfTextAndClock(prompt(), true);
}

INSTANTIATE_TEST_SUITE_P(Screens, ChallengeOnScaledScreen,
                         ::testing::Combine(::testing::Values("1280x1024@96", "1280x1024@192", "1920x1080@96", "1920x1080@192"),
                                            ::testing::Values(NimboTextPosition::bottom, NimboTextPosition::automatic)),
                         [](const auto &info) {
                             std::string name = std::get<0>(info.param);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name + (std::get<1>(info.param) == NimboTextPosition::bottom ? "_textAtTheBottom" : "_textBesideTheClock");
                         });
