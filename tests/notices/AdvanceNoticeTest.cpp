/*
 * Exercises the countdown cards that announce a coming system action, on a fake clock the tests
 * move by hand. Some tests build the view model or the view directly, while others go through the
 * presenter, which turns a list of occurrences into countdown models and one panel. A presenter
 * pass hands over the complete list again: unchanged occurrences keep their models, and those left
 * out lose theirs. Closing, snoozing and skipping travel from the model's callbacks through the
 * presenter into the fixture's list of answers.
 */
#include "NoticesTestSupport.h"

#include "main/notices/AdvanceNoticeView.h"
#include "main/notices/AdvanceNoticeViewModel.h"
#include "main/notices/NoticeActionButton.h"
#include "main/notices/FloatingNoticeCard.h"
#include "main/notices/NoticeCloseButton.h"
#include "main/shell/Localization.h"

#include <gtest/gtest.h>

using Tone = AdvanceNoticeViewModel::RingTone;
using SystemResponse = NimboSystemNoticeResponse;

namespace {

// The presenter is made from the platform and its callbacks capture the fixture, so it has to be
// gone before either of them.
class AdvanceNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screen is added before the presenter exists, so there is one to place the panel on.
        addScreen(*platform.fakeDisplays, QRect(0, 0, 1440, 900));
        presenter.reset(makePresenter(platform));
    }
    void TearDown() override
    {
        presenter.reset();
        settle();
    }

    // Returns what the presenter reports: true when a notice is on show, false when none is left.
    // The two callbacks record their calls in the fixture.
    bool show(const QList<NimboSystemNoticeOccurrence> &occurrences)
    {
        return presenter->showSystemNotices(occurrences, platform.now(), [this] { ++beforeShowing; },
                                            [this](const NimboSystemNoticeOccurrence &o, const SystemResponse &r) {
                                                answers.append({o, r});
                                            });
    }

    // The date is fixed when this is called, so a kept occurrence comes nearer as the clock
    // advances. The default rule ID is fresh per call, which makes two occurrences distinct.
    NimboSystemNoticeOccurrence occurrence(double inSeconds, NimboSystemAction action = NimboSystemAction::displaySleep,
                                           QUuid rule = QUuid::createUuid())
    {
        return {rule, action, platform.now() + inSeconds};
    }

    NoticesTestPlatform platform;
    std::unique_ptr<NimboReminderPresenter> presenter;
    int beforeShowing = 0;
    QList<QPair<NimboSystemNoticeOccurrence, SystemResponse>> answers;
};

} // namespace

TEST_F(AdvanceNoticeTest, CountdownFollowsTheClockAndStopsAtZero)
{
    int expired = 0;
    // Part seconds round up: 95.2 counts as 96, shown as 1:36. After one second 94.2 remains and
    // shows as 1:35.
    AdvanceNoticeViewModel model(NimboSystemAction::shutdown, platform.now() + 95.2, platform.clock(), nullptr, nullptr,
                                 [&] { ++expired; }, nullptr);
    EXPECT_EQ(model.totalSeconds(), 96);
    EXPECT_EQ(AdvanceNoticeView::timeText(model.remainingSeconds()), QStringLiteral("1:36"));
    platform.fakeClock->advance(1);
    EXPECT_EQ(AdvanceNoticeView::timeText(model.remainingSeconds()), QStringLiteral("1:35"));
    // 201 seconds have now passed, far beyond the end. The remainder must stay at 0 and the expiry
    // callback must run just once.
    platform.fakeClock->advance(200);
    EXPECT_EQ(model.remainingSeconds(), 0);
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(model.isTicking());
    // An occurrence already past still counts one second.
    AdvanceNoticeViewModel past(NimboSystemAction::shutdown, platform.now() - 5, platform.clock(), nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_EQ(past.totalSeconds(), 1);
}

TEST_F(AdvanceNoticeTest, RingToneThresholds)
{
    // The remaining seconds are 49, 48, 20 and 19. The ring turns orange at 48, half of 96, and is
    // still orange at 20 but red at 19.
    const struct
    {
        double start;
        double advance;
        Tone tone;
    } cases[] = {{96, 47, Tone::accent}, {96, 48, Tone::orange}, {96, 76, Tone::orange}, {96, 77, Tone::red}};
    for (const auto &c : cases) {
        AdvanceNoticeViewModel model(NimboSystemAction::lockScreen, platform.now() + c.start, platform.clock(), nullptr,
                                     nullptr, nullptr, nullptr);
        platform.fakeClock->advance(c.advance);
        EXPECT_EQ(model.ringTone(), c.tone) << model.remainingSeconds();
    }
}

TEST_F(AdvanceNoticeTest, NoticesAreOrderedKeptAndReusedAcrossPasses)
{
    const double sameMinute = 300;
    QUuid low = QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-000000000001}"));
    QUuid high = QUuid::fromString(QStringLiteral("{F0000000-0000-4000-8000-000000000001}"));
    // The two share a date, and the one with the higher rule ID is passed first. Finding low at
    // index 0 shows that the ID breaks the tie.
    const auto a = occurrence(sameMinute, NimboSystemAction::systemSleep, high);
    const auto b = occurrence(sameMinute, NimboSystemAction::disconnectWifi, low);
    // Due at this very moment, so it no longer gets a countdown.
    const auto past = occurrence(0);
    EXPECT_TRUE(show({a, b, past}));
    ASSERT_EQ(presenter->countdowns().size(), 2);
    EXPECT_EQ(presenter->countdowns()[0].id.id, low);
    EXPECT_EQ(presenter->panel()->windowTitle(), L("关闭 Wi‑Fi"));
    EXPECT_EQ(beforeShowing, 1);
    const auto models = presenter->countdowns();
    const int renders = presenter->renderCount();
    platform.fakeClock->advance(3);
    EXPECT_TRUE(show({a, b}));
    // Same models and same render count: an unchanged pass must not rebuild the card, though
    // beforeShowing still runs.
    EXPECT_EQ(presenter->countdowns(), models);
    EXPECT_EQ(presenter->renderCount(), renders);
    EXPECT_EQ(beforeShowing, 2);

    // A changed action on the same rule and date starts afresh.
    auto changed = a;
    changed.action = NimboSystemAction::shutdown;
    show({changed, b});
    EXPECT_NE(presenter->countdowns()[1].model, models[1].model);
    EXPECT_EQ(presenter->countdowns()[0].model, models[0].model);
    // The new model counts from its creation, three seconds after the first pass: 300 - 3 = 297.
    EXPECT_EQ(presenter->countdowns()[1].model->totalSeconds(), 297);

    EXPECT_FALSE(show({}));
    EXPECT_EQ(presenter->panel(), nullptr);
    EXPECT_EQ(beforeShowing, 3);
}

TEST_F(AdvanceNoticeTest, ClosedNoticesStayClosedUntilTheirDateHasPassed)
{
    const auto o = occurrence(120);
    show({o});
    presenter->countdowns().first().model->onClose();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].second.kind, SystemResponse::Kind::dismiss);
    // The presenter remembers closed notices by rule and date, so the same occurrence is not shown
    // again.
    EXPECT_FALSE(show({o}));
    EXPECT_TRUE(presenter->dismissedCountdowns().contains({o.ruleID, o.date}));
    // A delayed occurrence has a new date, so it shows again.
    auto delayed = o;
    delayed.date += 900;
    EXPECT_TRUE(show({delayed}));
    // 200 seconds is past the original date at 120, so the next pass can forget that entry. The
    // delayed one, at 1020, is still ahead.
    platform.fakeClock->advance(200);
    show({delayed});
    EXPECT_FALSE(presenter->dismissedCountdowns().contains({o.ruleID, o.date}));
    EXPECT_EQ(answers.size(), 1);

    presenter->countdowns().first().model->onSnooze(30);
    // The countdown is still there after a snooze: the model reports the answer and does not
    // remove itself.
    presenter->countdowns().first().model->onSkip();
    EXPECT_EQ(answers[1].second, (SystemResponse{SystemResponse::Kind::snooze, 30}));
    EXPECT_EQ(answers[2].second.kind, SystemResponse::Kind::skip);
    presenter->hideSystemNotices();
    EXPECT_TRUE(presenter->countdowns().isEmpty());
}

TEST_F(AdvanceNoticeTest, ButtonsWrapWhenTheCardIsNarrow)
{
    // The views take a plain pointer, so the model is declared before them and outlives them.
    auto model = std::make_shared<AdvanceNoticeViewModel>(NimboSystemAction::lockScreen, platform.now() + 60,
                                                          platform.clock(), nullptr, nullptr, nullptr, nullptr);
    NoticeCardContext context;
    EXPECT_EQ(AdvanceNoticeView(model.get(), 600, context).arrangement(), AdvanceNoticeView::Arrangement::row);
    AdvanceNoticeView middle(model.get(), 260, context);
    // Button widths depend on font and language, so the limits are measured from real size hints.
    const int pair = middle.delay15()->sizeHint().width() + middle.delay30()->sizeHint().width() + 8;
    const int three = pair - 8 + middle.skip()->sizeHint().width() + 12;
    // The midpoint has room for the two delay buttons but not for all three. With pair 200 and
    // three 300, the card is 250 + 32 = 282 wide.
    AdvanceNoticeView fitted(model.get(), (pair + three) / 2 + 32, context);
    EXPECT_EQ(fitted.arrangement(), AdvanceNoticeView::Arrangement::delaysAboveSkip);
    // Only 20 beyond the pair is too little, because part of the card's width is not available to
    // the buttons.
    EXPECT_EQ(AdvanceNoticeView(model.get(), pair + 20, context).arrangement(), AdvanceNoticeView::Arrangement::column);
    EXPECT_EQ(fitted.closeButton()->toolTip(), L("关闭提示后，系统动作仍会按时执行。"));
    EXPECT_TRUE(fitted.skip()->style().emphasized);
    EXPECT_FALSE(fitted.delay15()->style().emphasized);
}
