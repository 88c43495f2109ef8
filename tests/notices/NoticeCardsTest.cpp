/*
 * Drives notice cards, their buttons, the date editor and the further-actions menu directly, with
 * no controller behind them, and checks layout, enabled states and answers. Cards get their time
 * from the platform's fake clock and report through a respond callback that appends to a list in
 * the test. A test sets the fields, builds the card, works its controls and then compares the
 * list, so the order of the answers counts too. The platform and the list are captured by pointer
 * or reference and must outlive the card.
 */
#include "NoticesTestSupport.h"

#include "main/notices/CenteredReminderCard.h"
#include "main/notices/DesktopNoticeSurface.h"
#include "main/notices/DesktopReminderActionsMenu.h"
#include "main/notices/FloatingNoticeCard.h"
#include "main/notices/NimboReminderDateEditor.h"
#include "main/notices/NoticeActionButton.h"
#include "main/notices/NoticeCloseButton.h"
#include "main/notices/NoticeText.h"
#include "main/notices/ReminderNoticeView.h"
#include "main/notices/ReminderSnoozeControl.h"
#include "main/rest-schedules/NimboDateTimePicker.h"
#include "main/shell/Localization.h"
#include "platform/CalendarMath.h"

#include <QApplication>
#include <QLineEdit>
#include <QFontMetricsF>
#include <QLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using Response = NimboReminderResponse;

namespace {

// The callback keeps the clock, not a time, so a card sees the fake clock move after it was built.
// The platform must outlive the returned context.
NoticeCardContext context(NoticesTestPlatform &platform, bool dark = false)
{
    NoticeCardContext c;
    c.environment.dark = dark;
    FakeClock *clock = platform.fakeClock;
    c.now = [clock] { return Clock::referenceSeconds(clock->now()); };
    return c;
}

// The answers land in the caller's list, which is held by pointer and must outlive the card. An
// empty message is allowed and stands for a card without message text.
ReminderNoticeView::Fields fields(const QString &message, QList<Response> *answers)
{
    ReminderNoticeView::Fields f;
    f.title = QStringLiteral("Stand up");
    f.message = message;
    f.symbolName = QStringLiteral("figure.stand");
    f.confirmTitle = L("知道了");
    f.reminder = customReminder(QStringLiteral("Stand up"));
    f.respond = [answers](const Response &r) { answers->append(r); };
    return f;
}

// Separators become "-", so comparing two lists checks the grouping and the order of the entries
// along with their titles.
QStringList menuTitles(QMenu *menu)
{
    QStringList titles;
    for (QAction *a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return titles;
}

} // namespace

TEST(NoticeCards, MessageLinesFollowTheHeightAndEndInAnEllipsis)
{
    // The heights are multiples of the real line spacing, so the expected counts hold whatever
    // font is installed: 2.5 lines leave room for 2 whole ones.
    const double line = QFontMetricsF(NoticeStyle::font(13)).lineSpacing();
    EXPECT_EQ(reminderMessageLineLimit(line * 2.5, 13), 2);
    // Half a line still gives 1, since a limit of 0 would leave the message with nothing to show.
    EXPECT_EQ(reminderMessageLineLimit(line * 0.5, 13), 1);
    NoticeText text(QString(QStringLiteral("word ")).repeated(200));
    text.setFont(NoticeStyle::font(13));
    text.setMaximumLines(3);
    const QStringList lines = text.lines(200);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    // The height is rounded up: three lines of 15.6 would need 46.8 and get 47, so the last line
    // is not clipped.
    EXPECT_EQ(text.heightForWidth(200), int(std::ceil(line * 3)));
}

TEST(NoticeCards, ReminderCardAnswersThroughItsControls)
{
    NoticesTestPlatform platform;
    QList<Response> answers;
    ReminderNoticeView empty(fields(QString(), &answers), context(platform));
    // Without a message the card makes no text widget, not even an empty one.
    EXPECT_EQ(empty.messageText(), nullptr);

    ReminderNoticeView::Fields f = fields(QString(QStringLiteral("long text ")).repeated(100), &answers);
    // The expected limit is worked out from the same 36 below, because the number of lines that
    // fit depends on the font.
    f.messageHeight = 36;
    // Being first is what lets this card answer the Return key; setAnswersReturn can take that
    // away later, as the end of this part checks.
    f.isFirst = true;
    ReminderNoticeView card(f, context(platform));
    ASSERT_NE(card.messageText(), nullptr);
    EXPECT_EQ(card.messageText()->maximumLines(), reminderMessageLineLimit(36, 13));
    EXPECT_TRUE(card.actionsInRow());
    EXPECT_TRUE(card.answersReturn());
    card.confirmButton()->click();
    card.snoozeControl()->snoozeButton()->click();
    card.closeButton()->click();
    // The answers come in the order of the clicks. The 9 is the length in minutes that the snooze
    // control offers while nobody has picked another.
    EXPECT_EQ(answers, (QList<Response>{Response::confirm(), Response::snooze(9), Response::dismiss()}));
    card.setAnswersReturn(false);
    EXPECT_FALSE(card.answersReturn());

    // A narrow card stacks the two controls.
    ReminderNoticeView::Fields narrow = fields(QString(), &answers);
    narrow.width = 160;
    EXPECT_FALSE(ReminderNoticeView(narrow, context(platform)).actionsInRow());
}

TEST(NoticeCards, DateEditorReplacesTheButtons)
{
    NoticesTestPlatform platform;
    QList<Response> answers;
    ReminderNoticeView::Fields f = fields(QStringLiteral("Body"), &answers);
    // A date here switches the card to its editor, which takes the place of the snooze and confirm
    // buttons, so both accessors return null.
    f.editingDate = platform.now() + 86400;
    ReminderNoticeView card(f, context(platform));
    ASSERT_NE(card.dateEditor(), nullptr);
    EXPECT_EQ(card.snoozeControl(), nullptr);
    EXPECT_EQ(card.confirmButton(), nullptr);
    NimboReminderDateEditor *editor = card.dateEditor();
    // Nothing is chosen yet: Save waits.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // A date one minute past is chosen but cannot be saved: choosing alone is not enough, the date
    // must lie ahead.
    editor->select(platform.now() - 60);
    EXPECT_FALSE(editor->canSave());
    editor->select(platform.now() + 7200);
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // Return saves just as the button would. The card does not close itself on an answer, so
    // Cancel can still be clicked and gives the second entry.
    QTest::keyClick(editor, Qt::Key_Return);
    editor->cancelButton()->click();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].kind, Response::Kind::postpone);
    // The saved date may differ from the chosen one by up to a minute.
    EXPECT_NEAR(answers[0].date, platform.now() + 7200, 60);
    EXPECT_EQ(answers[1], Response::cancelDate());
}

TEST(NoticeCards, DateEditorSavesOnlyATypedFutureDate)
{
    NoticesTestPlatform platform;
    std::optional<double> saved;
    // The first callback is for cancelling and does nothing here; the second keeps the saved date,
    // so an empty optional means that nothing was saved.
    NimboReminderDateEditor editor(platform.now() + 600, [] {}, [&](double date) { saved = date; }, context(platform));
    NimboDateTimePicker *picker = editor.picker();
    EXPECT_EQ(picker->size(), QSize(177, 26));
    EXPECT_EQ(editor.layout()->spacing(), 9);
    EXPECT_EQ(picker->field()->text(), picker->format().string(Clock::fromReferenceSeconds(platform.now() + 600)));

    // Typed dates are written with the picker's own format, so the cases do not depend on the
    // language or region of the machine.
    const auto shown = [&](double date) { return picker->format().string(Clock::fromReferenceSeconds(date)); };
    // The cases run in turn on one editor, so they also show that a refused entry does not block
    // the next good one: "a day ahead" follows "an hour ago".
    const struct
    {
        const char *what;
        QString typed;
        bool saves;
    } cases[] = {
        {"two hours ahead", shown(platform.now() + 7200), true},
        {"an empty field", QString(), false},
        {"text that is no date", QStringLiteral("next week"), false},
        {"an hour ago", shown(platform.now() - 3600), false},
        {"a day ahead", shown(platform.now() + 86400), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The old text is removed first. In the empty case nothing is typed afterwards, so this
        // deletion is what is being tested.
        picker->field()->selectAll();
        QTest::keyClick(picker->field(), Qt::Key_Delete);
        QTest::keyClicks(picker->field(), c.typed);
        // Checked before Return is pressed: typing alone must update the button.
        EXPECT_EQ(editor.saveButton()->isEnabled(), c.saves);
        // Without the reset a date saved by an earlier case would count for a case that must not
        // save.
        saved.reset();
        QTest::keyClick(picker->field(), Qt::Key_Return);
        EXPECT_EQ(saved.has_value(), c.saves);
    }
}

TEST(NoticeCards, ButtonStylesFollowTheAppearance)
{
    // The first row's light fill, dark text and heavier weight need both of the last two style
    // flags. Rows two and three each drop one of them and fall back to white text and medium
    // weight.
    const struct
    {
        NoticeActionButton::Style style;
        QColor fill, text;
        QFont::Weight weight;
    } rows[] = {
        {{true, 28, true, true}, NoticeStyle::grey(0.9), NoticeStyle::grey(0.12), QFont::DemiBold},
        {{true, 28, false, true}, NoticeStyle::grey(0.22), Qt::white, QFont::Medium},
        {{true, 28, true, false}, NoticeStyle::grey(0.14), Qt::white, QFont::Medium},
        {{false, 24, false, false}, NoticeStyle::primary(false, 0.09), NoticeStyle::primary(false), QFont::Medium},
    };
    for (const auto &r : rows) {
        NoticeActionButton button(QStringLiteral("A rather long button title"), r.style);
        EXPECT_EQ(button.fillColor(), r.fill);
        EXPECT_EQ(button.textColor(), r.text);
        EXPECT_EQ(button.weight(), r.weight);
        // The minimum height is a lower bound; a larger font may make the button taller.
        EXPECT_GE(button.sizeHint().height(), r.style.minimumHeight);
        // The hint must exceed the bare text width, which leaves space beside the title.
        EXPECT_GT(button.sizeHint().width(), QFontMetricsF(button.font()).horizontalAdvance(button.text()));
    }
}

TEST(NoticeCards, CloseButtonShowsOnHoverOrFocusOnly)
{
    FloatingNoticeCard card(320, QStringLiteral("help"), false, true, nullptr);
    NoticeCloseButton *close = card.closeButton();
    // The hidden button stays in place with opacity 0 and lets the mouse through, so it takes no
    // clicks while it cannot be seen.
    EXPECT_EQ(close->opacity(), 0);
    EXPECT_TRUE(close->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(close->toolTip(), QStringLiteral("help"));
    // The opacity is read straight after the call, so it must already have its final value.
    close->setHovered(true, false);
    EXPECT_EQ(close->opacity(), 1);
    EXPECT_FALSE(close->testAttribute(Qt::WA_TransparentForMouseEvents));
    close->setHovered(false, false);
    EXPECT_EQ(close->opacity(), 0);

    NoticeEnvironment contrast;
    contrast.increasedContrast = true;
    auto *plain = new FloatingNoticeCard(320, QString(), false, true, nullptr);
    // The tolerance covers the rounding of the colour's stored alpha.
    EXPECT_NEAR(DesktopNoticeSurface(plain, contrast, true).outlineColor().alphaF(), 0.45, 0.01);
    auto *bare = new FloatingNoticeCard(320, QString(), false, true, nullptr);
    EXPECT_EQ(DesktopNoticeSurface(bare, {}, false).outlineColor().alpha(), 0);
}

// The menu opens with its first item chosen: the arrows start there and a
// screen reader hears where the keys are.
TEST(NoticeCards, FurtherActionsMenuOpensWithItsFirstItemChosen)
{
    NoticesTestPlatform platform;
    QWidget card;
    auto *trigger = new DesktopReminderActionsMenu(36, 28, false, &card);
    trigger->now = [&platform] { return platform.now(); };
    card.resize(200, 80);
    card.show();
    // The popup opens beside a real window, so the test waits until the card is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // This returns while the menu is still open, which lets the next lines inspect it.
    trigger->showActions();
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->activeAction(), nullptr) << "an item is chosen as the menu opens";
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    // A menu left open would still be the active popup for whatever runs next.
    menu->close();
}

TEST(NoticeCards, FurtherActionsMenuOffersWhatTheReminderAllows)
{
    NoticesTestPlatform platform;
    DesktopReminderActionsMenu trigger(36, 28, false);
    trigger.now = [&platform] { return platform.now(); };
    // The expected titles go through the same translation as the menu, so the test holds in any
    // language.
    QStringList snoozes;
    for (int m : {1, 5, 10, 15, 30})
        snoozes << L("%@ 分钟", QString::number(m));
    snoozes << L("%@ 小时", QStringLiteral("1")) << L("%@ 小时", QStringLiteral("2"));

    // The caller owns a menu from buildMenu and has to delete it.
    std::unique_ptr<QMenu> bare(trigger.buildMenu());
    EXPECT_EQ(menuTitles(bare.get()), (snoozes + QStringList{QStringLiteral("-"), L("跳过今天")}));

    HealthReminder once = customReminder(QStringLiteral("Once"), HealthReminderSchedule::once);
    // The 16:45 set here is the time that the entry for tomorrow must name further down.
    once.date = CalendarMath().dateOnDay(platform.now(), 16, 45, 0).value();
    trigger.reminder = once;
    std::unique_ptr<QMenu> noDates(trigger.buildMenu());
    EXPECT_EQ(menuTitles(noDates.get()).last(), L("不再提醒"));
    // Nine entries: seven snoozes, a separator and the last action.
    EXPECT_EQ(menuTitles(noDates.get()).size(), 9);

    trigger.allowsDateChange = true;
    std::unique_ptr<QMenu> dated(trigger.buildMenu());
    const QStringList datedTitles = snoozes + QStringList{QStringLiteral("-"), L("明天 %@ 提醒", QStringLiteral("16:45")),
                                                          L("选日期和时间…"), QStringLiteral("-"), L("不再提醒")};
    EXPECT_EQ(menuTitles(dated.get()), datedTitles);
    // An interval reminder has no time for tomorrow.
    trigger.reminder = customReminder(QStringLiteral("Interval"));
    std::unique_ptr<QMenu> interval(trigger.buildMenu());
    // Nine again although date changes are allowed: the date group is left out as a whole,
    // together with its separator.
    EXPECT_EQ(menuTitles(interval.get()).size(), 9);

    // Entries answer after the menu has closed.
    QList<Response> answers;
    trigger.respond = [&](const Response &r) { answers.append(r); };
    trigger.selectAction(interval->actions().at(3));
    EXPECT_TRUE(answers.isEmpty());
    // The answer is delivered through the event loop, so the list fills here. Entry 3 is the
    // fourth snooze, 15 minutes.
    settle();
    EXPECT_EQ(answers, QList<Response>{Response::snooze(15)});
}

TEST(NoticeCards, FurtherActionsMenuStaysOnTheScreen)
{
    const QRect visible(0, 25, 1440, 875);
    // With this size the first button, whose right edge is at 636, gives x = 636 - 180 = 456 and y
    // = 128 + 4 = 132. For the button at 800 the menu would reach below 900, so it goes to 800 - 4
    // - 260 = 536.
    const QSize menu(180, 260);
    // Below the button, right-aligned with it.
    EXPECT_EQ(DesktopReminderActionsMenu::menuPosition(QRect(600, 100, 36, 28), visible, menu), QPoint(456, 132));
    // Near the bottom it opens above.
    EXPECT_EQ(DesktopReminderActionsMenu::menuPosition(QRect(600, 800, 36, 28), visible, menu), QPoint(456, 536));
    // Near the left edge it stays inside, 4 points in.
    EXPECT_EQ(DesktopReminderActionsMenu::menuPosition(QRect(10, 100, 36, 28), visible, menu).x(), 4);
    // Near the right edge its right side stays inside too.
    EXPECT_EQ(DesktopReminderActionsMenu::menuPosition(QRect(1430, 100, 36, 28), visible, menu).x(), 1436 - 180);
}

TEST(NoticeCards, AttentionCardLayoutFollowsItsReminderAndTheDesktop)
{
    NoticesTestPlatform platform;
    QList<Response> answers;
    CenteredReminderCard::Fields f;
    f.reminder = customReminder(QStringLiteral("Custom without body"));
    f.respond = [&](const Response &r) { answers.append(r); };
    CenteredReminderCard card(f, context(platform));
    EXPECT_EQ(card.bodyText(), nullptr);
    // Without a body the spacing is 16; the card with a body further down uses 18.
    EXPECT_EQ(card.surface()->layout()->spacing(), 16);
    EXPECT_EQ(card.surface()->layout()->contentsMargins().top(), 24);
    EXPECT_EQ(card.confirmButton()->text(), L("知道了"));
    EXPECT_TRUE(card.drawsGradient());
    EXPECT_EQ(card.width(), 460 + 80);
    card.confirmButton()->click();
    card.closeButton()->click();
    EXPECT_EQ(answers, (QList<Response>{Response::confirm(), Response::dismiss()}));

    // This card differs from the first in its body, preview flag, dark appearance and contrast
    // together, so the checks below hold for the combination.
    CenteredReminderCard::Fields preview = f;
    preview.reminder.storedSubtitleOverride = QStringLiteral("A body");
    preview.isPreview = true;
    NoticeCardContext contrast = context(platform, true);
    contrast.environment.increasedContrast = true;
    CenteredReminderCard withBody(preview, contrast);
    ASSERT_NE(withBody.bodyText(), nullptr);
    EXPECT_EQ(withBody.surface()->layout()->spacing(), 18);
    EXPECT_EQ(withBody.confirmButton()->text(), L("我知道了"));
    EXPECT_FALSE(withBody.drawsGradient());
    EXPECT_TRUE(withBody.confirmButton()->drawsBorder());

    CenteredReminderCard::Fields editing = f;
    editing.editingDate = platform.now() + 86400;
    CenteredReminderCard dated(editing, context(platform));
    EXPECT_EQ(dated.snoozeControl(), nullptr);
    EXPECT_EQ(dated.confirmButton(), nullptr);
    ASSERT_NE(dated.dateEditor(), nullptr);
    EXPECT_LE(dated.dateEditor()->maximumWidth(), 240);
    // The close button stays while a date is being chosen, so the card can still be dismissed.
    EXPECT_NE(dated.closeButton(), nullptr);

    CenteredReminderCard::Fields narrow = f;
    narrow.width = 150;
    EXPECT_FALSE(CenteredReminderCard(narrow, context(platform)).actionsInRow());
}
