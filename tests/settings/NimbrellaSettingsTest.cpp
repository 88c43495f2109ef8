/*
 * Drives a real settings window through its toolbar, pages, buttons and callbacks, then reads back
 * what shows. SettingsFixture gives a test its own window over a fake clock, fake displays and
 * fresh defaults, so polling is tested by advancing the clock instead of waiting. Checks that
 * depend on layout or focus first show the window and run the event loop. Static functions are
 * tested with plain TEST, on values alone or a bare widget. Language, resource folder and URL
 * handler are shared by the whole process, so tests that change them put them back or clear them
 * at the end.
 */
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/NimboHealthPage.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboPositionPad.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/settings/SettingsTabBar.h"
#include "main/shell/Localization.h"
#include "main/shell/UnsavedSettingsRetry.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A system-schedule pane as the window sees it: something it can reload.
class ReloadingPane : public QWidget
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets a caller that holds a plain QWidget pointer reach this by name through the
    // meta-object. The argument is recorded and nothing is reloaded.
    Q_INVOKABLE void reload(bool preservingUnchangedRows) { reloads << preservingUnchangedRows; }
    // One entry per call, in order: a list equal to {false} proves both that there was a single
    // reload and which flag it carried.
    QList<bool> reloads;
};

// Counts pages added to the page container.
class ChildCounter : public QObject
{
public:
    // Never goes down when a page is taken out, so it counts additions, not the pages now in the
    // container.
    int added = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Plain QObject children such as layouts raise ChildAdded too; the isWidgetType check
        // leaves them out.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++added;
        // False passes the event on to the container. True would swallow it and change the
        // behaviour being measured.
        return false;
    }
};

struct SettingsFixture : ::testing::Test
{
    SettingsFixture() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults) {}
    // Runs before the members are destroyed, so the window leaves the screen while the clock,
    // displays and defaults behind it still exist.
    ~SettingsFixture() override { settings.window()->hide(); }

    // Searches the toolbar by object name. An identifier without a toolbar item, such as the text
    // tab's, gives null, and callers here use the result unchecked, so pass one of the ten tabs.
    QAction *tabAction(const QString &identifier)
    {
        for (QAction *action : settings.toolbar()->actions())
            if (action->objectName() == identifier)
                return action;
        return nullptr;
    }
    // Activation is asked for through both the window and the application, and the event loop then
    // delivers what is pending. A platform may still refuse, so a test that truly needs focus has
    // to check activeWindow() itself.
    void showAndActivate()
    {
        settings.window()->show();
        settings.window()->activateWindow();
        QApplication::setActiveWindow(settings.window());
        QApplication::processEvents();
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The window is made from the three above it, so it has to stay last.
    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    NimbrellaSettings settings;
};

TEST_F(SettingsFixture, ToolbarOffersTheTenTabsInOrder)
{
    // This one list is the reference for the static lists, the actions and the buttons, so a tab
    // that moves in one place but not in another fails here.
    const QStringList expected = {
        QStringLiteral("Nimbrella.General"),       QStringLiteral("Nimbrella.Appearance"), QStringLiteral("Nimbrella.Modes"),
        QStringLiteral("Nimbrella.ContentSources"), QStringLiteral("Nimbrella.Health"),    QStringLiteral("Nimbrella.RestSchedule"),
        QStringLiteral("Nimbrella.RestPower"),     QStringLiteral("Nimbrella.Shortcuts"),  QStringLiteral("Nimbrella.Configuration"),
        QStringLiteral("Nimbrella.About")};
    EXPECT_EQ(NimbrellaSettings::settingsTabs(), expected);
    EXPECT_EQ(NimbrellaSettings::toolbarSelectableItemIdentifiers(), expected);
    EXPECT_EQ(settings.toolbar()->objectName(), QStringLiteral("Nimbrella.Settings"));

    // Keys, not titles: they go through L() when compared, so the check holds in whichever
    // language is active. Entry i belongs to expected[i].
    const QStringList labelKeys = {QStringLiteral("通用"), QStringLiteral("屏幕遮罩"), QStringLiteral("模式"),
                                   QStringLiteral("内容来源"), QStringLiteral("提醒"), QStringLiteral("定时"),
                                   QStringLiteral("电源"), QStringLiteral("快捷键页签"), QStringLiteral("配置"),
                                   QStringLiteral("关于")};
    const QList<QAction *> actions = settings.toolbar()->actions();
    // An ASSERT because the loop indexes up to 9 and would read past the end of a shorter list.
    ASSERT_EQ(actions.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(actions[i]->objectName(), expected[i]);
        EXPECT_EQ(actions[i]->text(), L(labelKeys[i]));
        EXPECT_TRUE(actions[i]->isCheckable());
        QWidget *button = settings.toolbar()->widgetForAction(actions[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), expected[i]);
        EXPECT_EQ(button->accessibleName(), L(labelKeys[i]));
    }

    // An unknown identifier yields an item for the About tab, not null. Items made here are freed
    // by the test, hence the unique_ptr.
    std::unique_ptr<QAction> unknown(settings.toolbarItem(QStringLiteral("Nimbrella.Nothing"), nullptr));
    EXPECT_EQ(unknown->objectName(), NimbrellaSettings::aboutTab);
    EXPECT_EQ(unknown->text(), L(QStringLiteral("关于")));
    // The text tab is not in the toolbar, yet an item can be made for it with its own title and
    // icon.
    std::unique_ptr<QAction> text(settings.toolbarItem(NimbrellaSettings::textTab, nullptr));
    EXPECT_EQ(text->text(), L(QStringLiteral("文字设置页签")));
    EXPECT_FALSE(text->icon().isNull()) << "the drawn letter icon";
}

// All ten tabs sit in the toolbar, each a shipped symbol above its title,
// in every interface language (German and French have the longest titles).
TEST_F(SettingsFixture, TenTabsFitWithSymbolsAboveTitles)
{
    // Kept so that the shared resource folder can be put back after the loop.
    const QString previous = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    for (const char *language : {"en", "ja", "de", "fr", "ko", "zh-Hans", "zh-Hant"}) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        // Built after the language is set, so its titles are in that language from the first
        // layout on.
        NimbrellaSettings window(clock, displays, *defaults);
        window.window()->show();
        QApplication::processEvents();
        const SettingsTabBar *toolbar = window.toolbar();
        EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // QToolBar gives its overflow button this name. No such button, or a hidden one, means
        // that all tabs fit.
        const auto *extension = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(!extension || !extension->isVisible()) << language << ": tabs overflow";
        for (QAction *tab : toolbar->actions()) {
            EXPECT_FALSE(tab->icon().isNull()) << language << " " << tab->objectName().toStdString();
            const QWidget *button = toolbar->widgetForAction(tab);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << language << " " << tab->objectName().toStdString();
            // A button can count as visible while part of it is cut off, so its rectangle must
            // also lie within the toolbar.
            EXPECT_TRUE(toolbar->rect().contains(button->geometry())) << language << " " << tab->objectName().toStdString();
        }
        window.window()->hide();
    }
    // Drops the key instead of storing a language, so no choice made here carries over to later
    // tests.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(previous);
}

// Short statuses beside a title (the PIN's, the notifications') keep to one
// line in the longest languages instead of breaking after a word or two.
TEST_F(SettingsFixture, ShortStatusesBesideTitlesKeepToOneLine)
{
    const QString previous = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    for (const char *language : {"de", "fr", "ja"}) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        NimbrellaSettings window(clock, displays, *defaults);
        // Set before the page is built, and used again below to find the label by its text.
        window.healthNotificationStatus = L(QStringLiteral("系统通知已开启"));
        new NimboHealthPage(window, clock);
        window.restoreProtection->syncRestoreVerification(true, false);
        window.restoreProtection->syncRestorePIN(4, false);
        window.window()->show();
        window.selectGeneral();
        QApplication::processEvents();
        const QLabel *pin = window.restoreProtection->restorePINStatus;
        // Two lines take at least twice the line spacing, while one line may have some margin.
        // With a spacing of 16, a label 20 high passes and one 32 high fails.
        EXPECT_LT(pin->height(), 2 * pin->fontMetrics().lineSpacing()) << language << ": " << pin->text().toStdString();

        window.openHealthPane();
        QApplication::processEvents();
        const QLabel *notifications = nullptr;
        // Searches by the translated text. Hidden labels are passed over, since the same words may
        // stand on a page that is not showing; of several matches the last is kept.
        for (const QLabel *label : window.window()->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == *window.healthNotificationStatus)
                notifications = label;
        ASSERT_NE(notifications, nullptr) << language;
        EXPECT_LT(notifications->height(), 2 * notifications->fontMetrics().lineSpacing())
            << language << ": " << notifications->text().toStdString();
        window.window()->hide();
    }
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(previous);
}

// Titles too long for one row (here far larger than any desktop font) wrap
// the tabs onto further rows, every one whole in the window and chosen with
// a click.
TEST_F(SettingsFixture, TabsTooWideForOneRowTakeMoreRowsAndStayInReach)
{
    // The fonts are changed before the window is first shown, so the opening layout already has to
    // deal with the wide titles.
    for (QAction *tab : settings.toolbar()->actions())
        settings.toolbar()->widgetForAction(tab)->setFont(QFont(QFont().family(), 40));
    showAndActivate();
    // At least three rows proves that the tabs wrapped, not merely that the buttons grew.
    EXPECT_GE(settings.toolbar()->rowsFor(settings.window()->width()), 3);
    const QRect inside = settings.window()->rect();
    for (QAction *tab : settings.toolbar()->actions()) {
        const QWidget *button = settings.toolbar()->widgetForAction(tab);
        // mapTo turns the button's top left corner into window coordinates, so the comparison
        // holds however deeply the button is nested.
        EXPECT_TRUE(button->isVisible() && inside.contains(QRect(button->mapTo(settings.window(), QPoint()), button->size())))
            << tab->text().toStdString();
    }
    // About is last in order and so the tab most exposed to being pushed out of reach. The button
    // itself is clicked, not its action, to prove that the wrapped widget still works.
    auto *about = qobject_cast<QToolButton *>(settings.toolbar()->widgetForAction(tabAction(NimbrellaSettings::aboutTab)));
    ASSERT_NE(about, nullptr);
    about->click();
    QApplication::processEvents();
    EXPECT_EQ(settings.visiblePage(), settings.aboutPage);
}

TEST_F(SettingsFixture, WindowIsFixedSizeAndStartsOnTheGeneralPageUnshown)
{
    // Building the window must not show it. The sizes below are read after the event loop has run,
    // when the layout has given the toolbar its height.
    EXPECT_FALSE(settings.window()->isVisible());
    settings.window()->show();
    QApplication::processEvents();
    // 768 x 576 is the content; the window is taller by its toolbar.
    EXPECT_EQ(settings.pageContainer()->size(), QSize(768, 576));
    // With a toolbar 56 high, for example, the window is 768 x 632.
    EXPECT_EQ(settings.window()->size(), QSize(768, 576 + settings.toolbar()->height()));
    EXPECT_GT(settings.toolbar()->height(), 24);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(settings.window()->minimumSize(), settings.window()->maximumSize());
    EXPECT_EQ(settings.window()->windowTitle(), L(QStringLiteral("Nimbrella 设置")));
    EXPECT_EQ(settings.visiblePage(), settings.generalPage);
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::generalTab);
    EXPECT_TRUE(tabAction(NimbrellaSettings::generalTab)->isChecked());
}

TEST_F(SettingsFixture, TabsSwapPagesInPlaceAndReselectingReAddsNothing)
{
    QList<bool> configurationVisible;
    // Bound before the window is shown, so the report made on opening is the first entry in the
    // list.
    settings.onConfigurationVisibilityChange = [&](bool visible) { configurationVisible << visible; };
    showAndActivate();
    ChildCounter counter;
    // Installed after the general page is in place, so the count starts at zero with the first
    // change of tab.
    settings.pageContainer()->installEventFilter(&counter);

    tabAction(NimbrellaSettings::modesTab)->trigger();
    EXPECT_EQ(settings.visiblePage(), settings.modesPage);
    EXPECT_EQ(settings.modesPage->parentWidget(), settings.pageContainer());
    // The page left behind is taken out of the container, not just hidden in it.
    EXPECT_NE(settings.generalPage->parentWidget(), settings.pageContainer());
    EXPECT_EQ(counter.added, 1);
    EXPECT_TRUE(tabAction(NimbrellaSettings::modesTab)->isChecked());
    EXPECT_FALSE(tabAction(NimbrellaSettings::generalTab)->isChecked());

    tabAction(NimbrellaSettings::configurationTab)->trigger();
    tabAction(NimbrellaSettings::configurationTab)->trigger();
    EXPECT_EQ(counter.added, 2) << "the page showing is not added again";
    EXPECT_TRUE(tabAction(NimbrellaSettings::configurationTab)->isChecked()) << "a second click keeps the selection";
    // Reported when the window opens (on the general page) and at every tab.
    EXPECT_EQ(configurationVisible, (QList<bool>{false, false, true, true}));
    EXPECT_TRUE(settings.isShowingConfigurationSettings());

    tabAction(NimbrellaSettings::aboutTab)->trigger();
    EXPECT_EQ(settings.visiblePage(), settings.aboutPage);
    EXPECT_EQ(configurationVisible.last(), false);

    // With no toolbar item to mark, selectedItemIdentifier() is what tells that the text page is
    // chosen.
    settings.selectText();
    EXPECT_EQ(settings.visiblePage(), settings.textPageWithPreview());
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::textTab);
    for (QAction *action : settings.toolbar()->actions())
        EXPECT_FALSE(action->isChecked()) << "the text page has no toolbar item";
    // Changing pages must leave the content size alone, the text page with its preview included.
    EXPECT_EQ(settings.pageContainer()->size(), QSize(768, 576));
}

TEST_F(SettingsFixture, ReturnToLanguagePickerOnlyWhileTheWindowShows)
{
    // Pages can be chosen while the window is hidden, so About is the page in place when the first
    // return is asked for and must stay there.
    settings.selectAbout();
    settings.returnToLanguagePicker();
    EXPECT_EQ(settings.visiblePage(), settings.aboutPage);

    showAndActivate();
    settings.returnToLanguagePicker();
    EXPECT_EQ(settings.visiblePage(), settings.generalPage);
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::generalTab);
}

TEST_F(SettingsFixture, PanesNotInstalledYetLeaveTheirTabsInert)
{
    // None of these three has been given its page, so each call has to leave both the visible page
    // and the selected identifier as they were.
    settings.selectRestPower();
    settings.selectRestSchedule();
    settings.selectAppearance();
    EXPECT_EQ(settings.visiblePage(), settings.generalPage);
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::generalTab);

    // Qt checks a checkable action before its handler runs. The window therefore has to move the
    // mark back to General by itself when it cannot change the page.
    tabAction(NimbrellaSettings::restPowerTab)->trigger();
    tabAction(NimbrellaSettings::restScheduleTab)->trigger();
    EXPECT_TRUE(tabAction(NimbrellaSettings::generalTab)->isChecked()) << "the toolbar keeps showing the page that shows";
    EXPECT_FALSE(tabAction(NimbrellaSettings::restPowerTab)->isChecked());
    EXPECT_FALSE(tabAction(NimbrellaSettings::restScheduleTab)->isChecked());

    // Handing over the page is all that is needed: the same call that did nothing above now
    // selects the tab.
    auto *power = new QWidget;
    settings.setRestPowerPage(power);
    settings.selectRestPower();
    EXPECT_EQ(settings.visiblePage(), power);
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::restPowerTab);
}

TEST_F(SettingsFixture, RestScheduleTabShowsTheCurrentSectionUnderItsBar)
{
    auto *rules = new QScrollArea;
    auto *system = new ReloadingPane;
    auto *rest = new QWidget;
    // The second argument is what appears as the first schedule section; the other two sections
    // come from the setters below.
    settings.setModeRulesPage(new QWidget, rules);
    settings.setSystemSchedulePage(system);
    settings.setRestSchedulePage(rest);

    settings.selectRestSchedule();
    EXPECT_EQ(settings.visiblePage(), settings.scheduleContainer());
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::restScheduleTab);
    // The section showing is told by its parent: it sits in scheduleContent, and the others do
    // not.
    EXPECT_EQ(rules->parentWidget(), settings.scheduleContent);
    SettingsSubsectionBar *bar = settings.scheduleNavigation();
    EXPECT_EQ(bar->selectedIndex(), 0);
    EXPECT_EQ(bar->tabRow()->accessibleName(), L(QStringLiteral("定时类型")));
    // Index 0 is the rules, 1 the system schedule and 2 the rest schedule. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(bar->buttons().size(), 3);
    EXPECT_EQ(bar->buttons()[1]->text(), L(QStringLiteral("系统计划")));

    bar->buttons()[1]->click();
    EXPECT_EQ(settings.scheduleSection, NimbrellaSettings::ScheduleSection::system);
    // Exactly one reload, caused by opening the section. Installing the pane and selecting the
    // schedule tab did not cause any, or the list would be longer.
    EXPECT_EQ(system->reloads, QList<bool>{false});
    EXPECT_EQ(system->parentWidget(), settings.scheduleContent);
    EXPECT_NE(rules->parentWidget(), settings.scheduleContent);

    bar->buttons()[2]->click();
    EXPECT_EQ(rest->parentWidget(), settings.scheduleContent);
    EXPECT_EQ(bar->selectedIndex(), 2);

    // Going to another tab and back must not reset the bar to its first section.
    settings.selectAbout();
    settings.selectRestSchedule();
    EXPECT_EQ(rest->parentWidget(), settings.scheduleContent) << "reopens on the last section";
    EXPECT_EQ(settings.visiblePage(), settings.scheduleContainer());
}

TEST_F(SettingsFixture, CallbacksReachTheirReceiverAndUnboundOnesDoNothing)
{
    // Nothing is bound yet, so the click must be handled without calling through the empty
    // callback.
    settings.runSetupGuideButton->click(); // unbound: nothing

    int guides = 0;
    settings.onRunSetupGuide = [&] { ++guides; };
    settings.runSetupGuideButton->click();
    EXPECT_EQ(guides, 1);

    // The tooltip gives the reason while the button is disabled and has to be cleared again, or an
    // enabled button would go on naming an obstacle.
    settings.syncSetupGuideAvailability(false);
    EXPECT_FALSE(settings.runSetupGuideButton->isEnabled());
    EXPECT_EQ(settings.runSetupGuideButton->toolTip(), L(QStringLiteral("请先结束休息或预览")));
    settings.syncSetupGuideAvailability(true);
    EXPECT_TRUE(settings.runSetupGuideButton->toolTip().isEmpty());
}

TEST_F(SettingsFixture, RefusedProtectedEditSpringsBackWhenTheStateIsPushed)
{
    showAndActivate();
    QList<bool> requests;
    int refreshes = 0;
    settings.onKeyboardAccessRefresh = [&] { ++refreshes; };
    // The controller refuses: it pushes its unchanged state back.
    settings.onKeyboardProtectionChange = [&](bool wanted) {
        // Runs inside the click, when the switch already shows the user's choice. The push below
        // then turns it back while the click is still being handled.
        requests << wanted;
        EXPECT_TRUE(settings.keyboardProtectionToggle->isChecked()) << "the user's choice stays until the push";
        settings.syncKeyboardProtection(false);
    };
    settings.keyboardProtectionToggle->click();
    // A single entry shows that a pushed state is not taken for a user's edit. If it were, turning
    // the switch back would have added a second request, false.
    EXPECT_EQ(requests, QList<bool>{true});
    EXPECT_FALSE(settings.keyboardProtectionToggle->isChecked());
    EXPECT_FALSE(settings.isKeyboardAccessPolling());

    // Accepted: the pushed state turns the switch on and the poll starts.
    settings.onKeyboardProtectionChange = [&](bool wanted) { settings.syncKeyboardProtection(wanted); };
    // Counted afresh, so refreshes made before the accepted edit do not blur the figures below.
    refreshes = 0;
    settings.keyboardProtectionToggle->click();
    EXPECT_TRUE(settings.keyboardProtectionToggle->isChecked());
    EXPECT_TRUE(settings.isKeyboardAccessPolling());
    // Starting may refresh more than once, so the later checks count from this number instead of
    // from a fixed one.
    const int atStart = refreshes;
    EXPECT_GE(atStart, 1);
    // The poll runs every two seconds: 2 seconds add one refresh, and the next 4 add two more,
    // making three.
    clock.advance(2.0);
    EXPECT_EQ(refreshes, atStart + 1);
    clock.advance(4.0);
    EXPECT_EQ(refreshes, atStart + 3);

    // Leaving the general page ends the poll although protection is still on. The 10 seconds that
    // follow would otherwise bring five more refreshes.
    settings.selectAbout();
    EXPECT_FALSE(settings.isKeyboardAccessPolling());
    clock.advance(10.0);
    EXPECT_EQ(refreshes, atStart + 3);
}

TEST_F(SettingsFixture, RestoreButtonPadWritesItsPointItselfAndReadsItBack)
{
    // The window is never shown in this test, so the pad gets its size by hand instead of from a
    // layout.
    settings.restoreButtonPositionPad->resize(208, 110);
    // It starts on the stored point, (0.5, 1) when none is stored.
    EXPECT_EQ(settings.restoreButtonPositionPad->position(), QPointF(0.5, 1));
    // The arguments are steps, not a target: y is still 1 after a step of 0. The defaults are read
    // straight afterwards, with no callback bound, so the pad must have stored the point itself.
    settings.restoreButtonPositionPad->move(0.01, 0);
    EXPECT_EQ(defaults->arrayValue(QStringLiteral("restoreButtonCustomPosition")),
              (QVariantList{settings.restoreButtonPositionPad->position().x(), 1.0}));
    EXPECT_EQ(settings.restoreButtonPositionPad->accessibleName(), L(QStringLiteral("自定义恢复按钮位置")));

    // Without this page selectAppearance() does nothing, and the loop below would never make the
    // pad read its value again.
    settings.setDisplayStyleSettings(new QWidget);
    struct Case
    {
        QVariant stored;
        QPointF expected;
    };
    // Numbers out of range are held to 0..1, integers included: (-2, 3) becomes (0, 1). Anything
    // that is not two numbers gives the whole default point: with "x" and 0.2 the result is (0.5,
    // 1), so the valid 0.2 is not kept.
    const Case cases[] = {
        {QVariantList{0.25, 0.75}, {0.25, 0.75}},
        {QVariantList{-2.0, qint64(3)}, {0, 1}},
        {QVariantList{QStringLiteral("x"), 0.2}, {0.5, 1}},
        {QVariantList{0.2}, {0.5, 1}},
        {QVariant(), {0.5, 1}},
    };
    for (const Case &c : cases) {
        defaults->setValue(QStringLiteral("restoreButtonCustomPosition"), c.stored);
        // Choosing the tab reads the stored point again even when its page is already showing, as
        // it is from the second case on.
        settings.selectAppearance();
        EXPECT_EQ(settings.restoreButtonPositionPad->position(), c.expected);
    }
    EXPECT_EQ(settings.selectedItemIdentifier(), NimbrellaSettings::appearanceTab);
}

TEST_F(SettingsFixture, ClosingReportsConfigurationHiddenAndResetsWhatItShould)
{
    showAndActivate();
    QList<bool> configurationVisible;
    QList<int> editorResponses;
    settings.onConfigurationVisibilityChange = [&](bool visible) { configurationVisible << visible; };
    settings.openConfigurationPane();
    ASSERT_EQ(configurationVisible.last(), true);

    auto *disclosure = new SettingsDisclosure(QStringLiteral("Advanced"), {new QLabel(QStringLiteral("a"))});
    settings.textAdvancedDisclosure = disclosure;
    // Opened first, so that the collapse on closing is a change that can be seen.
    disclosure->toggle()->click();
    settings.recordingID = QStringLiteral("overlayText");
    // The window takes over this object and destroys it on closing; the test never deletes it.
    settings.keyMonitor = new QObject;
    // A QPointer turns null when its object is destroyed, so it can be checked after the close,
    // when a raw pointer could no longer be used.
    const QPointer<QObject> monitor = settings.keyMonitor;
    settings.choosingSystemRestoreMethod = true;
    int closings = 0;
    QObject::connect(&settings, &NimbrellaSettings::windowClosing, [&] { ++closings; });
    auto *editor = new QDialog;
    // The sheet is left open on purpose: closing the window has to end it as well.
    ASSERT_TRUE(SettingsSheet::begin(settings.window(), editor, [&](int response) { editorResponses << response; }));
    settings.healthReminderEditor = editor;

    settings.window()->close();
    EXPECT_EQ(closings, 1) << "running picks and imports end";
    // One response of 0: the open sheet was ended once, not left waiting and not answered twice.
    EXPECT_EQ(editorResponses, QList<int>{0});
    EXPECT_FALSE(SettingsSheet::attachedSheet(settings.window()));
    EXPECT_FALSE(settings.window()->isVisible());
    EXPECT_EQ(configurationVisible.last(), false);
    EXPECT_FALSE(disclosure->isExpanded);
    EXPECT_TRUE(disclosure->details()->isHidden());
    EXPECT_FALSE(settings.recordingID.has_value());
    EXPECT_TRUE(monitor.isNull()) << "the key monitor is removed";
    EXPECT_FALSE(settings.choosingSystemRestoreMethod);
    EXPECT_EQ(settings.visiblePage(), settings.configurationPage) << "the page stays for the next opening";
    // False although the configuration page is still the visible page, so the answer also depends
    // on the window being open.
    EXPECT_FALSE(settings.isShowingConfigurationSettings());
    // Has no parent and is freed by the test, but only after the close that collapses it.
    delete disclosure;
}

TEST_F(SettingsFixture, PermissionFocusReturnOnlyForTheWindowInFocus)
{
    EXPECT_FALSE(settings.beginPermissionFocusReturn(false)) << "hidden window";

    showAndActivate();
    if (QApplication::activeWindow() != settings.window())
        GTEST_SKIP() << "the platform does not activate windows";
    // The argument says whether System Settings may come to the front without ending the request.
    auto id = settings.beginPermissionFocusReturn(false);
    ASSERT_TRUE(id);
    // A wrong identifier is refused and must leave the pending request alone, so a late answer to
    // an old prompt cannot end a newer one.
    EXPECT_FALSE(settings.finishPermissionFocusReturn(QUuid::createUuid(), true)) << "stale identifier";
    EXPECT_TRUE(settings.permissionFocusRequest().has_value());
    EXPECT_TRUE(settings.finishPermissionFocusReturn(*id, true));
    EXPECT_FALSE(settings.permissionFocusRequest().has_value());
    // Finishing uses the request up, so the same identifier does not work twice.
    EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true)) << "finished once";

    // System Settings for a request that does not allow it drops the request.
    id = settings.beginPermissionFocusReturn(false);
    settings.permissionFocusApplicationActivated({false, QStringLiteral("com.apple.systempreferences"),
                                                  QStringLiteral("/System/Applications/System Settings.app")});
    EXPECT_FALSE(settings.permissionFocusRequest().has_value());

    // A browser in between: dropped, and the window does not come back.
    id = settings.beginPermissionFocusReturn(true);
    // Allowing System Settings does not let other applications through. The request is gone at
    // once, so finishing with the identifier just handed out fails.
    settings.permissionFocusApplicationActivated({false, QStringLiteral("org.example.browser"), QStringLiteral("/usr/bin/browser")});
    EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));

    // The prompt's own agent keeps it; the frontmost application decides at the end.
    id = settings.beginPermissionFocusReturn(true);
    settings.permissionFocusApplicationActivated({false, QStringLiteral("com.apple.SecurityAgent"),
                                                  QStringLiteral("/System/Library/Frameworks/Security.framework/SecurityAgent.app")});
    EXPECT_TRUE(settings.permissionFocusRequest().has_value());
    // The request is still pending here. Finishing asks which application is in front at that
    // moment, and a browser there is reason enough to refuse.
    settings.frontmostApplication = [] {
        return std::optional<NimbrellaSettings::RunningApplication>({false, QStringLiteral("org.example.browser"), QStringLiteral("/usr/bin/b")});
    };
    EXPECT_FALSE(settings.finishPermissionFocusReturn(*id, true));

    id = settings.beginPermissionFocusReturn(false);
    // Called directly, so the result does not depend on whether the platform really minimises
    // windows.
    settings.windowWillMiniaturize();
    EXPECT_FALSE(settings.permissionFocusRequest().has_value());
    id = settings.beginPermissionFocusReturn(false);
    settings.window()->close();
    EXPECT_FALSE(settings.permissionFocusRequest().has_value());
}

TEST(NimbrellaSettingsStatic, PermittedApplicationsDuringAPermissionPrompt)
{
    using App = NimbrellaSettings::RunningApplication;
    const QString settingsPath = QStringLiteral("/System/Applications/System Settings.app");
    struct Case
    {
        std::optional<App> app;
        bool allowsSystemSettings;
        bool permitted;
    };
    // A first field of true is enough by itself. Otherwise the identifier and the path must both
    // fit: the System Settings identifier with another path is refused, and so is a path under
    // /System/Library with an unrelated or empty identifier. System Settings also needs the flag,
    // while the agent passes without it. No application at all is refused.
    const Case cases[] = {
        {App{true, {}, {}}, false, true},
        {App{false, QStringLiteral("com.apple.systempreferences"), settingsPath}, true, true},
        {App{false, QStringLiteral("com.apple.systempreferences"), settingsPath}, false, false},
        {App{false, QStringLiteral("com.apple.systempreferences"), QStringLiteral("/Applications/Other.app")}, true, false},
        {App{false, QStringLiteral("com.apple.SecurityAgent"), QStringLiteral("/System/Library/CoreServices/SecurityAgent.app")}, false, true},
        {App{false, QStringLiteral("com.apple.SecurityAgent"), QStringLiteral("/tmp/SecurityAgent.app")}, false, false},
        {App{false, QStringLiteral("org.example.browser"), QStringLiteral("/System/Library/x")}, true, false},
        {App{false, QString(), QStringLiteral("/System/Library/x")}, true, false},
        {std::nullopt, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NimbrellaSettings::permitsPermissionFocusReturn(c.app, c.allowsSystemSettings), c.permitted)
            << (c.app ? c.app->bundleIdentifier.toStdString() : "none");
}

TEST(NimbrellaSettingsStatic, WorkScreenOriginCentresOnTheRightScreen)
{
    const QRect left(0, 0, 1920, 1080), leftVisible(0, 30, 1920, 1050);
    const QRect right(1920, 0, 1280, 1024), rightVisible(1920, 0, 1280, 1024);
    // Each pair holds the whole screen and then its usable part. On the left screen the usable
    // part starts 30 lower.
    const QList<QPair<QRect, QRect>> both = {{left, leftVisible}, {right, rightVisible}};
    const QRect window(100, 100, 768, 576);

    // An empty result means that the window should stay where it is, as it must when there is no
    // screen to go to.
    EXPECT_FALSE(NimbrellaSettings::workScreenOrigin(window, {}, QPoint()));
    // The mouse is on the right screen, but a window already at home on the left one does not
    // follow it.
    EXPECT_FALSE(NimbrellaSettings::workScreenOrigin(window, both, QPoint(2000, 10))) << "already on a listed screen";
    // Works out as x = 1920 + 256 = 2176 and y = 448 / 2 = 224.
    EXPECT_EQ(NimbrellaSettings::workScreenOrigin(window, {{right, rightVisible}}, QPoint(5, 5)),
              QPoint(1920 + (1280 - 768) / 2, (1024 - 576) / 2))
        << "mouse on none of them: the first";
    // Overlapping a screen is not enough to count as being on it: this window starts at 3000 and
    // the right screen ends at 3200, so 200 columns overlap and it is moved all the same.
    const QRect covered(3000, 100, 768, 576);
    EXPECT_EQ(NimbrellaSettings::workScreenOrigin(covered, both, QPoint(2500, 500)), QPoint(1920 + 256, 224)) << "the screen under the mouse";
    // Plain centring would start at 1920 + (1280 - 1600) / 2 = 1760, on the neighbouring screen.
    // Using the smaller extents keeps the offset at 0.
    EXPECT_EQ(NimbrellaSettings::workScreenOrigin(QRect(5000, 0, 1600, 1200), {{right, rightVisible}}, QPoint()),
              QPoint(1920, 0))
        << "larger than the screen: centred with the smaller extents";
}

// On a screen shorter than the window (1920 x 1080 at twice the density is
// 960 x 540) the toolbar stays on the screen.
TEST(NimbrellaSettingsStatic, WindowLargerThanTheScreenKeepsItsTopOnIt)
{
    // Across: (960 - 768) / 2 = 96. Down, (540 - 632) / 2 would be -46, which is held to 0 so the
    // top edge stays in reach.
    EXPECT_EQ(NimbrellaSettings::centredOrigin(QSize(768, 632), QRect(0, 0, 960, 540)), QPoint(96, 0));
    // Here the window fits: (1920 - 768) / 2 = 576, and 30 + (1050 - 632) / 2 = 239. The start of
    // the usable area has to be added in.
    EXPECT_EQ(NimbrellaSettings::centredOrigin(QSize(768, 632), QRect(0, 30, 1920, 1050)), QPoint(576, 239));
}

TEST(NimbrellaSettingsStatic, DisplayTargetPickerListsPoliciesDisplaysAndAMissingChoice)
{
    using Target = NimboRestReminderDisplayTarget;
    QComboBox picker;
    const QList<QPair<QString, QString>> two = {{QStringLiteral("A"), QStringLiteral("Studio")}, {QStringLiteral("B"), QStringLiteral("Studio")}};

    // The chosen display C is not among the two connected ones, so it gets an entry of its own at
    // the end: three policies, two displays and the missing choice make six.
    QList<Target> choices = NimbrellaSettings::syncDisplayTargetPicker(&picker, Target::specificDisplay(QStringLiteral("C")), two);
    ASSERT_EQ(picker.count(), 6);
    EXPECT_EQ(picker.itemText(0), L(QStringLiteral("自动选择")));
    EXPECT_EQ(picker.itemText(1), L(QStringLiteral("所有休息屏")));
    EXPECT_EQ(picker.itemText(2), L(QStringLiteral("所有连接的屏幕")));
    EXPECT_EQ(picker.itemText(3), QStringLiteral("Studio"));
    EXPECT_EQ(picker.itemText(4), QStringLiteral("Studio")) << "equal names stay separate entries";
    EXPECT_EQ(picker.itemText(5), L(QStringLiteral("显示器未连接（自动选择）")));
    EXPECT_EQ(picker.currentIndex(), 5);
    // The returned list runs parallel to the rows of the picker, so a row number leads straight to
    // its target.
    EXPECT_EQ(choices[5], Target::specificDisplay(QStringLiteral("C")));

    QList<QPair<QString, QString>> three = two;
    three.append({QStringLiteral("C"), QStringLiteral("Projector")});
    // C is now connected and listed by name, so the entry for a missing display goes. The count
    // stays six, now three policies and three displays.
    choices = NimbrellaSettings::syncDisplayTargetPicker(&picker, Target::specificDisplay(QStringLiteral("C")), three);
    EXPECT_EQ(picker.count(), 6);
    EXPECT_EQ(picker.itemText(5), QStringLiteral("Projector"));
    EXPECT_EQ(picker.currentIndex(), 5);

    // Rebuilding the picker would insert rows in its model. With none inserted, the change of
    // choice moved the current index and nothing else.
    int inserted = 0;
    QObject::connect(picker.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    choices = NimbrellaSettings::syncDisplayTargetPicker(&picker, Target::restScope(), three);
    EXPECT_EQ(inserted, 0) << "unchanged titles keep the items";
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(choices.size(), 6);

    // A specific display without an identifier names no display, so it becomes the automatic
    // choice.
    EXPECT_EQ(Target::specificDisplay(QString()), Target::automatic());
}

} // namespace


TEST_F(SettingsFixture, AboutPageShowsTheVersionAndHandsUpdateActionsOn)
{
    auto *version = settings.aboutPage->findChild<QLabel *>(QStringLiteral("aboutVersion"));
    ASSERT_NE(version, nullptr);
    // Looks for "0." anywhere in the text, so 1.0.2 would pass, but a version without it, such as
    // 1.2, needs this check changed.
    EXPECT_TRUE(version->text().contains(QStringLiteral("0."))) << version->text().toStdString();
    auto *icon = settings.aboutPage->findChild<QLabel *>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(80, 80));
    EXPECT_FALSE(icon->pixmap().isNull()) << "the program's icon stands in for a missing bundled one";
    EXPECT_TRUE(settings.updateStatus->isHidden());

    // Without callbacks nothing happens; with them each control reports.
    settings.checkUpdateButton->click();
    // This click counts although nobody is listening: it turns the box on, so the second click
    // below turns it off and reports false.
    settings.automaticUpdateCheckbox->click();
    int checks = 0;
    QList<bool> automatic;
    settings.onCheckUpdate = [&checks] { ++checks; };
    settings.onAutomaticUpdateChange = [&automatic](bool on) { automatic << on; };
    settings.checkUpdateButton->click();
    settings.automaticUpdateCheckbox->click();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(automatic, QList<bool>{false});
}

// Takes the place of the browser. QDesktopServices calls its handler by method name, so the class
// needs Q_OBJECT and a slot that takes a QUrl.
class AboutLinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST_F(SettingsFixture, AboutLinksOpenOnlyWellFormedAddresses)
{
    AboutLinkCatcher catcher;
    // The handler is registered for the whole process and points at a local object, so it has to
    // be removed before this test returns.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    int actions = 0;
    QPushButton *good = NimbrellaSettings::aboutLinkButton(QStringLiteral("Site"), [&actions](QPushButton *button) {
        ++actions;
        NimbrellaSettings::openLink(button);
    });
    // The button carries its address as its object name. It is set after the button is made, so
    // the action must read it when clicked.
    good->setObjectName(QStringLiteral("https://example.org/"));
    std::unique_ptr<QPushButton> bad(NimbrellaSettings::aboutLinkButton(QStringLiteral("Bad"), &NimbrellaSettings::openLink));
    // A space in the host and a broken percent escape: this address must be turned down, not
    // repaired and opened.
    bad->setObjectName(QStringLiteral("https://exa mple.org/%zz"));
    // Keeps its empty object name, so there is no address and the click must open nothing.
    std::unique_ptr<QPushButton> empty(NimbrellaSettings::aboutLinkButton(QStringLiteral("Empty"), &NimbrellaSettings::openLink));
    good->click();
    bad->click();
    empty->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    delete good;
    // Counts the first button's action alone; the other two go straight to openLink. What they did
    // shows in the catcher's list, which must hold one address.
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
}

#include "NimbrellaSettingsTest.moc"

// Changes the disk could not take are said below the page while they wait,
// and the notice goes once they are written.
TEST(UnsavedSettingsNotice, ShowsWhileChangesWaitAndGoesOnceTheyAreWritten)
{
    // Declared first, so it is destroyed last and outlives both the window and the settings whose
    // changes wait for it.
    UnsavedSettingsRetry retry;
    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    NimbrellaSettings settings(clock, displays, *defaults);
    QStatusBar *bar = settings.window()->statusBar();
    auto *notice = settings.window()->findChild<QLabel *>(QStringLiteral("unsavedSettingsNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(bar->isHidden());

    // Read, then a file put where its folder was: no write can succeed.
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/blocked");
    UserDefaults blocked(QStringLiteral("test.blocked"), folder);
    // The read makes the domain load while its path is still free. Only the write that follows is
    // meant to fail.
    EXPECT_FALSE(blocked.containsPersistent(QStringLiteral("kept")));
    {
        // The inner block closes the file at once. What stays is an ordinary file under the
        // folder's name, so the folder cannot be created.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The optional "not" lets one pattern match both messages: the failed save and, later, the one
    // that succeeds. Together they are the two matches counted at the end.
    const TestSupport::ExpectWarning logged(QStringLiteral("^Settings domain test\\.blocked (not )?saved"));
    blocked.setValue(QStringLiteral("kept"), 7);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isHidden());
    // The translated sentence gets "@" in place of its variable part and is cut off there, so the
    // comparison covers the fixed opening words in any language.
    EXPECT_TRUE(notice->text().startsWith(L("更改未能保存（%@）。更改已保留，一旦可以就会保存。", QStringLiteral("@")).section('@', 0, 0)))
        << notice->text().toStdString();
    EXPECT_EQ(notice->accessibleName(), notice->text());
    // The value stays readable although it is not on disk. Whole numbers come back as 64 bit,
    // hence the qint64 for a stored int.
    EXPECT_EQ(blocked.value(QStringLiteral("kept")), QVariant(qint64(7)));

    // Clears the path, so that the folder can be made and the waiting change written.
    ASSERT_TRUE(QFile::remove(folder));
    // Saves at once instead of waiting for a later attempt. True means that nothing is left
    // unsaved, and the notice must be gone by the time the call returns.
    EXPECT_TRUE(retry.saveNow());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(logged.matches(), 2);
    // Reads the file itself, since value() would give 7 from memory even if nothing had been
    // written.
    QFile written(blocked.filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<key>kept</key>"));
}
