#include "NoticesTestSupport.h"

#include "main/notices/NimboReminderToast.h"
#include "main/notices/NimboReminderToastCard.h"
#include "main/notices/NoticeScrollView.h"
#include "main/notices/NoticeText.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboOverlayCardPanel.h"

#include <QLocale>
#include <QMenu>

#include <gtest/gtest.h>

using Corner = NimboRestReminderPosition;
using Toast = NimboReminderToast;

namespace {

const QRect kScreen(0, 0, 1440, 900);

class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override { NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true); }
    void TearDown() override
    {
        toast.reset();
        settle();
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
    }

    static Toast::Item item(const QString &title)
    {
        Toast::Item i;
        i.reminder = customReminder(title);
        return i;
    }

    Toast &show(int count, Corner corner, QList<QRect> areas = {}, bool expanded = false)
    {
        toast = std::make_unique<Toast>();
        for (int i = 0; i < count; ++i)
            toast->items.append(item(QStringLiteral("Reminder %1").arg(i + 1)));
        toast->expanded = expanded;
        toast->positioning = Toast::Positioning{kScreen, areas, corner};
        toast->render();
        return *toast;
    }

    // The height of one card of the items above.
    static int cardHeight()
    {
        std::unique_ptr<QWidget> card(Toast::makeCard(item(QStringLiteral("Reminder 1")), 320));
        return card->height();
    }

    // An obstacle across the screen that leaves `free` points below the top margin.
    static QRect cutBelowTop(int free) { return QRect(0, 24 + free + 8, 1440, 40); }
    // The same down to the bottom edge: nothing else is free.
    static QRect onlyAtTop(int free, int x = 0) { return QRect(x, 24 + free + 8, 1440 - x, 900); }

    std::unique_ptr<Toast> toast;
};

} // namespace

TEST(ReminderToast, FullCardCountLeavesRoomForTheEdges)
{
    EXPECT_EQ(Toast::fullCardCount({}, 500), 0);
    EXPECT_EQ(Toast::fullCardCount({100, 100}, 208), 2);
    EXPECT_EQ(Toast::fullCardCount({100, 100}, 207), 1);
    EXPECT_EQ(Toast::fullCardCount({100, 100, 100, 100, 100}, 100 + 34 + 27), 1);
    EXPECT_EQ(Toast::fullCardCount({100, 100, 100, 100, 100}, 100 + 34 + 26), 0);
    EXPECT_EQ(Toast::fullCardCount({100, 100, 100, 100, 100}, 208 + 34 + 27), 2);
}

TEST_F(ToastTest, OneCardThatFitsHasNoFooter)
{
    Toast &t = show(1, Corner::topRight);
    const QRect panel = t.panel()->geometry();
    EXPECT_EQ(panel.width(), 320);
    EXPECT_EQ(panel.height(), cardHeight());
    EXPECT_EQ(panel.topLeft(), QPoint(1440 - 24 - 320, 24));
    EXPECT_EQ(t.hiddenCount(), 0);
    EXPECT_TRUE(t.pillText().isEmpty());
    EXPECT_EQ(t.reminder()->id, t.items.first().reminder.id);
    EXPECT_EQ(t.panel()->windowTitle(), QStringLiteral("Reminder 1"));
}

TEST_F(ToastTest, ACardThatDoesNotFitLeavesTheFooterAlone)
{
    Toast &t = show(1, Corner::topRight, {onlyAtTop(40)});
    EXPECT_TRUE(t.cardFrames().isEmpty());
    EXPECT_FALSE(t.reminder().has_value());
    EXPECT_EQ(t.hiddenCount(), 1);
    EXPECT_EQ(t.edgeLayers(), 1);
    EXPECT_EQ(t.pillText(), Lcount("另外 %@ 条提醒", 1, {QStringLiteral("1")}));
}

TEST_F(ToastTest, CollapsedStacksCountTheHiddenCardsBehindThreeEdges)
{
    const int h = cardHeight();
    const int twoFit = 2 * h + 8 + 34 + 27;
    for (int count : {5, 10}) {
        Toast &t = show(count, Corner::topRight, {cutBelowTop(twoFit)});
        EXPECT_EQ(t.cardFrames().size(), 2);
        EXPECT_EQ(t.hiddenCount(), count - 2);
        EXPECT_EQ(t.edgeLayers(), 3);
        EXPECT_EQ(t.pillText(), L("另外 %@ 条提醒", QLocale(AppLanguage::current().rawValue()).toString(count - 2)));
        // Top corner: the front card is the highest, the footer below the cards.
        EXPECT_LT(t.cardFrames().value(t.items[0].reminder.id).top(), t.cardFrames().value(t.items[1].reminder.id).top());
        EXPECT_EQ(t.panel()->geometry().top(), 24);
    }
}

TEST_F(ToastTest, BottomCornersPutTheFrontCardLowestAndOpenAtTheEnd)
{
    const int h = cardHeight();
    Toast &t = show(5, Corner::bottomLeft, {QRect(0, 900 - 24 - (2 * h + 69) - 8 - 40, 1440, 40)});
    const auto first = t.cardFrames().value(t.items[0].reminder.id);
    const auto second = t.cardFrames().value(t.items[1].reminder.id);
    EXPECT_GT(first.top(), second.top());
    EXPECT_EQ(t.panel()->geometry().bottom() + 1, 900 - 24);
    EXPECT_EQ(t.panel()->geometry().left(), 24);

    // Expanded: the list scrolls and starts at its end, by the front card.
    t.expanded = true;
    t.render();
    ASSERT_NE(t.scrollView(), nullptr);
    EXPECT_EQ(t.scrollView()->offset(), t.scrollView()->maximumOffset());
    EXPECT_EQ(t.reminder()->id, t.items[0].reminder.id);
    EXPECT_EQ(t.pillText(), L("收起提醒"));
}

TEST_F(ToastTest, ExpandingWhenEverythingFitsIsUndone)
{
    Toast &t = show(2, Corner::topRight, {}, true);
    EXPECT_FALSE(t.expanded);
    EXPECT_EQ(t.hiddenCount(), 0);
}

TEST_F(ToastTest, AnExpandedListMovesToTheMirroredCornerOrABand)
{
    // Little room at the top right, the whole column at the top left.
    Toast &t = show(4, Corner::topRight, {onlyAtTop(40, 1000)}, true);
    EXPECT_EQ(t.panel()->geometry().left(), 24);
    // Little room on both sides: a band 82 points tall at the corner's region.
    Toast &band = show(4, Corner::topRight, {onlyAtTop(40)}, true);
    EXPECT_EQ(band.panel()->geometry().left(), 1440 - 24 - 320);
    EXPECT_LE(band.panel()->geometry().height(), 82);
    EXPECT_GE(band.panel()->geometry().top(), 24);
}

TEST_F(ToastTest, TheReadingPositionSurvivesARedraw)
{
    const int h = cardHeight();
    Toast &t = show(6, Corner::topRight, {cutBelowTop(2 * h + 69)}, true);
    ASSERT_NE(t.scrollView(), nullptr);
    EXPECT_EQ(t.scrollView()->offset(), 0);
    t.scrollView()->setOffset(h + 8 + 10);
    const auto reading = t.readingPosition();
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->id, t.items[1].reminder.id);
    EXPECT_EQ(reading->offset, -10);
    t.render(reading);
    EXPECT_EQ(t.scrollView()->offset(), h + 8 + 10);
    // A position whose card is gone is ignored; one beyond the end is clamped.
    t.render(Toast::ReadingPosition{QUuid::createUuid(), 0});
    EXPECT_EQ(t.scrollView()->offset(), 0);
    t.render(Toast::ReadingPosition{t.items[5].reminder.id, -5000});
    EXPECT_EQ(t.scrollView()->offset(), t.scrollView()->maximumOffset());
}

TEST_F(ToastTest, DismissingEmptiesAndHides)
{
    Toast empty;
    const QUuid before = empty.presentation;
    empty.dismiss(true);
    EXPECT_EQ(empty.presentation, before);

    Toast &t = show(2, Corner::topRight);
    t.panel()->show();
    t.dismiss(true);
    EXPECT_TRUE(t.items.isEmpty());
    EXPECT_FALSE(t.positioning.has_value());
    EXPECT_FALSE(t.panel()->isVisible());
    EXPECT_TRUE(t.panel()->windowTitle().isEmpty());
    EXPECT_TRUE(t.panel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    int done = 0;
    t.animate(1, 0.24, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(t.panel()->windowOpacity(), 1);
}

TEST(ReminderToastCard, CardsShowWhatTheirItemAllows)
{
    auto texts = [](QWidget *card) {
        QStringList shown;
        for (NoticeText *t : card->findChildren<NoticeText *>())
            shown << t->text();
        return shown;
    };
    NimboReminderToast::Item hidden;
    hidden.reminder = customReminder(QStringLiteral("Secret"));
    hidden.reminder.storedSubtitleOverride = QStringLiteral("Details");
    hidden.hidesDetails = true;
    std::unique_ptr<QWidget> bell(NimboReminderToast::makeCard(hidden, 320));
    EXPECT_EQ(texts(bell.get()), QStringList{L("有一条提醒")});

    NimboReminderToast::Item builtIn;
    builtIn.reminder = HealthReminder::mindfulness();
    std::unique_ptr<QWidget> preset(NimboReminderToast::makeCard(builtIn, 320));
    EXPECT_EQ(texts(preset.get()), (QStringList{builtIn.reminder.displayTitle(), builtIn.reminder.presetSubtitle()}));
    builtIn.reminder.storedSubtitleOverride = QString();
    std::unique_ptr<QWidget> noSubtitle(NimboReminderToast::makeCard(builtIn, 320));
    EXPECT_EQ(texts(noSubtitle.get()).size(), 1);

    // The menu ends with "never again" for a one-time reminder.
    int snoozed = 0, skipped = 0;
    NimboReminderToastParts::SnoozeMenuButton once([&](int m) { snoozed = m; }, [&] { ++skipped; }, true);
    EXPECT_EQ(once.durations()->actions().last()->text(), L("不再提醒"));
    once.selectDuration(once.durations()->actions().at(5));
    once.skipToday();
    EXPECT_EQ(snoozed, 60);
    EXPECT_EQ(skipped, 1);
    NimboReminderToastParts::SnoozeMenuButton daily(nullptr, nullptr, false);
    EXPECT_EQ(daily.durations()->actions().last()->text(), L("跳过今天"));
    EXPECT_EQ(daily.durations()->actions().size(), 9);
}
