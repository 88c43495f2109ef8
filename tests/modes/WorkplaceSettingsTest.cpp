// The workplace settings card: its texts for a match or none, the rows with
// their icon, warning, badge and delete button, rebuilding only on change,
// and the icon menu.
#include "main/modes/NimboWorkplaceSettings.h"
#include "main/shell/Localization.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Checks the card purely through sync(): each test passes in the matched workplace, the display
// count, the saved workplaces and the known style IDs, then inspects the widgets that result. The
// third argument enables the save button and the last one the buttons in the rows. Rows are looked
// up by the object names of their children, so those names are part of what the tests rely on. The
// workplaces come from this helper, which gives each a group of one random display, so no two
// share a group.
NimboWorkplace workplace(const QString &name)
{
    NimboWorkplace w;
    w.id = QUuid::createUuid();
    w.name = name;
    w.displayIDs = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
    return w;
}

TEST(WorkplaceSettingsTest, NothingSavedAndNothingMatched)
{
    NimboWorkplaceSettings card;
    card.sync(std::nullopt, 0, true, {}, {}, true);
    EXPECT_FALSE(card.status()->isHidden());
    EXPECT_EQ(card.status()->text(), L("未匹配场景"));
    EXPECT_EQ(card.summary()->text(), L("保存为「公司」或「家里」，接回同一组显示器时自动还原休息设置。"));
    EXPECT_EQ(card.saveButton()->text(), L("保存为场景…"));
    EXPECT_TRUE(card.profilesList()->isHidden());
}

TEST(WorkplaceSettingsTest, AMatchShowsTheBadgeAndTheUpdateButton)
{
    const QUuid kept = QUuid::createUuid();
    NimboWorkplace office = workplace(QStringLiteral("公司")), home = workplace(QStringLiteral("家里"));
    // Its ID is not in the set of known styles passed to sync(), while the one assigned to the
    // first workplace is. Only this workplace is therefore listed as missing a style and gets the
    // detail label.
    home.defaultStyleID = QUuid::createUuid(); // deleted since
    office.assignments.insert(office.displayIDs.first(), kept);
    NimboWorkplaceSettings card;
    card.sync(office, 2, false, {office, home}, {kept}, true);
    EXPECT_TRUE(card.status()->isHidden());
    EXPECT_EQ(card.summary()->text(), L("已匹配 %@ 台显示器。工作显示器、休息范围和样式会随场景恢复。", QStringLiteral("2")));
    EXPECT_EQ(card.saveButton()->text(), L("更新场景…"));
    // The third argument is false here; the delete button checked below stays enabled because it
    // follows the last one.
    EXPECT_FALSE(card.saveButton()->isEnabled());
    EXPECT_EQ(card.profilesWithMissingStyles(), QSet<QUuid>{home.id});

    const QList<QWidget *> rows = card.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(0)->findChild<QLabel *>(QStringLiteral("badge")));
    EXPECT_FALSE(rows.at(1)->findChild<QLabel *>(QStringLiteral("badge")));
    EXPECT_FALSE(rows.at(0)->findChild<QLabel *>(QStringLiteral("detail")));
    EXPECT_TRUE(rows.at(1)->findChild<QLabel *>(QStringLiteral("detail")));
    EXPECT_TRUE(rows.at(0)->findChild<QPushButton *>(QStringLiteral("delete"))->isEnabled());
}

TEST(WorkplaceSettingsTest, RowsAreRebuiltOnlyWhenWhatTheyShowChanges)
{
    const NimboWorkplace office = workplace(QStringLiteral("公司"));
    NimboWorkplaceSettings card;
    card.sync(std::nullopt, 1, true, {office}, {}, true);
    // Becomes null when the row is destroyed, which makes a rebuild visible.
    QPointer<QWidget> row = card.rows().first();
    // Only the save button's state differs from the call before, so the same row widget must
    // remain.
    card.sync(std::nullopt, 1, false, {office}, {}, true);
    EXPECT_EQ(card.rows().first(), row.data());
    EXPECT_FALSE(card.saveButton()->isEnabled());

    // The last argument changes what the rows show, so they are built anew.
    card.sync(std::nullopt, 1, true, {office}, {}, false);
    // The old row may be destroyed only once events have run, so they are processed before looking
    // at the pointer.
    QCoreApplication::processEvents();
    EXPECT_TRUE(row.isNull());
    QWidget *rebuilt = card.rows().first();
    EXPECT_FALSE(rebuilt->findChild<QPushButton *>(QStringLiteral("delete"))->isEnabled());
    EXPECT_FALSE(rebuilt->findChild<QToolButton *>(QStringLiteral("icon"))->isEnabled());
}

TEST(WorkplaceSettingsTest, IconsAndTheIconMenu)
{
    NimboWorkplace travel = workplace(QStringLiteral("出差")), odd = workplace(QStringLiteral("别处"));
    travel.iconID = QStringLiteral("travel");
    // Not a known icon: the row falls back to the display symbol, and the menu checks the general
    // display entry.
    odd.iconID = QStringLiteral("castle");
    NimboWorkplaceSettings card;
    QList<std::pair<QUuid, NimboWorkplace::Icon>> changes;
    card.onChangeIcon = [&](const QUuid &id, NimboWorkplace::Icon icon) { changes.append({id, icon}); };
    card.sync(std::nullopt, 1, true, {travel, odd}, {}, true);
    EXPECT_EQ(card.rows().at(0)->findChild<QToolButton *>(QStringLiteral("icon"))->property("symbol").toString(),
              QStringLiteral("suitcase"));
    EXPECT_EQ(card.rows().at(1)->findChild<QToolButton *>(QStringLiteral("icon"))->property("symbol").toString(),
              QStringLiteral("display"));

    for (const auto &[w, on] : {std::pair{travel, L("出差")}, std::pair{odd, L("通用显示器")}}) {
        // The caller owns the returned menu.
        std::unique_ptr<QMenu> menu(card.makeIconMenu(w.id));
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 8);
        QStringList checked;
        for (QAction *item : menu->actions())
            if (item->isChecked())
                checked.append(item->text());
        // Comparing the whole list also proves that no second entry is checked.
        EXPECT_EQ(checked, QStringList{on});
    }
    // Choosing the icon already on still reports it.
    std::unique_ptr<QMenu> menu(card.makeIconMenu(travel.id));
    // Index 7 is the last of the eight entries, the travel icon that this workplace already has.
    menu->actions().at(7)->trigger();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first, travel.id);
    EXPECT_EQ(changes.first().second, NimboWorkplace::Icon::travel);
    // An ID that matches no saved workplace gives a null menu.
    EXPECT_FALSE(card.makeIconMenu(QUuid::createUuid()));
}

} // namespace
