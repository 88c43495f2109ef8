/*
 * Builds agenda cards directly from hand-made rows and a fixed current time, with no store behind
 * them, and checks what they show. Size, sample mode and the toggle callback go in through the
 * constructor; the tests then read texts, row counts and geometry back. The last test renders the
 * card to images and measures contrast in the pixels, switching an option that is shared by the
 * whole process.
 */
#include "main/cards/NimboAgendaView.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/Clock.h"
#include "support/ContrastRatio.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Uses the machine's own zone, to go with the default CalendarMath the cards are given here.
double local(int day, int hour, int minute = 0)
{
    return Clock::referenceSeconds(QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::systemTimeZone()));
}

NimboAgendaRow row(const QString &title, std::optional<double> date, bool allDay = false, const QString &source = "Work")
{
    return {title, title, date, std::nullopt, allDay, source, "c"};
}

} // namespace

TEST(AgendaView, ReminderDueTexts)
{
    const CalendarMath calendar;
    const double now = local(10, 12);
    NimboAgendaView view(NimboAgendaKind::reminders, {}, false, 300, 400, false, {}, now, calendar);
    EXPECT_EQ(view.titleText(), L("提醒事项"));
    EXPECT_EQ(view.dueText(row("a", std::nullopt)), L("无截止日期"));
    // Any moment before now counts as overdue when the reminder has a time; month, day and hour
    // are padded to two digits.
    EXPECT_EQ(view.dueText(row("a", local(9, 9, 5))), L("已逾期 · %@", L("%@ %@", QStringLiteral("03/09"), QStringLiteral("09:05"))));
    // Midnight is twelve hours before now, yet this is not overdue: an all-day reminder is judged
    // by its day.
    EXPECT_EQ(view.dueText(row("a", local(10, 0), true)), L("今天"));
    // Only 20 hours ahead, but the calendar day decides, so it reads as tomorrow.
    EXPECT_EQ(view.dueText(row("a", local(11, 8))), L("%@ %@", L("明天"), QStringLiteral("08:00")));
}

TEST(AgendaView, RowsThatFitAndTheOverflow)
{
    EXPECT_EQ(NimboAgendaView::rowsThatFit({}, 100), 0);
    // A first row that is too tall gives 0 here; the card itself still shows one, as the tiny view
    // below proves.
    EXPECT_EQ(NimboAgendaView::rowsThatFit({120}, 100), 0);
    // Three rows of 30 need at least 90, so 76 holds two and 106 holds all three.
    EXPECT_EQ(NimboAgendaView::rowsThatFit({30, 30, 30}, 76), 2);
    EXPECT_EQ(NimboAgendaView::rowsThatFit({30, 30, 30}, 106), 3);
    const CalendarMath calendar;
    const double now = local(10, 12);
    QList<NimboAgendaRow> rows;
    for (int i = 0; i < 7; ++i)
        rows << row(QStringLiteral("Event %1").arg(i), local(10, 13 + i));
    // Without a toggle: no button, and one row even when nothing fits.
    NimboAgendaView tiny(NimboAgendaKind::events, rows, false, 300, 20, false, {}, now, calendar);
    EXPECT_FALSE(tiny.overflowControl());
    EXPECT_EQ(tiny.shownRowCount(), 1);
    // With room for all: six rows and the seventh counted.
    NimboAgendaView roomy(NimboAgendaKind::events, rows, true, 300, 2000, false, [] {}, now, calendar);
    EXPECT_EQ(roomy.titleText(), L("日程示例"));
    EXPECT_EQ(roomy.shownRowCount(), 6);
    ASSERT_TRUE(roomy.overflowControl());
    EXPECT_EQ(roomy.overflowControl()->text(), L("还有 %@ 项", QStringLiteral("1")));
    // At the card's leading edge, in line with the title and rows.
    EXPECT_EQ(roomy.overflowControl()->geometry().left(), 16);
    // Clicks pass through the rows unless the card may be dragged.
    EXPECT_FALSE(roomy.wantsInteraction(QPoint(40, 20)));
    EXPECT_TRUE(roomy.wantsInteraction(roomy.overflowControl()->geometry().center()));
    roomy.setDraggingEnabled(true);
    // The same point as before dragging was enabled, now claimed by the card.
    EXPECT_TRUE(roomy.wantsInteraction(QPoint(40, 20)));
}

TEST(AgendaView, LongTitlesAreCutAtTheTail)
{
    const CalendarMath calendar;
    const QString title = QStringLiteral("Quarterly planning review with the whole product group and all of its guests");
    NimboAgendaView view(NimboAgendaKind::events, {row(title, local(10, 13))}, false, 300, 400, false, {}, local(10, 12), calendar);
    view.show();
    QLabel *shown = nullptr;
    // The label is found by its accessible name, which keeps the full title while the visible text
    // is cut.
    for (QLabel *label : view.findChildren<QLabel *>())
        if (label->accessibleName() == title)
            shown = label;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
    // Measured with the label's own font: the shortened text, ellipsis included, has to fit its
    // width.
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->width());
    EXPECT_EQ(shown->toolTip(), title);
}

// With the desktop's contrast high the card on a cover is solid whatever lies
// beneath, every text on it reads 4.5:1 and the overflow button's outline
// stands 3:1 from it, at once and without the card being made anew.
TEST(AgendaView, HighContrastMakesTheCardSolidAndItsTextsAndButtonStrong)
{
    using namespace ContrastRatio;
    NimboAccessibilityDisplayOptions &options = NimboAccessibilityDisplayOptions::shared();
    // The options are shared, so the test sets its starting state instead of relying on what ran
    // before.
    options.setShouldIncreaseContrast(false);
    const CalendarMath calendar;
    const double now = local(10, 12);
    QList<NimboAgendaRow> rows;
    for (int i = 0; i < 7; ++i)
        rows << row(QStringLiteral("Event %1").arg(i), local(10, 13 + i));
    NimboAgendaView view(NimboAgendaKind::events, rows, false, 300, 2000, false, [] {}, now, calendar);
    view.resize(view.sizeHint());
    // The view is never shown, so the layout is run by hand; the button's geometry and the sample
    // points depend on it.
    view.layout()->activate();
    ASSERT_TRUE(view.overflowControl());
    const auto rendered = [&view](const QColor &backdrop) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        // DrawChildren alone leaves out the window background, so the backdrop shows through
        // wherever the card is translucent.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Left of the 16 pixels where title and rows begin, so this samples the bare surface.
    const QPoint plain(6, view.height() / 2);
    const QRect button = view.overflowControl()->geometry();
    // A strip 3 pixels wide across the left edge at mid-height, where it meets the outline away
    // from the corners.
    const QRect buttonEdge(button.left(), button.center().y() - 2, 3, 4);

    options.setShouldIncreaseContrast(true);
    const QImage overLight = rendered(Qt::white), overDark = rendered(Qt::black);
    const QColor surface = overLight.pixelColor(plain);
    // Any remaining transparency would make the pixel over white differ from the one over black.
    EXPECT_EQ(surface.rgb(), overDark.pixelColor(plain).rgb()) << "the card lets the cover through";
    EXPECT_GE(weakestLabel(view, overLight, surface), 4.5);
    EXPECT_GE(strongestIn(overLight, buttonEdge, surface), 3.0) << "the overflow button's outline";
    // Also puts the shared option back for later tests. The checks since it was turned on do not
    // end the test when they fail, so this line is still reached.
    options.setShouldIncreaseContrast(false);
    EXPECT_LT(strongestIn(rendered(Qt::white), buttonEdge, rendered(Qt::white).pixelColor(plain)), 2.0)
        << "without it the button is a faint tint, as before";
}
