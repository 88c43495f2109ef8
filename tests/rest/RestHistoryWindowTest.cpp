// The rest history window's rows and clearing, and the controller feeding
// the history, opening the window and answering list_rest_history.
#include "RestTestSupport.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest/NimboRestHistoryWindow.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>

namespace {

using Kind = NimboRestHistory::Kind;
using Entry = NimboRestHistory::Entry;
using Tint = NimboHistoryEntry::Tint;

// Rows are built by the static row() from an entry, the current moment and a lookup for skip
// reasons, so no window or controller is needed. The moments are in local time, since the titles
// name the day and hour as the user sees them.
TEST(RestHistoryRows, EachKindHasItsTitleDetailsSymbolAndColour)
{
    // No string tables: the texts are their Chinese keys.
    const QString resources = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(TestSupport::scratchDirectory());
    const QDateTime now(QDate(2026, 3, 2), QTime(15, 0));
    const QDateTime at(QDate(2026, 3, 2), QTime(9, 30));
    // Knows a single reason. For any other it returns nothing, and the row then has no details
    // line, as the case with "odd" shows.
    auto skipTitle = [](const QString &raw) -> std::optional<QString> {
        return raw == QLatin1String("locked") ? std::optional(QStringLiteral("已锁屏")) : std::nullopt;
    };
    struct Case
    {
        Entry entry;
        QString title;
        QStringList details;
        QString symbol;
        Tint tint;
    };
    // Entry fields run kind, date, session, display count, detail, occurrence. A skip is titled by
    // its occurrence, 09:30, even when recorded at 15:00, and by its date if it has no occurrence.
    // Nine days before 2 March 2026 is 21 February, written out in full because only today and
    // yesterday have words here. An unknown power reason falls back to a general text, and a
    // display without a name to the plain word for one.
    const Case cases[] = {
        {{Kind::started, at, QUuid(), 2, {}, {}}, "休息记录：开始休息", {"2 台显示器"}, "moon.fill", Tint::indigo},
        {{Kind::started, at, QUuid(), {}, {}, {}}, "休息记录：开始休息", {}, "moon.fill", Tint::indigo},
        {{Kind::ended, at, {}, {}, {}, {}}, "结束休息", {}, "sun.max", Tint::teal},
        {{Kind::disconnected, at, {}, {}, {}, {}}, "显示器 已断开", {}, "display.trianglebadge.exclamationmark", Tint::secondary},
        {{Kind::reconnected, at, {}, {}, QStringLiteral("Studio"), {}}, "Studio 已重新连接", {}, "display", Tint::teal},
        {{Kind::powerInterrupted, at, {}, {}, QStringLiteral("limitReached"), {}}, "保持唤醒中断", {"已达到本次唤醒时长上限"}, "bolt.slash", Tint::secondary},
        {{Kind::powerInterrupted, at, {}, {}, QStringLiteral("unheardOf"), {}}, "保持唤醒中断", {"暂时无法保持唤醒"}, "bolt.slash", Tint::secondary},
        {{Kind::powerRestored, at, {}, {}, {}, {}}, "已恢复保持唤醒", {}, "bolt", Tint::teal},
        {{Kind::skipped, now, {}, {}, QStringLiteral("locked"), at}, "跳过 今天 09:30 的定时休息", {"已锁屏"}, "minus.circle", Tint::secondary},
        {{Kind::skipped, at.addDays(-1), {}, {}, QStringLiteral("odd"), {}}, "跳过 昨天 09:30 的定时休息", {}, "minus.circle", Tint::secondary},
        {{Kind::skipped, at.addDays(-9), {}, {}, {}, {}}, "跳过 2026/02/21  09:30 的定时休息", {}, "minus.circle", Tint::secondary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const NimboHistoryEntry row = NimboRestHistoryWindow::row(c.entry, now, skipTitle);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.details, c.details);
        EXPECT_EQ(row.symbol, c.symbol);
        EXPECT_EQ(row.tint, c.tint);
        // The row keeps the moment of recording, also where its title names an earlier occurrence.
        EXPECT_EQ(row.date, c.entry.date);
    }
    Localization::setResourcesDirectory(resources);
}

class RestHistoryWindowTest : public RestControllerTest
{
protected:
    // Returns the whole result, so a test can check either the listed events or the code of a
    // refusal.
    NimboAutomationResult listHistory()
    {
        controller->automationRunning = true;
        return controller->automationFrontEnd().performAutomation(QStringLiteral("list_rest_history"), {});
    }
};

TEST_F(RestHistoryWindowTest, RestsAndDisplaysAreRecordedAndListedForAutomation)
{
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    clock().advance(1);
    displays().removeDisplay(second);
    clock().advance(1);
    controller->restore();
    clock().advance(5);
    const QList<Entry> records = controller->restHistory().records();
    // Only a lower bound, since other events may be recorded in between. That is why the end is
    // looked up with last() and not at a fixed index.
    ASSERT_GE(records.size(), 3);
    EXPECT_EQ(records.first().kind, Kind::started);
    EXPECT_EQ(records.first().displayCount, 2);
    EXPECT_EQ(records.at(1).kind, Kind::disconnected);
    EXPECT_EQ(records.at(1).detail, QStringLiteral("Right"));
    EXPECT_EQ(records.last().kind, Kind::ended);

    const NimboAutomationResult listed = listHistory();
    ASSERT_TRUE(listed.isSuccess()) << listed.code().toStdString();
    const QJsonArray events = listed.result().value("events").toArray();
    ASSERT_EQ(events.size(), records.size());
    EXPECT_EQ(events.first().toObject().value("kind"), QStringLiteral("started"));
    EXPECT_EQ(events.first().toObject().value("display_count"), 2);
    // This is the disconnected event whose stored detail is "Right": the history keeps the
    // display's name, the tool withholds it.
    EXPECT_TRUE(events.at(1).toObject().value("reason").isNull());

    controller->screenIsLocked = true;
    // The entries are still there; the locked screen alone turns the same call into a refusal.
    EXPECT_EQ(listHistory().code(), QStringLiteral("rest_history_unavailable"));
}

TEST_F(RestHistoryWindowTest, TheMenuItemOpensTheWindowWhichClearsAfterOneConfirmation)
{
    controller->applicationDidFinishLaunching();
    // The title is seven characters long, so right(7) compares the end of the path with it.
    for (const auto &unbound : controller->statusMenu()->unboundItems())
        EXPECT_NE(unbound.path.right(7), QStringLiteral("休息与唤醒记录"));
    controller->restHistory().recordSkipped(now().addSecs(-60), QStringLiteral("late"), now().addSecs(-30));
    controller->statusMenu()->items().restHistoryItem->trigger();
    QCoreApplication::processEvents();
    NimboRestHistoryWindow *window = controller->restHistoryWindow();
    ASSERT_TRUE(window && window->window()->isVisible());
    ASSERT_EQ(window->list()->rowTexts().size(), 1);
    ASSERT_TRUE(window->list()->clearButton());

    window->list()->clearButton()->click();
    // Clicked again while the first sheet is up. One confirm() must leave no sheet attached, so
    // this click must not have stacked a second one.
    window->list()->clearButton()->click();
    QDialog *sheet = SettingsSheet::attachedSheet(window->window());
    auto *confirmation = qobject_cast<SettingsActionConfirmation *>(sheet);
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(confirmation->isDestructive());
    confirmation->confirm();
    QCoreApplication::processEvents();
    EXPECT_FALSE(SettingsSheet::attachedSheet(window->window()));
    EXPECT_TRUE(window->list()->showsEmptyMessage());
    // The button exists only while there is something to clear: it was there with one row and is
    // gone with none.
    EXPECT_FALSE(window->list()->clearButton());
    EXPECT_FALSE(defaults().contains(QStringLiteral("nimboRestActivityHistory")));
    // Escape closes it as its Close button does.
    QApplication::setActiveWindow(window->window());
    // Sent to the native window, so the key takes the usual route through focus and shortcuts,
    // which is why the window is made active first.
    QTest::keyClick(window->window()->windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->window()->isVisible());
}

TEST_F(RestHistoryWindowTest, ReloadingAfterAMonthShowsNothingAndRewritesTheLog)
{
    controller->restHistory().recordSkipped(now(), QStringLiteral("late"), now());
    controller->showRestHistory();
    NimboRestHistoryWindow *window = controller->restHistoryWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->list()->rowTexts().size(), 1);
    // 31 days are 2678400 seconds, a day beyond the 30 that entries are kept.
    clock().advance(31 * 86400);
    // Showing the history again reloads the window already open, so the pointer taken before stays
    // in use.
    controller->showRestHistory();
    EXPECT_TRUE(window->list()->showsEmptyMessage());
    EXPECT_EQ(QJsonDocument::fromJson(defaults().dataValue(QStringLiteral("nimboRestActivityHistory"))).array().size(), 0);
    window->window()->close();
}

TEST_F(RestHistoryWindowTest, NotShownDuringAVerifiedRest)
{
    // Set before the rest starts, so that the rest runs as a verified one. The window is then not
    // even created, rather than created and hidden.
    defaults().setValue(QStringLiteral("verifyRestore"), true);
    ASSERT_TRUE(controller->startRestSession(NimboRestDuration::five, std::nullopt));
    controller->showRestHistory();
    EXPECT_FALSE(controller->restHistoryWindow());
}

} // namespace
