/*
 * Drives a running controller through its settings window and checks that a click, a typed text or
 * a picked colour reaches the controller's fields, the stored defaults or the covers on screen. It
 * also goes the other way: a change made through the controller or the style library has to show
 * on the page. Two tests walk the toolbar's tabs and send Escape to the window with a list or
 * field in use. Another builds its own platform and controller, once with global shortcuts and
 * once without, because that choice is made before launch. Tests share the standard defaults, the
 * colour panel and the motion option, so what one changes there is put back before it ends.
 */
#include "restore/LaunchedControllerTest.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/covers/CoverWindow.h"
#include "main/restore/RestoreButton.h"
#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboClockOptions.h"
#include "main/settings/NimboRandomAppearanceOptions.h"
#include "main/settings/NimboStyleOverview.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimboTextOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsTabBar.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/settings/SettingsSubsectionBar.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QTest>
#include <QToolBar>
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Fixture for tests that start from an open settings window. The controller comes from the base
// fixture, and both helpers expect it to be launched already.
class AppearanceBindingTest : public LaunchedControllerTest
{
protected:
    // Returns the controller's own settings object, not a new one. Tests keep the reference while
    // they open other pages through the controller, so it has to stay the same object across
    // openSettings calls.
    NimbrellaSettings &open()
    {
        controller->openSettings(Nimbrella::SettingsPage::current, true);
        return controller->settings();
    }
    // Looks an item up by the exact text it shows, so callers pass the localized title from L().
    // The first match wins; a title that isn't in the menu gives nullptr, which callers assert on
    // before triggering.
    QAction *menuItem(const QString &title)
    {
        QMenu *menu = controller->statusMenu()->items().appearanceStyleMenu;
        for (QAction *item : menu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
};

TEST_F(AppearanceBindingTest, APreviewFromTheAppearancePageCoversTheDisplaysInTheDraftColour)
{
    // Set before the page opens, because the draft takes its starting look from the controller.
    // Frosted also differs from the solid chosen later, which lets the last check tell a kept
    // style from an overwritten one.
    controller->setNimboStyle(NimboStyle::frosted);
    NimbrellaSettings &settings = open();
    NimboAppearanceOptions &page = *settings.appearanceOptions;
    EXPECT_EQ(page.selectedStyle(), NimboStyle::frosted) << "the draft starts from the cover's look";

    settings.showAppearancePreviewPage();
    // The segment is found by the enum's integer value, so the control's segments have to stay in
    // the order of NimboStyle.
    page.styleControl->segment(int(NimboStyle::solid))->click();
    page.nimboColorWell->choose(QColor(220, 20, 30));
    settings.previewButton->click();

    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    // Without this the loop over the covers below would pass having looked at no pixels.
    ASSERT_FALSE(controller->covers.isEmpty());
    ASSERT_TRUE(controller->coverLook.appearancePreviewDraft);
    EXPECT_EQ(controller->coverLook.appearancePreviewDraft->style, NimboStyle::solid);
    const QColor shown = controller->coverLook.appearancePreviewDraft->appearance.color.toQColor();
    EXPECT_EQ(shown.red(), 220);
    EXPECT_EQ(shown.green(), 20);
    for (CoverWindow *cover : std::as_const(controller->covers)) {
        const QImage image = cover->grab().toImage();
        // Takes one pixel on the vertical centre line, a quarter of the way down. The position
        // comes from the grabbed image's own size, so it holds at any display scale: an image of
        // 1920 by 1080 is read at (960, 270).
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 4);
        // A tolerance of 12 accepts red from 208 to 232, which leaves room for small rendering
        // differences but not for another style's colour.
        EXPECT_NEAR(middle.red(), 220, 12);
        EXPECT_NEAR(middle.green(), 20, 12);
        EXPECT_NEAR(middle.blue(), 30, 12);
    }
    EXPECT_EQ(controller->nimboStyle, NimboStyle::frosted) << "the draft is never stored";
    controller->toggleCover();
}

TEST_F(AppearanceBindingTest, TextAndClockPagesEditTheStoredLookAndPreviewWithoutDraft)
{
    NimbrellaSettings &settings = open();
    controller->openSettings(Nimbrella::SettingsPage::text, true);
    EXPECT_TRUE(settings.isShowingTextSettings());
    // The state is read first and compared for a change, so the test holds whether the text starts
    // out on or off.
    const bool textShown = controller->nimboText.enabled;
    settings.textOptions->textEnabled->click();
    EXPECT_NE(controller->nimboText.enabled, textShown);
    // Replaces the whole text in one call. The next line reads the controller straight away, so
    // the page has to store the edit as it happens, with no save step or event loop turn between.
    settings.textOptions->textEditor->setPlainText(QStringLiteral("Stretch"));
    EXPECT_EQ(controller->nimboText.customText, QStringLiteral("Stretch"));

    controller->openSettings(Nimbrella::SettingsPage::clock, true);
    EXPECT_TRUE(settings.isShowingClockSettings());
    const bool clockShown = controller->nimboClock.enabled;
    settings.clockOptions->clockEnabled->click();
    EXPECT_NE(controller->nimboClock.enabled, clockShown);

    // Stored elsewhere (the status menu's switch), the page follows.
    controller->switchGlobalTextOrClock(NimboPositionTarget::clock, false);
    EXPECT_FALSE(settings.clockOptions->clockEnabled->isChecked());

    // The check above left the clock switched off, so it is turned on again before its preview is
    // asked for.
    controller->switchGlobalTextOrClock(NimboPositionTarget::clock, true);
    settings.clockPreviewButton->click();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    EXPECT_FALSE(controller->coverLook.appearancePreviewDraft) << "only the appearance page previews a draft";
    EXPECT_FALSE(controller->coverLook.previewsAppearanceTransition);
    controller->toggleCover();
}

TEST_F(AppearanceBindingTest, RandomAppearanceIsStoredAndTheOverviewFollowsTheLibrary)
{
    NimbrellaSettings &settings = open();
    NimboRandomAppearanceOptions &random = *settings.appearanceOptions->randomAppearance;
    random.randomAppearanceSwitch->click();
    // Reads the setting back from the defaults instead of asking the switch, which proves it was
    // stored and not just shown.
    EXPECT_TRUE(NimboRandomAppearance::fromDefaults(controller->defaults).enabled);

    NimboStyleOverview &card = *settings.appearanceOptions->styleOverview;
    NimboDisplayStyle style = NimboDisplayStyleLibrary::starterStyle(NimboStyle::ribbed);
    // A fresh id makes this an entry of its own, apart from the starter style it was copied from.
    // The same id then marks it as the default, so the save has to come before setDefault.
    style.id = QUuid::createUuid();
    style.name = QStringLiteral("Deep Focus");
    controller->displayStyles().save(style);
    controller->displayStyles().setDefault(style.id);
    EXPECT_EQ(card.styleName()->text(), QStringLiteral("Deep Focus"));
    EXPECT_FALSE(card.backgroundName()->isHidden());
    // The card shows two names: the style's own, Deep Focus, and the title of the background it is
    // built on, ribbed. Renaming a style must not change the second.
    EXPECT_EQ(card.backgroundName()->text(), title(NimboStyle::ribbed));
    EXPECT_FALSE(card.displayList()->findChildren<QLabel *>().isEmpty());

    // The card's buttons lead into the pane's sections.
    card.showDisplays();
    ASSERT_TRUE(controller->displayStyleSettingsPane);
    EXPECT_EQ(controller->displayStyleSettingsPane->section()->selectedIndex(), 1);
    EXPECT_EQ(settings.visiblePage(), settings.displayStyleSettings());
}

// Placing a card from the style library shows the style without sample
// cards, as the style editor's placing does.
TEST_F(AppearanceBindingTest, PlacingFromTheLibraryShowsNoSamples)
{
    NimboStyleOverview &card = *open().appearanceOptions->styleOverview;
    card.showDisplays();
    // The pane is checked before its callback, since reading the callback needs the pane, and the
    // callback has to be set before it can be called below.
    ASSERT_TRUE(controller->displayStyleSettingsPane && controller->displayStyleSettingsPane->onPositionPreview);
    NimboDisplayStyle style = NimboDisplayStyleLibrary::starterStyle(NimboStyle::solid);
    // Two optionals keep three outcomes apart. An empty outer one means the callback hasn't run, a
    // filled outer with an empty inner one means it ran without a point, and both filled means a
    // point was chosen.
    std::optional<std::optional<QPointF>> committed;
    controller->displayStyleSettingsPane->onPositionPreview(style, std::nullopt, NimboPositionTarget::text,
                                                           [&](std::optional<QPointF> point) { committed = point; });
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    ASSERT_TRUE(controller->coverLook.displayStylePreview);
    EXPECT_FALSE(controller->coverLook.displayStylePreview->showsContentSamples);
    // Ending the preview with no card moved has to report back. The callback writes to a local by
    // reference, so this must happen before the test returns.
    controller->finishPreview();
    EXPECT_TRUE(committed && !*committed);
}

TEST_F(AppearanceBindingTest, TheStyleMenusItemsLandOnTheAppearanceTab)
{
    // Leaves the appearance tab first, so that finding it selected afterwards can only be the menu
    // item's doing. The same step is repeated before the second item.
    open().selectGeneral();
    QAction *library = menuItem(L("打开样式库…"));
    ASSERT_TRUE(library);
    library->trigger();
    NimbrellaSettings &settings = controller->settings();
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::appearanceTab);
    // Index 0 is the section the library item leads to; the displays item leads to index 1.
    EXPECT_EQ(controller->displayStyleSettingsPane->section()->selectedIndex(), 0);

    settings.selectGeneral();
    QAction *displays = menuItem(L("显示器设置…"));
    ASSERT_TRUE(displays);
    displays->trigger();
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::appearanceTab);
    EXPECT_EQ(controller->displayStyleSettingsPane->section()->selectedIndex(), 1);
}

TEST_F(AppearanceBindingTest, UntickingADisplayWithNoStoredSelectionKeepsTheOthers)
{
    open();
    const QString key = QStringLiteral("selectedDisplayIdentifiers");
    // An absent key and a stored empty list mean different things. With displays A and B and no
    // key, both take part, so unticking A has to store [B].
    controller->defaults.remove(key);
    const QStringList all = NimboDisplay::identifiers(controller->restDisplays());
    // With two displays, first() and last() are different ones, which the expected lists below
    // depend on.
    ASSERT_EQ(all.size(), 2);
    controller->displayStyleSettingsPane->onDisplayParticipationChange(all.first(), false);
    EXPECT_EQ(controller->defaults.arrayValue(key), QVariantList{all.last()});

    // Here the empty list is stored on purpose. Ticking B must give [B]; treating the list like an
    // absent key would give [A, B].
    controller->defaults.setValue(key, QVariantList{});
    controller->displayStyleSettingsPane->onDisplayParticipationChange(all.last(), true);
    EXPECT_EQ(controller->defaults.arrayValue(key), QVariantList{all.last()}) << "an empty selection stays empty but the one";
}

} // namespace

namespace {

// Escape with a drop-down list open closes the list, never the window. On
// X11 the key arrives at the settings window, which holds the keyboard while
// the list is up: it is sent there.
TEST_F(LaunchedControllerTest, EscapeInAnOpenListOfAnyPageClosesOnlyTheList)
{
    controller->openSettings(Nimbrella::SettingsPage::current, true);
    NimbrellaSettings &settings = controller->settings();
    QMainWindow *window = settings.window();
    window->show();
    QApplication::setActiveWindow(window);
    // Counts the lists really opened. The checks sit inside nested loops that would pass without a
    // word if no page offered a list.
    int lists = 0;
    for (QAction *tab : settings.toolbar()->actions()) {
        // A tab is recognised by its non-empty object name, so other toolbar actions are passed
        // over along with disabled tabs.
        if (tab->objectName().isEmpty() || !tab->isEnabled())
            continue;
        tab->trigger();
        // Lets the page change settle before visiblePage() is read.
        QApplication::processEvents();
        const QWidget *page = settings.visiblePage();
        ASSERT_TRUE(page);
        for (QComboBox *list : page->findChildren<QComboBox *>()) {
            // isVisibleTo asks whether the list would show if the window did, so lists are still
            // tried after a failed check has left the window closed.
            if (!list->isVisibleTo(window) || !list->isEnabled())
                continue;
            // EXPECT doesn't stop the test, so an Escape that wrongly closed the window would
            // spoil the lists that follow. The window is brought back to let each one be judged by
            // itself.
            if (!window->isVisible()) {
                window->show();
                QApplication::setActiveWindow(window);
            }
            list->setFocus();
            list->showPopup();
            QApplication::processEvents();
            QWidget *popup = QApplication::activePopupWidget();
            // The popup pointer is used again after Escape, so a list that failed to open has to
            // end the test here.
            ASSERT_TRUE(popup) << tab->objectName().toStdString();
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_TRUE(window->isVisible()) << tab->objectName().toStdString() << " " << list->currentText().toStdString();
            // The combo box hides its popup on closing and keeps the widget, so it can still be
            // asked whether it is visible.
            EXPECT_FALSE(popup->isVisible()) << tab->objectName().toStdString();
            ++lists;
        }
    }
    EXPECT_GE(lists, 3);
    // With no list open, Escape still closes the window.
    window->show();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

} // namespace

namespace {

// Its own process: a settings window of a controller that has ended leaves
// thumbnails behind whose clocks a next controller's start would wake.
class SettingsEscapeKeys : public LaunchedControllerTest
{
};

// Escape in a text field takes back what was typed and leaves the field; in
// a list it leaves the list. The window stays; the next Escape closes it.
TEST_F(SettingsEscapeKeys, EscapeInAFieldOrListOfAnyPageLeavesItAndKeepsTheWindow)
{
    controller->openSettings(Nimbrella::SettingsPage::current, true);
    NimbrellaSettings &settings = controller->settings();
    QMainWindow *window = settings.window();
    // A widget has keyboard focus only in the active window, so this runs before each setFocus. It
    // also brings the window back if an earlier Escape closed it.
    const auto activate = [window] {
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    };
    activate();
    // Taken before anything is typed, for comparison once the fields have been through typing and
    // Escape.
    const QVariant snooze = controller->defaults.value(QStringLiteral("healthReminderSnoozeMinutes"));
    int fields = 0, lists = 0;
    for (QAction *tab : settings.toolbar()->actions()) {
        if (tab->objectName().isEmpty() || !tab->isEnabled())
            continue;
        tab->trigger();
        QApplication::processEvents();
        const QWidget *page = settings.visiblePage();
        ASSERT_TRUE(page);
        for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
            // Read-only fields are left out because typing doesn't change them, so there would be
            // nothing for Escape to take back.
            if (!field->isVisibleTo(window) || !field->isEnabled() || field->isReadOnly())
                continue;
            SCOPED_TRACE(tab->objectName().toStdString() + " " + field->accessibleName().toStdString());
            activate();
            field->setFocus();
            const QString before = field->text();
            // Digits suit number fields as well as free text. Whether they replace the old text or
            // join it, a field that held 5 has to read 5 again after Escape.
            QTest::keyClicks(field, QStringLiteral("12"));
            // The digits go to the field itself, but Escape goes to the window and reaches the
            // field through its focus, the way a real key press does.
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(field->text(), before);
            EXPECT_FALSE(field->hasFocus());
            ++fields;
        }
        for (QAbstractItemView *list : page->findChildren<QAbstractItemView *>()) {
            // The model is checked for null before its rows are counted. An empty list is skipped
            // because it has no first row to make current.
            if (!list->isVisibleTo(window) || !list->isEnabled() || !list->model() || list->model()->rowCount() == 0)
                continue;
            activate();
            list->setFocus();
            list->setCurrentIndex(list->model()->index(0, 0));
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_TRUE(window->isVisible()) << tab->objectName().toStdString();
            EXPECT_FALSE(list->hasFocus());
            ++lists;
        }
    }
    EXPECT_GE(fields, 1);
    // The snooze interval typed and taken back was never stored.
    EXPECT_EQ(controller->defaults.value(QStringLiteral("healthReminderSnoozeMinutes")), snooze);
    // Out of any field, Escape closes the window.
    activate();
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

} // namespace

// Where the desktop takes no global shortcuts (sway, GNOME), the display
// shortcuts are dimmed in the display section of the Screen Cover pane, as
// on the Shortcuts page, and list_rest_displays names none; where it takes
// them they show as they are.
TEST(DisplayShortcutsWithoutGlobalShortcuts, AreDimmedAndNotListed)
{
    for (const bool desktopTakesShortcuts : {true, false}) {
        SCOPED_TRACE(desktopTakesShortcuts ? "a desktop that takes global shortcuts" : "a desktop that takes none");
        UserDefaults &d = UserDefaults::standard();
        // The standard defaults outlive a controller, so they are cleared before the launch and
        // again at the end of each round; otherwise the second round would start from the first
        // one's settings.
        d.removePersistentDomain(d.domainName());
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(true);
        // Declared before the controller that is built on it, so on an early return from a failed
        // ASSERT the controller is destroyed first.
        std::unique_ptr<CoversTestPlatform> platform;
        if (desktopTakesShortcuts)
            platform = std::make_unique<KeyboardTestPlatform>();
        else
            platform = std::make_unique<CoversTestPlatform>();
        platform->fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        platform->fakeDisplays->addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        auto controller = std::make_unique<Nimbrella>(*platform, QStringList{});
        controller->terminateProcess = [] {};
        controller->pointerLocation = [] { return QPoint(100, 100); };
        controller->applicationDidFinishLaunching();

        controller->automationRunning = true;
        const NimboAutomationResult listed = controller->automationFrontEnd().performAutomation(QStringLiteral("list_rest_displays"), {});
        ASSERT_TRUE(listed.isSuccess());
        QStringList shortcuts;
        for (const QJsonValue &row : listed.result().value(QStringLiteral("displays")).toArray())
            if (row.toObject().value(QStringLiteral("shortcut")).isString())
                shortcuts << row.toObject().value(QStringLiteral("shortcut")).toString();
        EXPECT_EQ(shortcuts.size(), desktopTakesShortcuts ? 2 : 0) << shortcuts.join(QStringLiteral(", ")).toStdString();

        controller->openSettings(Nimbrella::SettingsPage::current, true);
        controller->settings().appearanceOptions->styleOverview->showDisplays();
        ASSERT_TRUE(controller->displayStyleSettingsPane);
        QList<QLabel *> keys;
        for (QLabel *label : controller->displayStyleSettingsPane->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Super+Alt+Shift+")))
                keys << label;
        ASSERT_EQ(keys.size(), 2) << "each display's shortcut shows";
        for (const QLabel *label : std::as_const(keys)) {
            EXPECT_EQ(label->isEnabled(), desktopTakesShortcuts) << label->text().toStdString();
            EXPECT_EQ(label->font().strikeOut(), !desktopTakesShortcuts) << label->text().toStdString();
        }
        // The grey of a dimmed label is the grey of a working one: the card says it.
        int unavailable = 0;
        for (const QLabel *label : controller->displayStyleSettingsPane->findChildren<QLabel *>())
            unavailable += label->text() == L("快捷键不可用") && !label->isHidden() ? 1 : 0;
        EXPECT_EQ(unavailable, desktopTakesShortcuts ? 0 : 2);

        // The controller goes before the defaults are cleared, so that whatever it stored up to
        // its end is cleared with the rest.
        controller.reset();
        NimboAccessibilityDisplayOptions::shared().setShouldReduceMotion(false);
        d.removePersistentDomain(d.domainName());
    }
}

// Escape on a preview's cover ends the preview as its Close Preview button
// does; the button's title needs no tooltip repeating it.
TEST_F(AppearanceBindingTest, EscapeEndsAPreview)
{
    NimbrellaSettings &settings = open();
    settings.showAppearancePreviewPage();
    settings.previewButton->click();
    ASSERT_EQ(controller->mode, Nimbrella::NimboMode::preview);
    ASSERT_FALSE(controller->covers.isEmpty());
    ASSERT_TRUE(controller->restoreButton());
    EXPECT_EQ(controller->restoreButton()->text(), L(QStringLiteral("关闭预览")));
    CoverWindow *cover = *controller->covers.cbegin();
    QTest::keyClick(cover, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The mode has to change at once, while the covers may take longer to go. They are therefore
    // waited for separately, for up to five seconds.
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear) << "Escape left the preview up";
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->covers.isEmpty(); }, 5000));
}

// The colour panel opened for the text colour writes only while that well
// shows: on another page a colour picked changes nothing, and the health
// page closes the panel.
TEST_F(AppearanceBindingTest, TheColourPanelWritesOnlyIntoAWellInView)
{
    using Page = Nimbrella::SettingsPage;
    NimbrellaSettings &settings = open();
    // closesPanel is the outcome expected when moving from the text page. Health and the content
    // sources put the panel away; the other four leave it up, and there a picked colour has to be
    // ignored although the panel still shows.
    const struct
    {
        Page page;
        const char *name;
        bool closesPanel;
    } cases[] = {
        {Page::health, "health", true},      {Page::clock, "clock", false},
        {Page::modes, "modes", false},       {Page::restSchedule, "rest schedules", false},
        {Page::restPower, "rest power", false}, {Page::agenda, "content sources", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the text page, because the previous one ended elsewhere with
        // the well inactive.
        controller->openSettings(Page::text, true);
        NimboColorWell *well = settings.textOptions->textColor;
        well->click();
        QColorDialog *panel = NimboColorWell::sharedPanel();
        ASSERT_TRUE(panel->isVisible() && well->isActive());
        // Read after the well was clicked, so that only a change made from the other page can fail
        // the comparison.
        const NimboColor before = controller->nimboText.color;

        controller->openSettings(c.page, true);
        EXPECT_EQ(panel->isVisible(), !c.closesPanel);
        // The colour is set from code, which works on a hidden dialog too, so the pages that close
        // the panel are put to the same test.
        panel->setCurrentColor(QColor(230, 10, 10));
        EXPECT_EQ(controller->nimboText.color, before);
        EXPECT_FALSE(well->isActive());
        // Puts the panel away where the page left it up, so the next case's click has to open it
        // again.
        NimboColorWell::orderOutSharedPanel();
    }
    delete NimboColorWell::sharedPanel(); // shared by every test's windows, made here
}
