// The Modes page and what its buttons do: creating, editing, moving and
// deleting custom modes with everything that refers to them.
#include "rest/ModesTestSupport.h"

#include "main/shell/Localization.h"

#include "main/modes/NimboIdleModePreferences.h"
#include "main/modes/NimboModeRule.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/rest/NimboModeSettingsState.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "platform/fake/FakeInputMonitor.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

namespace {

// Runs the Modes page against a live controller. The helpers find widgets by object name each time
// they are needed and read results back from storage, so the tests depend on those names and not
// on the layout.
class ModeSettings : public ModesControllerTest
{
protected:
    void SetUp() override
    {
        ModesControllerTest::SetUp();
        controller->installStatusMenu();
    }
    // Ask for the page again after anything that may change its state: a changed state replaces
    // the widget, and a pointer kept from before then belongs to the old page.
    QWidget *page() { return controller->settings().modesPage->widget(); }
    QWidget *row(const NimboRestScene &scene)
    {
        // Null when the page has no row for this mode, which the deletion test uses as its proof
        // that the row went.
        return page()->findChild<QWidget *>("customMode." + NimboRestScene::uuidString(scene.id));
    }
    // Searches all descendants, not only direct children, and gives null when nothing matches, so
    // the result also serves as a check for presence. `parent` itself must not be null.
    template <typename T> T *in(QWidget *parent, const QString &name) { return parent->findChild<T *>(name); }
    QStringList labels(QWidget *parent)
    {
        // Takes labels at any depth, hidden ones too. Tests can then ask whether a text is there
        // without knowing which label holds it.
        QStringList texts;
        for (QLabel *label : parent->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    void open()
    {
        controller->openSettings(Nimbrella::SettingsPage::modes, false);
    }
    // Answers the editor with `answer` (none: cancelled) and keeps what it was asked.
    void answerEditor(std::function<std::optional<NimboRestSceneEditorResult>(const NimboRestSceneEditorRequest &)> answer)
    {
        // The replaced prompt answers within the call, so a test can check `asked` and the stored
        // modes as soon as the create or edit call returns. The request is kept before `answer`
        // runs, so it is there for a cancelled editor too. `answer` is captured by value because
        // the prompt outlives this helper call.
        controller->promptRestSceneEditor = [this, answer](const NimboRestSceneEditorRequest &request) {
            asked = request;
            return answer(request);
        };
    }
    // Empty until the editor is first asked. It is not cleared between edits; each new request
    // overwrites the last one.
    std::optional<NimboRestSceneEditorRequest> asked;
};

} // namespace

TEST_F(ModeSettings, PageListsBuiltInAndCustomModesWithTheirLines)
{
    NimboRestScene::Policy policy;
    policy.keepsMacAwake = true;
    policy.systemPlans = NimboRestScene::Policy::SystemPlans::paused;
    const NimboRestScene focus = saveScene("Focus", {{first, calmStyle}}, policy);
    QList<NimboRestScene> scenes = NimboRestScene::load(defaults());
    // No connected display has this identifier, so the row can only show it from what the mode
    // stored, its name included.
    scenes.first().displays.append({"GONE", "Old Monitor", darkStyle});
    // Must come before Quiet is saved. `scenes` holds only Focus, and save replaces the whole
    // stored list, so writing it later would drop Quiet.
    NimboRestScene::save(scenes, defaults());
    const NimboRestScene quiet = saveScene("Quiet", {{first, std::nullopt}});
    saveScript(focus, "true", 0);
    saveScript(quiet, "   \n", 0); // only blanks: no script line
    open();

    // Daily is current and carries the badge.
    EXPECT_TRUE(in<QLabel>(in<QWidget>(page(), "builtInMode.daily"), "activeModeBadge"));
    EXPECT_FALSE(in<QLabel>(in<QWidget>(page(), "builtInMode.meeting"), "activeModeBadge"));

    QWidget *focusRow = row(focus);
    ASSERT_TRUE(focusRow);
    EXPECT_EQ(in<QLabel>(focusRow, "modeBehaviour")->text(), L("保持 Mac 唤醒") + " · " + L("暂停系统计划"));
    EXPECT_TRUE(in<QLabel>(focusRow, "modeScript"));
    const QStringList lines = labels(focusRow);
    // Connected displays first (one the mode leaves alone shows so), then the disconnected one.
    EXPECT_TRUE(lines.contains("Calm"));
    // `second` is connected but Focus has no entry for it, so its line comes from the connected
    // displays and not from the mode.
    EXPECT_TRUE(lines.contains(L("继续显示")));
    EXPECT_TRUE(lines.contains(L("%@（未连接）", "Old Monitor")));
    EXPECT_TRUE(lines.contains("Dark"));
    EXPECT_TRUE(in<QPushButton>(focusRow, "modePreview")->isEnabled());

    QWidget *quietRow = row(quiet);
    EXPECT_EQ(in<QLabel>(quietRow, "modeBehaviour")->text(), L("提醒、定时休息和系统计划按设置运行"));
    EXPECT_FALSE(in<QLabel>(quietRow, "modeScript"));
    // It covers nothing: nothing to preview.
    QPushButton *preview = in<QPushButton>(quietRow, "modePreview");
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_EQ(preview->toolTip(), L("此模式没有休息画面。"));

    // Moving: up is off for the first mode, down for the last.
    // "More" leaves room for its menu arrow beside the text.
    QPushButton *more = in<QPushButton>(focusRow, "modeMore");
    EXPECT_GE(more->sizeHint().width(), more->fontMetrics().horizontalAdvance(more->text())
                                            + more->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, more));
    // The menu entries are taken by position: 0 moves the mode up, 1 moves it down. With two
    // modes, Focus at the top may only go down and Quiet at the bottom only up.
    const QList<QAction *> firstMenu = more->menu()->actions();
    EXPECT_FALSE(firstMenu.at(0)->isEnabled());
    EXPECT_TRUE(firstMenu.at(1)->isEnabled());
    const QList<QAction *> lastMenu = in<QPushButton>(quietRow, "modeMore")->menu()->actions();
    EXPECT_TRUE(lastMenu.at(0)->isEnabled());
    EXPECT_FALSE(lastMenu.at(1)->isEnabled());

    // The active custom mode takes the badge from the built-in rows.
    ASSERT_TRUE(controller->startRestSceneIfAvailable(quiet).isSuccess());
    // The active mode is part of what the page shows, so the page is brought up to date and then
    // looked up again. `quietRow` from above may belong to the page that was replaced.
    controller->syncModeSettings();
    EXPECT_FALSE(in<QLabel>(in<QWidget>(page(), "builtInMode.daily"), "activeModeBadge"));
    EXPECT_TRUE(in<QLabel>(row(quiet), "activeModeBadge"));
}

TEST_F(ModeSettings, PageIsRebuiltOnlyWhenItsStateChanges)
{
    saveScene("Focus", {{first, calmStyle}});
    open();
    // Kept for its address only. It is compared below and never dereferenced, since the old page
    // may be gone by then.
    QWidget *before = page();
    controller->syncModeSettings();
    controller->refreshMenu();
    // Neither way of updating may build a new page while the state is the same.
    EXPECT_EQ(page(), before);
    saveScene("Other", {{second, calmStyle}});
    controller->refreshMenu();
    // Refreshing the menu is enough to reach the page once a mode was added; no separate sync is
    // called here.
    EXPECT_NE(page(), before);
}

// A new interface language builds a new settings window: its Modes page is
// filled at once, also when nothing about the modes changed, and stays filled
// when the window is closed and opened again.
TEST_F(ModeSettings, PageIsFilledAgainAfterALanguageChange)
{
    // A default-constructed QLocale is the current default. It is process-wide, so it is kept here
    // and put back at the end for the tests that follow.
    const QLocale locale;
    const auto rebuilt = [] {
        for (int i = 0; i < 3; ++i) {
            // Deferred deletions are sent explicitly because processEvents alone does not have to
            // deliver them outside a running event loop. Several rounds let work posted in one
            // round run in the next.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    };
    saveScene("Focus", {{first, calmStyle}});
    open();
    ASSERT_TRUE(in<QWidget>(page(), "builtInMode.daily"));
    controller->settings().onLanguageChange(AppLanguage::German);
    rebuilt();
    // Shows that the language change was really taken. Without it the checks below could pass on
    // the old window.
    ASSERT_EQ(controller->defaults.stringValue(QStringLiteral("appLanguage")), QStringLiteral("de"));
    open();
    EXPECT_TRUE(in<QWidget>(page(), "builtInMode.daily"));
    EXPECT_TRUE(row(NimboRestScene::load(defaults()).first()));
    controller->settings().window()->close();
    open();
    EXPECT_TRUE(in<QWidget>(page(), "builtInMode.daily"));
    // Returning to the system language is a language change as well, so its posted work is run
    // before the default locale is restored.
    controller->settings().onLanguageChange(AppLanguage::System);
    rebuilt();
    QLocale::setDefault(locale);
}

TEST_F(ModeSettings, NoModesAndNoDisplays)
{
    open();
    EXPECT_TRUE(labels(page()).contains(L("还没有自定义模式")));
    EXPECT_TRUE(in<QPushButton>(page(), "modeCreate")->isEnabled());
    displays().removeDisplay(first);
    displays().removeDisplay(second);
    controller->syncModeSettings();
    // The number of modes is zero before and after, so only the loss of the last display can have
    // turned this off. The state and the button are both checked, as the button is filled from the
    // state.
    EXPECT_FALSE(controller->modeSettingsState->canCreate);
    EXPECT_FALSE(in<QPushButton>(page(), "modeCreate")->isEnabled());
}

TEST_F(ModeSettings, CreatingStartsFromTheScopeAndStoresOnlyWhatDiffers)
{
    // Only `second` gets a style, and it is the second display of the request, so the style is
    // expected at index 1 below.
    controller->displayStyles().assign(darkStyle, identifier(second));
    answerEditor([](const NimboRestSceneEditorRequest &request) {
        // The policy is left at its default, all switches off, although the request proposes
        // keeping the Mac awake. What is stored has to follow the answer and not the proposal.
        NimboRestSceneEditorResult result;
        result.name = "Evening";
        for (const auto &display : request.displays)
            result.displays.append({display.id, display.name, display.styleID});
        result.icon = NimboRestScene::Icon::generic;
        return std::optional(result);
    });
    controller->createRestScene();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, L("创建模式"));
    // A new mode is offered with the Mac kept awake and its script off.
    EXPECT_TRUE(asked->policy.keepsMacAwake);
    EXPECT_FALSE(asked->script.enabled);
    ASSERT_EQ(asked->displays.size(), 2);
    // Displays in the cover scope start with their style.
    EXPECT_EQ(asked->displays.at(1).styleID, std::optional(darkStyle));

    const QList<NimboRestScene> saved = NimboRestScene::load(defaults());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().name, "Evening");
    // All switches off and the generic icon are stored as absent.
    EXPECT_FALSE(saved.first().savedPolicy);
    EXPECT_FALSE(saved.first().savedIcon);
    // Its shortcut identifier is known at once.
    EXPECT_TRUE(controller->modeShortcutIDs().contains("mode." + NimboRestScene::uuidString(saved.first().id)));
}

TEST_F(ModeSettings, EditingKeepsDisconnectedDisplaysAndTheUnchangedScriptsResult)
{
    const NimboRestScene focus = saveScene("Focus", {{first, calmStyle}, {second, darkStyle}});
    saveScript(focus, "true", 0);
    // The result is put in by hand, so no script has to run for this test.
    controller->lastModeScriptRun.insert(focus.id, {NimboModeScript::Result::Kind::completed});
    // Removed after the mode was saved: the editor must still offer this display, marked as
    // disconnected, or an edit made meanwhile would lose its style.
    displays().removeDisplay(second);
    answerEditor([](const NimboRestSceneEditorRequest &request) {
        NimboRestSceneEditorResult result;
        result.name = "Focus 2";
        for (const auto &display : request.displays)
            result.displays.append({display.id, display.name, display.styleID});
        result.policy = request.policy;
        result.icon = NimboRestScene::Icon::reading;
        result.script = request.script;
        return std::optional(result);
    });
    controller->editModeFromSettings(focus.id);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, L("编辑模式"));
    ASSERT_EQ(asked->displays.size(), 2);
    EXPECT_FALSE(asked->displays.at(1).isConnected);
    EXPECT_TRUE(asked->lastScriptRun);
    NimboRestScene saved = NimboRestScene::load(defaults()).first();
    EXPECT_EQ(saved.name, "Focus 2");
    // Compares the whole list with its order, identifiers, names and styles. The answer only
    // echoes the request, so the request must have carried the stored name of the disconnected
    // display.
    EXPECT_EQ(saved.displays, focus.displays);
    EXPECT_EQ(saved.icon(), NimboRestScene::Icon::reading);
    // Name and icon changed but the script came back as it was, so its last result still holds.
    EXPECT_TRUE(controller->lastModeScriptRun.contains(focus.id));

    // A changed script forgets the last result.
    answerEditor([](const NimboRestSceneEditorRequest &request) {
        NimboRestSceneEditorResult result;
        result.name = request.name;
        result.script = request.script;
        // Only the source differs, "true" becoming "false"; the other script fields are echoed.
        // That alone must make the old result invalid.
        result.script.source = "false";
        return std::optional(result);
    });
    controller->editModeFromSettings(focus.id);
    EXPECT_EQ(NimboModeScript::load(focus.id, defaults()).source, "false");
    EXPECT_FALSE(controller->lastModeScriptRun.contains(focus.id));

    // Cancelled, or the mode gone meanwhile: nothing is saved.
    answerEditor([this, focus](const NimboRestSceneEditorRequest &) {
        // Empties the store while the editor is still open. When the answer arrives its identifier
        // names no mode, and "Late" must not bring the mode back.
        NimboRestScene::save({}, defaults());
        NimboRestSceneEditorResult result;
        result.name = "Late";
        return std::optional(result);
    });
    controller->editModeFromSettings(focus.id);
    EXPECT_TRUE(NimboRestScene::load(defaults()).isEmpty());
}

TEST_F(ModeSettings, MovingSwapsNeighboursAndStopsAtTheEnds)
{
    const NimboRestScene a = saveScene("A", {{first, calmStyle}});
    const NimboRestScene b = saveScene("B", {{first, calmStyle}});
    // Reads the order from storage, so a move counts only once it is saved.
    auto order = [this] {
        QStringList names;
        for (const NimboRestScene &scene : NimboRestScene::load(defaults()))
            names << scene.name;
        return names;
    };
    // A is at index 0, so a step of -1 has nowhere to go: the order stays A, B and does not wrap
    // round.
    controller->moveRestScene(a.id, -1);
    EXPECT_EQ(order(), QStringList({"A", "B"}));
    controller->moveRestScene(a.id, 1);
    EXPECT_EQ(order(), QStringList({"B", "A"}));
    // The move before took A from index 0 to 1, the end of the list. Another step down changes
    // nothing.
    controller->moveRestScene(a.id, 1);
    EXPECT_EQ(order(), QStringList({"B", "A"}));
    (void)b;
}

TEST_F(ModeSettings, DeletingAsksFirstThenRemovesTheModeAndWhatRefersToIt)
{
    NimboRestScene::Policy quiet;
    // Gives the active mode an effect that can be observed, so the test can see that deleting the
    // mode also ends what it did.
    quiet.pausesReminders = true;
    const NimboRestScene scene = saveScene("Quiet", {{first, std::nullopt}}, quiet);
    saveScript(scene, "true", 5);
    const QString shortcut = "mode." + NimboRestScene::uuidString(scene.id);
    controller->saveShortcut(shortcut, {46, 0x0100});
    ASSERT_TRUE(controller->setIdleModePreferences({true, 5, scene.id}));
    ASSERT_TRUE(controller->startRestSceneIfAvailable(scene).isSuccess());
    std::optional<QUuid> removed;
    controller->restSceneRemoved = [&](const QUuid &id) { removed = id; };

    // Hidden settings window: nothing is asked, nothing removed.
    controller->deleteRestScene(scene.id);
    EXPECT_EQ(NimboRestScene::load(defaults()).size(), 1);

    open();
    // The question is asked only in a visible window, so the window is shown before the second
    // attempt.
    controller->settings().window()->show();
    controller->deleteRestScene(scene.id);
    auto *sheet = controller->settings().window()->findChild<SettingsActionConfirmation *>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->hasDetail());
    // Asking removes nothing yet; only confirm() below does.
    EXPECT_EQ(NimboRestScene::load(defaults()).size(), 1);
    sheet->confirm();

    EXPECT_TRUE(NimboRestScene::load(defaults()).isEmpty());
    // A mode without a stored script loads as a default one, which is switched off.
    EXPECT_FALSE(NimboModeScript::load(scene.id, defaults()).enabled);
    EXPECT_FALSE(controller->activeRestScene);
    EXPECT_FALSE(controller->pausesReminderPresentation());
    EXPECT_FALSE(controller->configuredShortcut(shortcut));
    EXPECT_FALSE(controller->modeShortcutIDs().contains(shortcut));
    EXPECT_EQ(removed, std::optional(scene.id));
    // No sync is called after confirming, so the deletion itself must have updated the page.
    EXPECT_FALSE(row(scene));
    controller->settings().window()->hide();
}

// The deletion warns when a mode rule or idle mode names the mode, whichever
// it is, and only then.
TEST_F(ModeSettings, DeletingWarnsOfWhatStillNamesTheMode)
{
    controller->startModeRules();
    open();
    controller->settings().window()->show();
    // `refer` runs after the mode is saved because it needs the mode's identifier; `warns` says
    // whether the question must then carry a detail text.
    struct Case
    {
        const char *name;
        std::function<void(const NimboRestScene &)> refer;
        bool warns;
    };
    const QList<Case> cases{
        {"nothing", [](const NimboRestScene &) {}, false},
        {"idle mode",
         [this](const NimboRestScene &scene) { ASSERT_TRUE(controller->setIdleModePreferences({true, 5, scene.id})); },
         true},
        {"mode rule",
         [this](const NimboRestScene &scene) {
             NimboModeRule rule;
             rule.id = QUuid::createUuid();
             // A rule names a mode by its identifier as text, without the "mode." prefix that
             // shortcut identifiers have.
             rule.target = NimboRestScene::uuidString(scene.id);
             rule.weekdays = {2};
             rule.minute = 600;
             ASSERT_TRUE(controller->workplaceStore().save(rule));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass makes a mode with an identifier of its own and ends by deleting it, so a
        // reference made in an earlier pass cannot cause the warning here.
        const NimboRestScene scene = saveScene(QString::fromLatin1(c.name), {{first, calmStyle}});
        c.refer(scene);
        controller->deleteRestScene(scene.id);
        auto *sheet = controller->settings().window()->findChild<SettingsActionConfirmation *>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->hasDetail(), c.warns);
        sheet->confirm();
        // Lets the confirmed sheet really go. Otherwise findChild in the next pass could return
        // the old sheet and check the wrong detail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(controller->settings().window()->findChild<SettingsActionConfirmation *>());
    }
    controller->settings().window()->hide();
}

// With the window open, a rest from the tray comes and goes without the menu
// being opened: the buttons that need a clear desktop follow by themselves.
TEST_F(ModeSettings, TheOpenWindowFollowsARestWithoutAMenuRefresh)
{
    open();
    controller->settings().window()->show();
    // Creating a mode is open during a rest; it only waits for a restore to end.
    auto buttons = [this](bool enabled) {
        // Collects the texts of buttons that are missing or in the wrong state. An empty list
        // means success, and a failure names the buttons concerned.
        QStringList wrong;
        const QStringList texts = enabled ? QStringList{L("创建模式…"), L("创建模式切换规则…"), L("保存为场景…")}
                                          : QStringList{L("创建模式切换规则…"), L("保存为场景…")};
        for (const QString &text : texts) {
            QPushButton *found = nullptr;
            // Pages not on show are kept outside the window.
            for (QWidget *widget : QApplication::allWidgets())
                if (auto *button = qobject_cast<QPushButton *>(widget); button && button->text() == text)
                    found = button;
            // A button that cannot be found is wrong in either state, so a changed label cannot
            // pass as a disabled button.
            if (!found || found->isEnabled() != enabled)
                wrong << text + (found ? QString() : QStringLiteral(" (missing)"));
        }
        return wrong;
    };
    auto settle = [this] {
        // Moves the test clock on so that timed updates fall due, then runs the posted events. No
        // menu refresh or page sync is called, which is the point of this test.
        clock().advance(1.0);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // The starting state is asserted, so a later difference can only come from the rest.
    ASSERT_EQ(buttons(true), QStringList());
    ASSERT_FALSE(controller->settings().healthReminderPreviewUnavailableReason);

    // The same call starts and ends a rest. `covers` is checked after each one to be sure which of
    // the two happened.
    controller->toggleCover();
    settle();
    ASSERT_FALSE(controller->covers.isEmpty());
    EXPECT_EQ(buttons(false), QStringList()) << "the rest came";
    EXPECT_TRUE(controller->settings().healthReminderPreviewUnavailableReason);

    controller->toggleCover();
    settle();
    ASSERT_TRUE(controller->covers.isEmpty());
    EXPECT_EQ(buttons(true), QStringList()) << "the rest went";
    EXPECT_FALSE(controller->settings().healthReminderPreviewUnavailableReason);
}

// A mode's Preview button says why it cannot preview in the words the rest
// of the settings use: a rest or preview has to end first.
TEST_F(ModeSettings, PreviewTooltipDuringARestSaysToEndIt)
{
    // Focus covers a display, so its preview is available at first and the rest is the only thing
    // that can block it.
    const NimboRestScene focus = saveScene("Focus", {{first, calmStyle}});
    open();
    ASSERT_TRUE(in<QPushButton>(row(focus), "modePreview")->isEnabled());

    controller->toggleCover();
    ASSERT_FALSE(controller->covers.isEmpty());
    controller->syncModeSettings();
    // Looked up again after the sync, because the changed state may have replaced the row.
    QPushButton *preview = in<QPushButton>(row(focus), "modePreview");
    EXPECT_FALSE(preview->isEnabled());
    // Differs from the tooltip of a mode that covers nothing: this mode has something to preview,
    // just not now.
    EXPECT_EQ(preview->toolTip(), L("请先结束休息或预览"));
    controller->toggleCover();
}

// Where the session reports no idle time the mode rules page says what
// follows from it; where it does, nothing is said.
TEST_F(ModeSettings, TheRulesPageSaysWhenIdleTimeIsUnknown)
{
    auto &input = static_cast<FakeInputMonitor &>(platform.input());
    // The known case runs first, so the second pass also shows that the notice appears on a page
    // that had it hidden.
    for (const bool known : {true, false}) {
        input.setIdleSeconds(known ? std::optional<double>(3.0) : std::nullopt);
        open();
        controller->syncModeRulesSettings();
        QLabel *notice = nullptr;
        // Searches all widgets and not the window's children, because this page may not be the one
        // on show.
        for (QWidget *widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String("idleTimeUnavailable"))
                notice = qobject_cast<QLabel *>(widget);
        ASSERT_TRUE(notice);
        // The notice exists in both cases and only its own hidden flag changes. isVisible() would
        // not do here, as it is also false whenever a parent is not shown.
        EXPECT_EQ(notice->isHidden(), known);
    }
}
