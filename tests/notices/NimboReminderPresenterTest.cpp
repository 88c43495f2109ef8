#include "NoticesTestSupport.h"

#include "main/notices/AttentionBackdropView.h"
#include "main/notices/CenteredReminderCard.h"
#include "main/notices/NimboReminderDateEditor.h"
#include "main/notices/NoticeText.h"
#include "main/notices/ReminderNoticePanel.h"
#include "main/notices/ReminderNoticeView.h"
#include "main/notices/ReminderSnoozeControl.h"
#include "main/notices/DesktopReminderActionsMenu.h"
#include "main/shell/Localization.h"
#include "platform/CalendarMath.h"
#include "support/ContrastRatio.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using Response = NimboReminderResponse;

namespace {

class PresenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = addScreen(*platform.fakeDisplays, QRect(0, 0, 1440, 900));
        presenter.reset(makePresenter(platform));
    }
    void TearDown() override
    {
        presenter.reset();
        settle();
    }

    // Hands over reminders and records every answer that reaches the controller.
    void show(const QList<HealthReminder> &reminders, std::optional<NimboReminderBackdrop> backdrop = std::nullopt,
              bool preview = false, bool taken = true)
    {
        presenter->showReminders(reminders, screen, backdrop, preview, 9, !preview,
                                 [this, taken](const QUuid &id, const Response &r) {
                                     answers.append({id, r});
                                     return taken;
                                 });
    }

    void pressEscape(QWidget *window, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QWindow *handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(handle, &press);
    }

    NoticesTestPlatform platform;
    quint32 screen = 0;
    std::unique_ptr<NimboReminderPresenter> presenter;
    QList<QPair<QUuid, Response>> answers;
};

HealthReminder oneTimeReminder(double date)
{
    HealthReminder r = customReminder(QStringLiteral("Call back"), HealthReminderSchedule::once);
    r.date = date;
    return r;
}

} // namespace

TEST(PresenterSizes, StackAndAttentionSizesFollowTheScreen)
{
    const struct
    {
        QSize visible;
        double width, limit, message;
    } stack[] = {
        {{1440, 875}, 320, 851, 160}, {{368, 370}, 320, 346, 160}, {{300, 246}, 252, 222, 36},
        {{60, 300}, 24, 276, 90},     {{1280, 300}, 320, 276, 90},
    };
    for (const auto &c : stack) {
        const auto s = NimboReminderPresenter::stackSizes(QRect(QPoint(0, 0), c.visible));
        EXPECT_EQ(s.width, c.width) << c.visible.width();
        EXPECT_EQ(s.heightLimit, c.limit) << c.visible.height();
        EXPECT_EQ(s.messageHeight, c.message) << c.visible.height();
    }
    const auto big = NimboReminderPresenter::attentionSizes(QRect(0, 0, 1280, 800));
    EXPECT_EQ(big.cardWidth, 460);
    EXPECT_EQ(big.heightLimit, 768);
    EXPECT_EQ(big.messageHeight, 180);
    EXPECT_EQ(big.panelWidth, 540);
    const auto small = NimboReminderPresenter::attentionSizes(QRect(0, 0, 500, 400));
    EXPECT_EQ(small.cardWidth, 388);
    EXPECT_EQ(small.heightLimit, 368);
    EXPECT_EQ(small.messageHeight, 36);
    EXPECT_EQ(small.panelWidth, 468);
}

TEST_F(PresenterTest, OneReminderShowsA320PointPanelInTheTopRightCorner)
{
    const QRect second(1440, 0, 1920, 1080);
    const quint32 other = addScreen(*platform.fakeDisplays, second);
    presenter->showReminders({customReminder(QStringLiteral("Stretch"))}, other, std::nullopt, false, 9, true,
                             [](const QUuid &, const Response &) { return true; });
    ASSERT_NE(presenter->panel(), nullptr);
    const QRect frame = presenter->panel()->geometry();
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(frame.right() + 1, second.right() + 1 - 12);
    EXPECT_EQ(frame.top(), second.top() + 25 + 12);
    EXPECT_GT(frame.height(), 60);
    EXPECT_TRUE(presenter->panel()->isVisible());
    EXPECT_EQ(presenter->displayID(), other);
    EXPECT_EQ(presenter->panelLevel(), NimboReminderPresenter::kFloatingLevel);
    EXPECT_EQ(presenter->panel()->windowTitle(), QStringLiteral("Stretch"));
    // The panel shows without taking the keyboard.
    EXPECT_TRUE(presenter->panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(presenter->panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    // With one row there is nothing to expand.
    presenter->hosting()->model().onExpand();
    EXPECT_FALSE(presenter->isExpanded());
}

TEST_F(PresenterTest, AnEqualHandOverRedrawsOnceButTakesTheNewCallback)
{
    const HealthReminder r = customReminder(QStringLiteral("Water"));
    show({r});
    const int renders = presenter->renderCount();
    int second = 0;
    presenter->showReminders({r}, screen, std::nullopt, false, 9, true, [&](const QUuid &, const Response &) {
        ++second;
        return true;
    });
    EXPECT_EQ(presenter->renderCount(), renders);
    presenter->respond(Response::confirm(), r.id);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(PresenterTest, TheAttentionCardTakesTheFirstReminderOverTheBackdrop)
{
    const HealthReminder first = customReminder(QStringLiteral("First")), second = customReminder(QStringLiteral("Second"));
    show({first, second}, NimboReminderBackdrop{});
    ASSERT_NE(presenter->attentionPanel(), nullptr);
    ASSERT_NE(presenter->backdrop(), nullptr);
    EXPECT_EQ(presenter->attentionHost()->fields().reminder.id, first.id);
    // Without countdowns the notice panel is closed: the second waits.
    EXPECT_EQ(presenter->panel(), nullptr);
    EXPECT_EQ(presenter->backdrop()->geometry(), QRect(0, 0, 1440, 900));
    const QRect card = presenter->attentionPanel()->geometry();
    EXPECT_EQ(card.width(), 540);
    EXPECT_EQ(card.center().x(), QRect(0, 0, 1440, 900).center().x());
    EXPECT_LE(std::abs(card.center().y() - 450), 1);
    EXPECT_EQ(presenter->displayedReminderID(), first.id);
    EXPECT_EQ(presenter->firstLiveReminderID(), first.id);

    // A countdown goes into the notice panel, between backdrop and card.
    presenter->showSystemNotices({{QUuid::createUuid(), NimboSystemAction::lockScreen, platform.now() + 300}},
                                 platform.now(), nullptr, nullptr);
    ASSERT_NE(presenter->panel(), nullptr);
    EXPECT_EQ(presenter->panelLevel(), NimboReminderPresenter::attentionBackdropLevel() + 1);
    EXPECT_EQ(presenter->hosting()->model().reminders.size(), 0);
    EXPECT_EQ(presenter->panel()->windowTitle(), L("锁定屏幕"));

    // Hiding the reminders leaves the countdown alone, floating again.
    presenter->hideReminders();
    EXPECT_EQ(presenter->attentionPanel(), nullptr);
    EXPECT_EQ(presenter->backdrop(), nullptr);
    ASSERT_NE(presenter->panel(), nullptr);
    EXPECT_EQ(presenter->panelLevel(), NimboReminderPresenter::kFloatingLevel);
    EXPECT_FALSE(presenter->hasResponseHandler());
}

TEST_F(PresenterTest, BackdropChangesRedrawTheSameView)
{
    show({customReminder(QStringLiteral("Eyes"))}, NimboReminderBackdrop{NimboReminderBackdropEffect::softBlur, 72, 0});
    AttentionBackdropView *view = presenter->backdropView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isBlurVisible());
    EXPECT_DOUBLE_EQ(view->blurOpacity(), 0.42);
    EXPECT_DOUBLE_EQ(view->dimOpacity(), 0.48);
    ReminderNoticePanel *backdrop = presenter->backdrop();
    show({customReminder(QStringLiteral("Eyes again"))}, NimboReminderBackdrop{});
    EXPECT_EQ(presenter->backdrop(), backdrop);
    EXPECT_EQ(presenter->backdropView(), view);
    EXPECT_FALSE(view->isBlurVisible());
    EXPECT_DOUBLE_EQ(view->dimOpacity(), 0.72);

    show({customReminder(QStringLiteral("Strong"))}, NimboReminderBackdrop{NimboReminderBackdropEffect::strongBlur, 72, 0});
    EXPECT_DOUBLE_EQ(view->blurOpacity(), 0.85);
    platform.fakeAccessibility->set(true, false);
    EXPECT_FALSE(view->isBlurVisible());
    EXPECT_DOUBLE_EQ(view->dimOpacity(), 0.72);
}

// The desktop's contrast raised while the attention card shows: the same
// card, with the keyboard where it was, turns solid with a strong edge, its
// body full strength and the snooze control outlined 3:1; lowered, it is
// drawn exactly as before.
TEST_F(PresenterTest, TheAttentionCardFollowsTheDesktopsContrastWhileItShows)
{
    using namespace ContrastRatio;
    HealthReminder reminder = customReminder(QStringLiteral("Stretch"));
    reminder.storedSubtitleOverride = QStringLiteral("Stand up and reach for the ceiling");
    show({reminder}, NimboReminderBackdrop{});
    CenteredReminderCard *card = presenter->attentionHost();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->bodyText(), nullptr);
    card->closeButton()->setFocus();
    const auto rendered = [card] {
        // The dimmed screen behind the card.
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(71, 71, 71));
        card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto areaOf = [card](const QWidget *w) { return QRect(w->mapTo(card, QPoint()), w->size()); };
    const QRect surface = areaOf(card->surface());
    const QPoint nearTop = surface.topLeft() + QPoint(30, 8), nearBottom = surface.bottomRight() - QPoint(30, 8);
    // A strip across the left edges of the surface and of the snooze control.
    const auto leftEdge = [](const QRect &r) { return QRect(r.left(), r.center().y() - 2, 2, 4); };
    const QImage normal = rendered();
    EXPECT_NE(normal.pixel(nearTop), normal.pixel(nearBottom)) << "the usual gradient";

    platform.fakeAccessibility->set(false, true);
    ASSERT_EQ(presenter->attentionHost(), card);
    const QImage strong = rendered();
    const QColor fill = strong.pixelColor(nearTop);
    EXPECT_EQ(fill.rgb(), strong.pixel(nearBottom)) << "still a gradient";
    EXPECT_GE(strongestIn(strong, leftEdge(surface), fill), 3.0) << "the card's edge";
    EXPECT_GE(textIn(strong, areaOf(card->bodyText())), 4.5) << "the body";
    EXPECT_GE(strongestIn(strong, leftEdge(areaOf(card->snoozeControl())), fill), 3.0) << "the snooze control's edge";
    EXPECT_EQ(presenter->attentionPanel()->focusWidget(), card->closeButton());

    platform.fakeAccessibility->set(false, false);
    EXPECT_EQ(rendered(), normal);
}

TEST_F(PresenterTest, SwitchingPreviewOrFormResetsTheStackState)
{
    const HealthReminder a = customReminder(QStringLiteral("A")), b = customReminder(QStringLiteral("B"));
    show({a, b}, std::nullopt, true);
    presenter->hosting()->model().onExpand();
    EXPECT_TRUE(presenter->isExpanded());
    show({a, b});
    EXPECT_FALSE(presenter->isExpanded());

    const HealthReminder once = oneTimeReminder(platform.now() + 600);
    show({once, a});
    presenter->respond(Response::chooseDate(), once.id);
    ASSERT_TRUE(presenter->dateEditor().has_value());
    show({once, a}, NimboReminderBackdrop{});
    EXPECT_FALSE(presenter->dateEditor().has_value());
}

TEST_F(PresenterTest, ChoosingADateOpensOneEditorAtTomorrowsTime)
{
    HealthReminder once = oneTimeReminder(CalendarMath().dateOnDay(platform.now(), 14, 30, 0).value());
    const HealthReminder other = oneTimeReminder(platform.now() + 60);
    show({once, other});
    presenter->respond(Response::chooseDate(), once.id);
    ASSERT_TRUE(presenter->dateEditor().has_value());
    EXPECT_EQ(presenter->dateEditor()->id, once.id);
    const auto expected = once.tomorrowAtReminderTime(platform.now(), CalendarMath());
    EXPECT_EQ(presenter->dateEditor()->initialDate, *expected);
    EXPECT_TRUE(answers.isEmpty());
    settle();
    bool editorShown = false;
    for (ReminderNoticeView *card : presenter->hosting()->reminderCards())
        if (card->fields().reminder->id == once.id)
            editorShown = card->dateEditor() != nullptr && card->snoozeControl() == nullptr;
    EXPECT_TRUE(editorShown);

    presenter->respond(Response::chooseDate(), other.id);
    EXPECT_EQ(presenter->dateEditor()->id, once.id);

    // Another answer on another card leaves the editor and redraws nothing.
    const int renders = presenter->renderCount();
    presenter->respond(Response::dismiss(), other.id);
    EXPECT_EQ(presenter->dateEditor()->id, once.id);
    EXPECT_EQ(presenter->renderCount(), renders);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].second, Response::dismiss());
}

TEST_F(PresenterTest, PostponingClosesTheEditorOnlyWhenTaken)
{
    const HealthReminder once = oneTimeReminder(platform.now() + 60);
    show({once}, std::nullopt, false, false);
    presenter->respond(Response::chooseDate(), once.id);
    presenter->respond(Response::postpone(platform.now() + 7200), once.id);
    EXPECT_TRUE(presenter->dateEditor().has_value());
    show({once}, std::nullopt, false, true);
    presenter->respond(Response::postpone(platform.now() + 7200), once.id);
    EXPECT_FALSE(presenter->dateEditor().has_value());
    EXPECT_EQ(answers.size(), 2);

    // Interval reminders cannot be postponed to a date; cancelling an unopened editor is nothing.
    const HealthReminder interval = customReminder(QStringLiteral("Walk"));
    show({interval});
    answers.clear();
    presenter->respond(Response::postpone(platform.now() + 7200), interval.id);
    presenter->respond(Response::cancelDate(), interval.id);
    presenter->respond(Response::confirm(), QUuid::createUuid());
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(PresenterTest, PreviewsOfferNoDates)
{
    const HealthReminder once = oneTimeReminder(platform.now() + 60);
    show({once}, std::nullopt, true);
    presenter->respond(Response::chooseDate(), once.id);
    EXPECT_FALSE(presenter->dateEditor().has_value());
    EXPECT_EQ(presenter->firstLiveReminderID(), std::nullopt);
}

TEST_F(PresenterTest, EscapeClosesTheEditorFirstThenDismissesTheForegroundReminder)
{
    const HealthReminder once = oneTimeReminder(platform.now() + 60);
    show({once});
    settle();
    EXPECT_TRUE(presenter->hasLocalEscapeMonitor());
    ASSERT_EQ(presenter->foregroundReminderID(), once.id);
    presenter->respond(Response::chooseDate(), once.id);
    pressEscape(presenter->panel());
    EXPECT_FALSE(presenter->dateEditor().has_value());
    EXPECT_TRUE(answers.isEmpty());
    // Modified or repeated Escape does nothing.
    pressEscape(presenter->panel(), Qt::ShiftModifier);
    pressEscape(presenter->panel(), Qt::NoModifier, true);
    EXPECT_TRUE(answers.isEmpty());
    pressEscape(presenter->panel());
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].first, once.id);
    EXPECT_EQ(answers[0].second, Response::dismiss());
}

// Escape in the card's menu of further answers closes that menu only: it
// dismissed the reminder and left the menu open with no card under it.
TEST_F(PresenterTest, EscapeInAnOpenMenuClosesOnlyTheMenu)
{
    const HealthReminder r = customReminder(QStringLiteral("Stand up"));
    show({r}, NimboReminderBackdrop{});
    settle();
    ASSERT_NE(presenter->attentionHost(), nullptr);
    ReminderSnoozeControl *snooze = presenter->attentionHost()->snoozeControl();
    ASSERT_NE(snooze, nullptr);
    snooze->actionsMenu()->showActions();
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    pressEscape(menu);
    settle();
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(presenter->attentionPanel()->isVisible());
    // With the menu gone, Escape dismisses as before.
    pressEscape(presenter->attentionPanel());
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].second, Response::dismiss());
}

TEST_F(PresenterTest, EscapeElsewhereDismissesWhenTheSessionLetsUsWatch)
{
    const HealthReminder r = customReminder(QStringLiteral("Attention"));
    show({r}, NimboReminderBackdrop{});
    ASSERT_TRUE(presenter->hasGlobalEscapeMonitor());
    // Typed in another application: our windows have no focus.
    if (QGuiApplication::focusWindow())
        GTEST_SKIP() << "a window of the test has focus";
    platform.fakeEscape->pressEscape();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].second, Response::dismiss());

    // Monitors go with the panels; a session that refuses keeps only the local one.
    presenter->closePanel();
    EXPECT_FALSE(platform.fakeEscape->isRunning());
    platform.fakeEscape->available = false;
    presenter->render();
    EXPECT_TRUE(presenter->hasLocalEscapeMonitor());
    EXPECT_FALSE(presenter->hasGlobalEscapeMonitor());
}

TEST_F(PresenterTest, ClosingThePanelKeepsWhatIsShownForTheNextRedraw)
{
    const HealthReminder r = customReminder(QStringLiteral("Keep"));
    show({r});
    presenter->closePanel();
    EXPECT_EQ(presenter->panel(), nullptr);
    EXPECT_FALSE(presenter->displayID().has_value());
    EXPECT_FALSE(presenter->hasLocalEscapeMonitor());
    EXPECT_TRUE(presenter->presentation().has_value());
    presenter->render();
    ASSERT_NE(presenter->panel(), nullptr);
    EXPECT_EQ(presenter->displayID(), screen);

    // Without any screen everything closes and waits.
    platform.fakeDisplays->clear();
    presenter->closePanel();
    presenter->render();
    EXPECT_EQ(presenter->panel(), nullptr);
    EXPECT_TRUE(presenter->presentation().has_value());
}

TEST_F(PresenterTest, WithoutACompositorThePanelsAreCutToTheirCards)
{
    platform.fakeWindowEffects->setCompositing(false);
    show({customReminder(QStringLiteral("One")), customReminder(QStringLiteral("Two"))});
    ReminderNoticePanel *panel = presenter->panel();
    ASSERT_NE(panel, nullptr);
    QTest::qWaitFor([&] { return !panel->mask().isEmpty(); }, 2000);
    const QRegion shape = panel->mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_EQ(shape, ReminderNoticePanel::paintedRegion(panel));
    // The rounded corners and the gap between the two cards are left out.
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(panel->width() - 1, 0)));
    const QList<ReminderNoticeView *> cards = panel->findChildren<ReminderNoticeView *>();
    ASSERT_EQ(cards.size(), 2);
    const QRect first = cards[0]->geometry().translated(cards[0]->parentWidget()->mapTo(panel, QPoint()));
    const QRect second = cards[1]->geometry().translated(cards[1]->parentWidget()->mapTo(panel, QPoint()));
    const QRect upper = first.top() < second.top() ? first : second;
    const QRect lower = first.top() < second.top() ? second : first;
    ASSERT_LT(upper.bottom() + 1, lower.top());
    EXPECT_TRUE(shape.contains(upper.center()));
    EXPECT_TRUE(shape.contains(lower.center()));
    EXPECT_FALSE(shape.contains(QPoint(upper.center().x(), (upper.bottom() + lower.top()) / 2)));

    // Once a compositor blends the window, it is whole again.
    platform.fakeWindowEffects->setCompositing(true);
    panel->refreshShape();
    EXPECT_TRUE(panel->mask().isEmpty());
}
