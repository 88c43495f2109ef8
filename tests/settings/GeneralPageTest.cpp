/*
 * Exercises the general settings page through a real NimbrellaSettings built on a fake clock, fake
 * displays and fresh defaults. Tests change a control or a stored value, then compare what the
 * page writes to the defaults, what it reports through callbacks and what its widgets show. Values
 * stored from outside are picked up by a refresh call, so order matters there. Some choices, such
 * as work display mode and mouse-through, go to a callback for the owner to act on, while others
 * are stored by the page itself. The tests of icon import and connection text need no page.
 */
#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeLoginItem.h"
#include "support/TestSupport.h"
#include "settings/ReadableFilters.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Members are built in the order they are declared, and settings is handed the clock, displays and
// defaults, so it has to stay below them. Destruction runs the other way, so settings goes before
// the objects it was given.
struct GeneralPage : ::testing::Test
{
    GeneralPage() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults) {}
    ~GeneralPage() override { settings.window()->hide(); }

    // Acts like a user's pick. setCurrentIndex alone does not emit activated, which Qt keeps for
    // user interaction, so the page's handler would not hear of the choice. The index is set first
    // because a handler may read it from the box.
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Identifiers in the order the fake system lists them, so ids[0] belongs to the first display
    // added. A list taken before another addDisplay call does not contain the new display.
    QStringList displayIDs() const
    {
        QStringList ids;
        for (const DisplayInfo &d : displays.displays())
            ids << d.identifier;
        return ids;
    }
    QList<QCheckBox *> rightClickBoxes() const { return settings.rightClickDisplays->findChildren<QCheckBox *>(); }
    // Tells hints from other labels by their wording, in English or Chinese. A display label that
    // begins with "No" would be picked up too, so displays in these tests need other names.
    QStringList rightClickHints() const
    {
        QStringList texts;
        for (QLabel *label : settings.rightClickDisplays->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("No")) || label->text().contains(QStringLiteral("没有")))
                texts << label->text();
        return texts;
    }
    // What the page handed the style library pane last.
    struct Scope
    {
        QMap<QString, int> participation;
        bool editable = false;
        std::optional<QString> hint;
    };
    // Has to run before the refresh or choice under test, because the page pushes its scope
    // through this callback and the scope member keeps just the latest push.
    void watchScope()
    {
        settings.onDisplayScope = [this](const QMap<QString, int> &p, bool editable, const std::optional<QString> &hint,
                                         const std::optional<QString> &) { scope = Scope{p, editable, hint}; };
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    NimbrellaSettings settings;
    Scope scope;
};

} // namespace

TEST_F(GeneralPage, SevenGroupsInOrderWithoutTheRestScopeSection)
{
    // Positions mean something only after layout, so the window is shown and pending events are
    // handled before a y is read.
    settings.window()->show();
    QApplication::processEvents();
    const QStringList titles{L("退出休息"), L("电源"), L("会议模式"), L("应用程序"), L("遮罩操作"), L("休息交互"),
                             L("连接 AI 助手（MCP）")};
    QWidget *content = settings.generalPage->widget();
    int lastY = -1;
    for (const QString &title : titles) {
        QLabel *found = nullptr;
        // A title's text can also appear on another label. The first match is taken, and a later
        // match replaces it if its font is bold, so a bold heading wins over a plain label with
        // the same words.
        for (QLabel *label : content->findChildren<QLabel *>())
            if (label->text() == title && (!found || label->font().bold()))
                found = label;
        ASSERT_TRUE(found) << title.toStdString();
        // Labels may sit in nested parents, where their own y values are not comparable; mapTo
        // puts them on the page's scale. lastY starts at -1, so a first title at y = 0 passes.
        const int y = found->mapTo(content, QPoint()).y();
        EXPECT_GT(y, lastY) << title.toStdString();
        lastY = y;
    }
    // The display mode picker belongs to settings but lives in its own section, outside the
    // general page.
    EXPECT_FALSE(content->isAncestorOf(settings.displayMode));
    ASSERT_TRUE(settings.restDisplayScopeSection);
    EXPECT_TRUE(settings.restDisplayScopeSection->isAncestorOf(settings.displayMode));
    // Every switch and pop-up can be found by its label.
    for (const QString &name : {L("登录时启动 Nimbrella"), L("显示菜单栏图标"), L("图标样式"), L("界面语言"), L("右键切换遮罩"),
                                L("遮罩过渡"), L("恢复按钮位置"), L("自动隐藏恢复按钮"), L("允许鼠标穿透遮罩"),
                                L("自动隐藏鼠标指针"), L("允许本机工具控制"), L("AI 助手")}) {
        bool found = false;
        for (QWidget *w : content->findChildren<QWidget *>())
            found = found || w->accessibleName() == name;
        EXPECT_TRUE(found) << name.toStdString();
    }
}

TEST_F(GeneralPage, RestoreButtonChoicesAreStoredByThePage)
{
    // A fresh install: the button hides itself, the pointer does not.
    EXPECT_TRUE(settings.restoreButtonAutoHideToggle->isChecked());
    EXPECT_FALSE(settings.restCursorToggle->isChecked());

    // The pad's marker shows the kind of button: the text icon, or the symbol.
    const QImage textMarker = *settings.restoreButtonPositionPad->markerImage();
    // Index 2 stores "raise" and index 0 "text". textMarker is a copy taken beforehand, and QImage
    // compares contents, so going back to index 0 is checked against the starting picture itself.
    choose(settings.nimboTransitionPicker, 2);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("restoreButtonStyle")), QStringLiteral("raise"));
    EXPECT_NE(*settings.restoreButtonPositionPad->markerImage(), textMarker);
    choose(settings.nimboTransitionPicker, 0);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("restoreButtonStyle")), QStringLiteral("text"));
    EXPECT_EQ(*settings.restoreButtonPositionPad->markerImage(), textMarker);

    // isHidden reads the widget's own hidden flag. This test does not show the window, so
    // isVisible would be false whatever the page does.
    EXPECT_TRUE(settings.restoreButtonPositionRow->isHidden());
    // Index 6 stores "custom", which brings up the position row; index 3 is a fixed corner and
    // hides it again.
    choose(settings.restoreButtonPositionPicker, 6);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("restoreButtonPosition")), QStringLiteral("custom"));
    EXPECT_FALSE(settings.restoreButtonPositionRow->isHidden());
    choose(settings.restoreButtonPositionPicker, 3);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("restoreButtonPosition")), QStringLiteral("topRight"));
    EXPECT_TRUE(settings.restoreButtonPositionRow->isHidden());

    settings.restoreButtonAutoHideToggle->click();
    // The fallback is true, so a missing value would fail the check: false has to have been
    // written.
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("restoreButtonAutoHide"), true));
    settings.restCursorToggle->click();
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("hidePointerInBlackScreen")));

    QList<bool> mouseThrough;
    settings.onMouseThroughChange = [&mouseThrough](bool on) { mouseThrough << on; };
    settings.mouseThroughToggle->click();
    EXPECT_EQ(mouseThrough, QList<bool>{true});
    // Mouse-through is handed to the callback and not stored, so the defaults must still hold no
    // entry for it.
    EXPECT_FALSE(defaults->value(QStringLiteral("allowsMouseThrough")).isValid());
}

TEST_F(GeneralPage, RightClickScopeAndItsDisplayList)
{
    // Two displays share a name on purpose, so their check boxes have to be told apart by the
    // display id.
    displays.addDisplay(QStringLiteral("Studio"), QSize(1920, 1080));
    displays.addDisplay(QStringLiteral("Studio"), QSize(1920, 1080));
    displays.addDisplay(QStringLiteral("Panel"), QSize(1280, 800), true);
    const QStringList ids = displayIDs();

    // Off: neither the scope nor the list.
    settings.refreshRightClickDisplays();
    EXPECT_TRUE(settings.rightClickScopeRow->isHidden());
    EXPECT_TRUE(settings.rightClickDisplays->isHidden());

    QList<bool> switched;
    settings.onRightClickChange = [&switched](bool on) { switched << on; };
    settings.rightClickToggle->click();
    EXPECT_EQ(switched, QList<bool>{true});
    EXPECT_FALSE(settings.rightClickScopeRow->isHidden());
    choose(settings.rightClickScope, 1);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("rightClickNimboScope")), QStringLiteral("all"));
    EXPECT_TRUE(settings.rightClickDisplays->isHidden());

    // The first selected list starts from the rest selection.
    defaults->setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{ids[2]});
    // No right-click list is stored yet, so choosing index 2 copies the rest selection, {ids[2]},
    // into the right-click key. Panel is therefore ticked at once and the first Studio is not.
    choose(settings.rightClickScope, 2);
    EXPECT_EQ(defaults->arrayValue(QStringLiteral("rightClickDisplayIdentifiers")), QVariantList{ids[2]});
    QList<QCheckBox *> boxes = rightClickBoxes();
    ASSERT_EQ(boxes.size(), 3);
    // A repeated name gets the display's id in brackets, while a name used once, such as Panel, is
    // shown plain.
    EXPECT_EQ(boxes[0]->accessibleName(), QStringLiteral("Studio (%1)").arg(displays.displays()[0].id));
    EXPECT_EQ(boxes[2]->accessibleName(), QStringLiteral("Panel"));
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[2]->isChecked());

    // Ticking keeps unknown identifiers and stores the list sorted.
    defaults->setValue(QStringLiteral("rightClickDisplayIdentifiers"), QVariantList{QStringLiteral("gone"), ids[2]});
    settings.refreshRightClickDisplays();
    // The boxes are fetched again because the refresh may have replaced the ones held in boxes.
    rightClickBoxes()[0]->click();
    // "gone" and ids[2] were stored, and the click adds ids[0]. The expected list is sorted here
    // as well, since the place of "gone" depends on the identifiers the fake hands out.
    QStringList expected{QStringLiteral("gone"), ids[2], ids[0]};
    expected.sort();
    EXPECT_EQ(defaults->arrayValue(QStringLiteral("rightClickDisplayIdentifiers")),
              QVariantList(expected.cbegin(), expected.cend()));

    // Only disconnected displays stored: nothing ticked, and the hint.
    defaults->setValue(QStringLiteral("rightClickDisplayIdentifiers"), QVariantList{QStringLiteral("gone")});
    settings.refreshRightClickDisplays();
    for (QCheckBox *box : rightClickBoxes())
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(rightClickHints(), QStringList{L("没有选中的在线显示器")});
}

TEST_F(GeneralPage, RestScopeFollowsTheStoredSelectionAndWorkDisplay)
{
    watchScope();
    displays.addDisplay(QStringLiteral("Left"), QSize(1920, 1080));
    const QStringList one = displayIDs();

    // All displays.
    settings.refreshDisplays();
    EXPECT_EQ(settings.displayMode->currentIndex(), 0);
    // The numbers tell a display's part: 0 for one the rest covers, 1 for one it leaves out and,
    // further down, 2 for the work display. The map is compared whole, so an extra or missing
    // display fails as well.
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{one[0], 0}}));
    EXPECT_FALSE(scope.editable);
    EXPECT_FALSE(scope.hint);

    // A selection naming no connected display.
    defaults->setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{QStringLiteral("gone")});
    // refreshDisplays reads the stored selection again. A stored list, even one that matches no
    // connected display, puts the mode at index 1 rather than back at all displays.
    settings.refreshDisplays();
    EXPECT_EQ(settings.displayMode->currentIndex(), 1);
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{one[0], 1}}));
    EXPECT_TRUE(scope.editable);
    EXPECT_EQ(scope.hint, L("没有选中的在线显示器"));

    // Work display mode with one display: it rests, with the hint.
    settings.workDisplayModeEnabled = true;
    // Work display mode outranks the stored selection, which still names "gone": the mode shows
    // index 2 and the display goes from 1 to 0. With a single display there is nothing to choose
    // between, so the picker's row is hidden.
    settings.refreshDisplays();
    EXPECT_EQ(settings.displayMode->currentIndex(), 2);
    EXPECT_TRUE(settings.workDisplayRow->isHidden());
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{one[0], 0}}));
    EXPECT_EQ(scope.hint, L("只有一台显示器时，手动休息会覆盖当前屏幕。接回外接屏后，下次休息会沿用工作屏设置。"));

    // Two displays and a work display that is gone: the disabled placeholder.
    displays.addDisplay(QStringLiteral("Right"), QSize(1920, 1080));
    const QStringList two = displayIDs();
    settings.workDisplayID = QStringLiteral("gone");
    settings.refreshDisplays();
    EXPECT_FALSE(settings.workDisplayRow->isHidden());
    // The placeholder takes index 0 and pushes the real displays to 1 and 2. Both displays report
    // 1, because with the work display gone the page cannot tell which one to keep out.
    EXPECT_EQ(settings.workDisplayPicker->itemText(0), L("请重新选择工作显示器"));
    EXPECT_EQ(settings.workDisplayPicker->currentIndex(), 0);
    // QComboBox has no call that asks whether an entry is enabled, so the flag is read from its
    // default model, a QStandardItemModel.
    auto *model = qobject_cast<QStandardItemModel *>(settings.workDisplayPicker->model());
    EXPECT_FALSE(model->item(0)->isEnabled());
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{two[0], 1}, {two[1], 1}}));
    EXPECT_FALSE(scope.hint);

    // Picking a display asks the controller; the placeholder asks nothing.
    QList<std::pair<bool, std::optional<QString>>> asked;
    settings.onWorkDisplayModeChange = [&asked](bool on, const std::optional<QString> &id) { asked.append({on, id}); };
    // The first pick hits the placeholder and must not call back. The second is index 2, which is
    // two[1] once the placeholder is counted, so a single entry in asked proves both.
    choose(settings.workDisplayPicker, 0);
    choose(settings.workDisplayPicker, 2);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], std::make_pair(true, std::optional<QString>(two[1])));

    // With the work display known it stays out of the rest.
    settings.workDisplayID = two[1];
    settings.refreshDisplays();
    // Once the work display is known the placeholder goes, and the picker holds the two displays
    // alone.
    EXPECT_EQ(settings.workDisplayPicker->count(), 2);
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{two[0], 0}, {two[1], 2}}));

    // Back to all displays: the mode is asked off first. Refused, the stored
    // selection stays and the page shows the stored mode again.
    defaults->setValue(QStringLiteral("selectedDisplayIdentifiers"), QVariantList{two[0]});
    // The callback installed above just records the request and leaves workDisplayModeEnabled
    // true, which the page takes as a refusal. The stored selection may be dropped only after the
    // call, once the flag is found off.
    choose(settings.displayMode, 0);
    EXPECT_EQ(asked.last(), std::make_pair(false, std::optional<QString>()));
    EXPECT_EQ(defaults->arrayValue(QStringLiteral("selectedDisplayIdentifiers")), QVariantList{two[0]});
    EXPECT_EQ(settings.displayMode->currentIndex(), 2);
    // Accepted (the controller pushes the mode off), the selection goes.
    settings.onWorkDisplayModeChange = [this](bool on, const std::optional<QString> &) {
        // Changing the flag before returning is what makes this an acceptance: the checks below
        // follow without another refresh or any event processing.
        settings.workDisplayModeEnabled = on;
    };
    choose(settings.displayMode, 0);
    // The key is removed altogether: as the earlier steps show, a stored list puts the mode at
    // index 1.
    EXPECT_FALSE(defaults->value(QStringLiteral("selectedDisplayIdentifiers")).isValid());
    EXPECT_EQ(settings.displayMode->currentIndex(), 0);
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{two[0], 0}, {two[1], 0}}));
}

TEST_F(GeneralPage, ChoosingSelectedDisplaysTicksEveryConnectedDisplay)
{
    watchScope();
    displays.addDisplay(QStringLiteral("Left"), QSize(1920, 1080));
    displays.addDisplay(QStringLiteral("Right"), QSize(1920, 1080));
    int changes = 0;
    settings.onDisplaySelectionChange = [&changes] { ++changes; };
    // No selection is stored beforehand. An empty one would leave both displays out of the rest,
    // so the page fills in the connected ones, and it does so with a single change report.
    choose(settings.displayMode, 1);
    const QStringList ids = displayIDs();
    EXPECT_EQ(defaults->arrayValue(QStringLiteral("selectedDisplayIdentifiers")), QVariantList(ids.cbegin(), ids.cend()));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(scope.editable);
    EXPECT_EQ(scope.participation, (QMap<QString, int>{{ids[0], 0}, {ids[1], 0}}));
}

TEST_F(GeneralPage, LoginSwitchShowsTheItemsStatus)
{
    FakeLoginItem item;
    settings.loginItem = &item;
    using Status = LoginItem::Status;
    struct Case
    {
        Status status;
        bool on, enabled;
        QString hint;
    };
    // requiresApproval counts as on, with a hint that sends the user to the system settings.
    // unknown is the one status that disables the switch, because neither position could be shown
    // as true.
    const QList<Case> cases{{Status::enabled, true, true, {}},
                            {Status::requiresApproval, true, true, L("请在系统设置中允许 Nimbrella 在登录时启动。")},
                            {Status::notRegistered, false, true, {}},
                            {Status::notFound, false, true, {}},
                            {Status::unknown, false, false, L("系统未返回可识别的登录项状态。")}};
    for (const Case &c : cases) {
        item.current = c.status;
        settings.refreshLoginItem();
        EXPECT_EQ(settings.loginToggle->isChecked(), c.on) << int(c.status);
        EXPECT_EQ(settings.loginToggle->isEnabled(), c.enabled) << int(c.status);
        EXPECT_EQ(settings.loginHint->text(), c.hint) << int(c.status);
        // An empty hint is hidden too, so it takes no room in the layout.
        EXPECT_EQ(settings.loginHint->isHidden(), c.hint.isEmpty()) << int(c.status);
    }

    item.current = Status::notRegistered;
    settings.refreshLoginItem();
    settings.loginToggle->click();
    EXPECT_EQ(item.current, Status::enabled);
    EXPECT_TRUE(settings.loginToggle->isChecked());

    // A refusal leaves the real state and says so.
    item.refuses = true;
    // click() has already moved the switch to off when the refusal comes back. The item is still
    // enabled, so the page has to set the switch on again and put the failure text in the hint.
    settings.loginToggle->click();
    EXPECT_TRUE(settings.loginToggle->isChecked());
    EXPECT_EQ(settings.loginHint->text(), L("未能更新登录项。请检查系统设置中的登录项权限。"));
    EXPECT_FALSE(settings.loginHint->isHidden());
}

TEST_F(GeneralPage, MenuIconPickerAndCustomPicture)
{
    settings.refreshIcons(MenuIcon::moon);
    // Fifteen icons and the custom entry, which sits last at index 15. Entries carry the icon's
    // raw value as their data, so the checks compare that rather than the shown text.
    ASSERT_EQ(settings.iconPicker->count(), 16);
    EXPECT_EQ(settings.iconPicker->currentData().toString(), QStringLiteral("moon"));
    EXPECT_EQ(settings.iconPicker->itemText(15), L("自定义…"));

    QList<std::pair<QString, bool>> changes;
    settings.onIconChange = [&changes](const MenuIcon &icon, const std::optional<QByteArray> &data) {
        // Records whether picture data came along: "sunset" sends none, a custom icon does.
        changes.append({icon.rawValue(), data.has_value()});
    };
    choose(settings.iconPicker, 2);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], std::make_pair(QStringLiteral("sunset"), false));

    // "custom" keeps the old choice showing while its panel is open; a
    // cancelled panel changes nothing.
    choose(settings.iconPicker, 15);
    // choose moved the box to index 15, so the page has to put it back to "sunset" while the panel
    // is open. Otherwise a cancel would leave "custom" showing with no picture chosen.
    EXPECT_EQ(settings.iconPicker->currentData().toString(), QStringLiteral("sunset"));
    QDialog *panel = SettingsSheet::attachedSheet(settings.window());
    ASSERT_TRUE(panel);
    // It offers the pictures an installed reader opens, and only those.
    const QStringList filters = qobject_cast<QFileDialog *>(panel)->nameFilters();
    // Readable formats depend on the image plugins installed, so a failure prints the complete
    // filter list.
    EXPECT_EQ(ReadableFilters::unreadable(filters), QStringList()) << filters.join(QLatin1Char('|')).toStdString();
    for (const char *pattern : {"*.png", "*.jpg", "*.ico", "*.gif", "*.bmp"})
        EXPECT_TRUE(ReadableFilters::patterns(filters.first()).contains(QLatin1String(pattern))) << pattern;
    panel->reject();
    // Pending events run before the count, so a report sent late by the closing panel would still
    // be noticed.
    QApplication::processEvents();
    EXPECT_EQ(changes.size(), 1);

    const QString dir = TestSupport::scratchDirectory();
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(dir + QStringLiteral("/wide.png")));
    // Imports by path, without the file panel. On success the data is reported once and the picker
    // moves to "custom", now that there is a picture to go with it.
    EXPECT_TRUE(settings.importCustomIcon(dir + QStringLiteral("/wide.png")));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1], std::make_pair(QStringLiteral("custom"), true));
    EXPECT_EQ(settings.iconPicker->currentData().toString(), QStringLiteral("custom"));

    // A file that is no picture: the alert, and nothing changes.
    QFile junk(dir + QStringLiteral("/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    // The name ends in .png but the content does not decode, so the result rests on reading the
    // file, not on its extension. The sheet found afterwards is the alert, since the file panel
    // was rejected earlier.
    EXPECT_FALSE(settings.importCustomIcon(junk.fileName()));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_TRUE(SettingsSheet::attachedSheet(settings.window()));

    // An unknown stored icon selects the first.
    settings.refreshIcons(MenuIcon::fromRawValue(QStringLiteral("Moon")).value_or(MenuIcon::nightMist));
    // "Moon" differs from the raw value "moon" by its capital letter, so fromRawValue yields
    // nothing and value_or falls back to nightMist, the entry at index 0.
    EXPECT_EQ(settings.iconPicker->currentIndex(), 0);
}

TEST(MenuIconImport, ThumbnailsAtMostSixtyFourPixelsAndRefusesWhatItCannotRead)
{
    const QString dir = TestSupport::scratchDirectory();
    // QImageReader opens the closed buffer itself and can tell the size from the PNG's header, so
    // the pixels need not be decoded.
    auto sizeOf = [](const QByteArray &png) {
        QBuffer buffer;
        buffer.setData(png);
        return QImageReader(&buffer, "png").size();
    };
    struct Case
    {
        QSize picture, thumbnail;
    };
    // The longer side is limited to 64 and the other follows in proportion: 1000 x 250 scales by
    // 64/1000 to 64 x 16. A picture within the limit, such as 20 x 40, keeps its size and is not
    // enlarged.
    for (const Case &c : {Case{{64, 64}, {64, 64}}, Case{{64, 32}, {64, 32}}, Case{{1000, 250}, {64, 16}},
                          Case{{20, 40}, {20, 40}}}) {
        QImage image(c.picture, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        const QString path = dir + QStringLiteral("/p.jpg");
        ASSERT_TRUE(image.save(path, "JPG"));
        // The source is a JPEG and the result a PNG, so the import has to encode the picture anew
        // rather than copy the file.
        const std::optional<QByteArray> png = MenuIcon::importImage(path);
        ASSERT_TRUE(png);
        // The hex escape ends after 89 because P is not a hex digit, so this compares the first
        // four bytes of the PNG signature.
        EXPECT_TRUE(png->startsWith("\x89PNG"));
        EXPECT_EQ(sizeOf(*png), c.thumbnail);
    }
    QFile big(dir + QStringLiteral("/big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(5000001, 'x'));
    big.close();
    EXPECT_FALSE(MenuIcon::importImage(big.fileName()));
    EXPECT_FALSE(MenuIcon::importImage(dir + QStringLiteral("/missing.png")));
}

TEST_F(GeneralPage, LanguagePickerOffersEightLanguagesAndReportsTheChoice)
{
    ASSERT_EQ(settings.languagePicker->count(), 8);
    EXPECT_EQ(settings.languagePicker->itemText(6), QStringLiteral("简体中文"));
    // Fresh defaults hold no language, and the picker then rests at index 0.
    EXPECT_EQ(settings.languagePicker->currentIndex(), 0);
    QList<QString> chosen;
    settings.onLanguageChange = [&chosen](AppLanguage language) { chosen << language.rawValue(); };
    choose(settings.languagePicker, 6);
    EXPECT_EQ(chosen, QList<QString>{QStringLiteral("zh-Hans")});

    // Built again with a stored language, it shows that one.
    defaults->setValue(QStringLiteral("appLanguage"), QStringLiteral("ja"));
    // The stored language is read while settings is being built, so the check needs a second
    // instance on the same defaults.
    NimbrellaSettings rebuilt(clock, displays, *defaults);
    EXPECT_EQ(rebuilt.languagePicker->currentIndex(), 2);
}

// Scrolling the page past a pop-up scrolls on and leaves the choice alone.
TEST_F(GeneralPage, TheWheelOverAnUnfocusedPopUpScrollsThePage)
{
    // The low window makes the page taller than its viewport. Without that the scroll bar has no
    // range and the final check could not succeed, which the assertion on maximum reports early.
    settings.window()->resize(760, 480);
    settings.window()->show();
    QList<QString> chosen;
    settings.onLanguageChange = [&chosen](AppLanguage language) { chosen << language.rawValue(); };
    QScrollBar *bar = settings.generalPage->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    QComboBox *picker = settings.languagePicker;
    const QPointF at(picker->width() / 2.0, picker->height() / 2.0);
    // A y angle of -120 is one wheel notch down, which would normally move a combo box to its next
    // entry. The page can scroll only if the picker ignores the event, because Qt then passes it
    // on to the parent widgets.
    QWheelEvent down(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(picker, &down);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_GT(bar->value(), 0);
}

// ---- The automation section ------------------------------------------------------------

TEST(AutomationSection, ConnectionContentKeepsThePathOneWord)
{
    const QString path = QStringLiteral("/opt/Tom's apps/nimbrella");
    // codexDesktop gets the bare path, while the two command lines below need shell quoting. A
    // quote cannot be escaped inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: Tom's becomes Tom'\''s.
    EXPECT_EQ(NimbrellaSettings::connectionContent(NimboAutomationClient::codexDesktop, path), path);
    EXPECT_EQ(NimbrellaSettings::connectionContent(NimboAutomationClient::codexCLI, path),
              QStringLiteral("codex mcp add nimbrella -- '/opt/Tom'\\''s apps/nimbrella' --mcp"));
    EXPECT_EQ(NimbrellaSettings::connectionContent(NimboAutomationClient::claudeCLI, path),
              QStringLiteral("claude mcp add --transport stdio --scope user nimbrella -- '/opt/Tom'\\''s apps/nimbrella' --mcp"));

    const QString json = *NimbrellaSettings::connectionContent(NimboAutomationClient::claudeDesktop, path);
    EXPECT_TRUE(json.contains(QStringLiteral("\"/opt/Tom's apps/nimbrella\""))) << json.toStdString();
    // QJsonObject keeps its keys sorted, so "args" is written before "command". JSON needs no
    // escape for the apostrophe, so the path appears there unchanged.
    EXPECT_LT(json.indexOf(QLatin1String("\"args\"")), json.indexOf(QLatin1String("\"command\"")));
    const QJsonObject servers = QJsonDocument::fromJson(json.toUtf8()).object().value("mcpServers").toObject();
    EXPECT_EQ(servers.keys(), QStringList{"nimbrella"});
    EXPECT_EQ(servers.value("nimbrella").toObject().value("command").toString(), path);
    EXPECT_EQ(NimbrellaSettings::connectionContent(NimboAutomationClient::antigravity, path), json);
}

TEST_F(GeneralPage, AutomationGuideFollowsTheClient)
{
    settings.executablePath = [] { return QCoreApplication::applicationFilePath(); };
    // The first argument says whether automation is on, the second whether turning it on failed:
    // the call with (false, true) further down brings up the error text and disables both buttons.
    settings.syncAutomation(true, false);
    EXPECT_TRUE(settings.automationCopyButton->isEnabled());
    // Taken before the loop, so switching client must leave the button as wide as it was at the
    // start.
    const int width = settings.automationCopyButton->width();
    for (int i = 0; i < 5; ++i) {
        choose(settings.automationClientPicker, i);
        const NimboAutomationClient client = NimbrellaSettings::availableAutomationClients()[i];
        // These two clients get JSON rather than a path or a command, and the merge hint goes with
        // JSON alone.
        const bool json = client == NimboAutomationClient::claudeDesktop || client == NimboAutomationClient::antigravity;
        EXPECT_EQ(settings.automationMergeHint->isHidden(), !json) << i;
        EXPECT_EQ(settings.automationConnectHint->text(), NimbrellaSettings::connectionHint(client));
        EXPECT_EQ(settings.automationCopyButton->width(), width);
    }
    choose(settings.automationClientPicker, 1);
    settings.automationCopyButton->click();
    // The clipboard must hold the text for the client in the picker, built from the path that
    // executablePath returns.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              NimbrellaSettings::connectionContent(NimboAutomationClient::codexCLI, QCoreApplication::applicationFilePath()));
    EXPECT_FALSE(settings.automationCopyStatus->isHidden());

    settings.syncAutomation(false, true);
    EXPECT_FALSE(settings.automationCopyButton->isEnabled());
    EXPECT_FALSE(settings.automationTestButton->isEnabled());
    EXPECT_EQ(settings.automationHint->text(), L("无法开启本机自动化。请确认只运行了一个岚帷实例，再重试。"));
    // Turning automation off also hides the copy status left by the earlier click.
    EXPECT_TRUE(settings.automationCopyStatus->isHidden());
}

TEST_F(GeneralPage, ConnectionTestWaitsTwoMinutesForItsClient)
{
    settings.syncAutomation(true, false);
    QList<NimboAutomationClient> asked;
    // Returning a code is what starts a test: the page puts it into the copied instruction and
    // begins to wait for the chosen client. An empty result, as at the end of this test, starts
    // nothing.
    settings.onAutomationConnectionTest = [&asked](NimboAutomationClient client) -> std::optional<QString> {
        asked << client;
        return QStringLiteral("123456");
    };
    choose(settings.automationClientPicker, 3);
    settings.automationTestButton->click();
    ASSERT_EQ(asked, QList<NimboAutomationClient>{NimboAutomationClient::claudeCLI});
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("123456")));
    EXPECT_EQ(settings.automationTestStatus->text(), L("已复制测试指令。请在 %@ 的本机对话中粘贴并发送。", QStringLiteral("Claude Code CLI")));

    // Another client's answer changes nothing; switching client hides the status.
    settings.showAutomationConnectionVerified(NimboAutomationClient::codexCLI);
    // The status belongs to claudeCLI, the client that was asked. It is hidden while index 0 is
    // selected and returns with index 3, and the wait goes on meanwhile.
    choose(settings.automationClientPicker, 0);
    EXPECT_TRUE(settings.automationTestStatus->isHidden());
    choose(settings.automationClientPicker, 3);
    EXPECT_FALSE(settings.automationTestStatus->isHidden());

    // 119 seconds stays just below the limit and one more makes 120, so the two steps pin the
    // timeout to exactly two minutes without real waiting.
    clock.advance(119);
    EXPECT_EQ(settings.automationTestStatus->text(), L("已复制测试指令。请在 %@ 的本机对话中粘贴并发送。", QStringLiteral("Claude Code CLI")));
    clock.advance(1);
    EXPECT_EQ(settings.automationTestStatus->text(), L("未收到测试响应。请检查连接配置，重开客户端并重试。"));

    // A late answer still shows as received.
    settings.showAutomationConnectionVerified(NimboAutomationClient::claudeCLI);
    EXPECT_EQ(settings.automationTestStatus->text(), L("已收到 %@ 对话发回的连接测试。", QStringLiteral("Claude Code CLI")));

    // A new test in time: verified, and the timer no longer fires.
    settings.automationTestButton->click();
    // The answer has to end the wait. Advancing 200 seconds passes the limit of 120, and a timer
    // still running would replace the received text with the timeout text.
    settings.showAutomationConnectionVerified(NimboAutomationClient::claudeCLI);
    clock.advance(200);
    EXPECT_EQ(settings.automationTestStatus->text(), L("已收到 %@ 对话发回的连接测试。", QStringLiteral("Claude Code CLI")));

    // Without a code (automation off in the controller) nothing happens.
    settings.onAutomationConnectionTest = [](NimboAutomationClient) { return std::optional<QString>(); };
    choose(settings.automationClientPicker, 1);
    // codexCLI has no test of its own, and without a code none begins, so no status is shown for
    // it.
    settings.automationTestButton->click();
    EXPECT_TRUE(settings.automationTestStatus->isHidden());
}
