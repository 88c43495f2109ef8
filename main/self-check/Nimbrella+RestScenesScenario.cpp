// Scenario: custom modes through the live controller. Behaviour-only modes
// and mode-rule automation first; then previews through a rule and directly,
// the custom-mode submenu and its listing tool, entering a mode from the
// menu and, with two displays, the protected switch, screen lock, black
// screen during a mode, switching through automation, single displays, a
// mode that keeps the computer awake, and the policies leaving a mode lifts.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/cards/NimboCoverAgendaCards.h"
#include "main/covers/CoverWindow.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/rest/NimboRestSceneEditor.h"
#include "main/rest/NimboRestSceneMenuSummary.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QWidgetAction>

#include <cstdio>
#include <utility>

namespace {

// Gives each mode a new id, so two fixtures never match even under one name. An absent policy or
// icon is not set at all, which leaves the mode as it is when nothing was chosen for it.
NimboRestScene restScenesFixture(const QString &name, const QList<NimboRestScene::Display> &displays,
                                 std::optional<NimboRestScene::Policy> policy, std::optional<NimboRestScene::Icon> icon)
{
    NimboRestScene scene;
    scene.id = QUuid::createUuid();
    scene.name = name;
    scene.displays = displays;
    if (policy)
        scene.setPolicy(*policy);
    if (icon)
        scene.setIcon(*icon);
    return scene;
}

// The order of the flags matters to callers, which pass bare booleans: reminders, rest schedule,
// system plans, awake. The third is turned into one of the two plan states.
NimboRestScene::Policy restScenesPolicy(bool pausesReminders, bool pausesRestSchedule, bool plansPaused, bool keepsAwake)
{
    NimboRestScene::Policy policy;
    policy.pausesReminders = pausesReminders;
    policy.pausesRestSchedule = pausesRestSchedule;
    policy.systemPlans = plansPaused ? NimboRestScene::Policy::SystemPlans::paused : NimboRestScene::Policy::SystemPlans::normal;
    policy.keepsMacAwake = keepsAwake;
    return policy;
}

// Also reports steps left out with one display, where the scenario still passes, so a printed line
// does not by itself mean a failure. The flush gets it out at once when output is buffered.
void restScenesSay(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

// Sets up the fixtures and small helpers, runs the numbered steps inside one lambda and puts the
// stored modes back after it. The steps build on each other: the mode entered in 14 is the one
// that 15 to 20 protect and switch away from, and 21 to 23 go on with the second mode.
bool Nimbrella::testRestScenes()
{
    using Plans = NimboRestScene::Policy::SystemPlans;
    // 1.
    clearNimbos(std::nullopt);
    // The fixtures need the id of an existing style, and later steps read the status menu's items
    // and the status item's tooltip, so both are prepared first.
    displayStyles().ensureDefaultStyle(true);
    installStatusMenu();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    const QList<NimboDisplay> displays = orderedDisplays();
    if (displays.isEmpty() || displayStyles().styles().isEmpty())
        return false;
    const NimboDisplay d1 = displays.first();
    const QUuid s1 = displayStyles().styles().first().id;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.
    QList<NimboRestScene::Display> firstDisplays{{d1.identifier, d1.info.name, s1},
                                                 {QStringLiteral("qa-offline"), QStringLiteral("QA offline"), QUuid::createUuid()}};
    for (qsizetype i = 1; i < displays.size(); ++i)
        firstDisplays.append({displays[i].identifier, displays[i].info.name, std::nullopt});
    const NimboRestScene first = restScenesFixture(QStringLiteral("QA first"), firstDisplays, std::nullopt, std::nullopt);
    // Read before the first save below, which replaces the stored list.
    const QList<NimboRestScene> savedScenes = NimboRestScene::load(defaults);
    const bool wasRunning = automationRunning;
    // Kept for comparison. A mode brings its own styles, and entering or switching modes must
    // leave the library's assignments as they were.
    const auto savedAssignments = displayStyles().assignments();
    automationRunning = true;

    auto tool = [this](const QString &name, const QJsonObject &arguments) {
        return NimboPreviewStop::tool(*this, name, arguments);
    };
    auto historyIDs = [this] {
        QList<QUuid> ids;
        for (const auto &record : workplaceStore().history())
            ids << record.id;
        return ids;
    };
    // Compares the whole list of keys, so an extra cover fails too. Callers pass a single number,
    // for which the order of the keys plays no part.
    auto coverKeysAre = [this](const QList<quint32> &keys) { return covers.keys() == keys; };
    auto presents = [this](const NimboDisplay &display, const QUuid &style) {
        const std::optional<NimboDisplayStyle> shown = assignedPresentation(display.identifier);
        return shown && shown->id == style;
    };
    // A cover without cards, or with cards that show no frame, counts as having none. With no
    // covers at all this is true as well, so callers check separately that a preview is running.
    auto noAgendaCards = [this] {
        return std::all_of(covers.cbegin(), covers.cend(), [](const CoverWindow *cover) {
            const NimboCoverAgendaCards *cards = NimboCoverAgendaCards::existing(cover);
            return !cards || cards->visibleFrames().isEmpty();
        });
    };
    auto tooltip = [this] { return statusItem() ? statusItem()->toolTip() : QString(); };
    // Gives null while there is no status menu or no submenu; the callers test for that. It
    // captures nothing and takes the controller as an argument, so the other lambdas can hold it
    // as a plain function pointer.
    QMenu *(*submenuOf)(Nimbrella &) = [](Nimbrella &c) -> QMenu * {
        const QAction *owner = c.statusMenu() ? c.statusMenu()->items().restScenesItem.data() : nullptr;
        return owner ? owner->menu() : nullptr;
    };
    // Finds a mode's item by the id stored in it, not by its text, and looks it up anew on each
    // call, so steps that rebuild the menu do not rely on an earlier pointer.
    auto itemOf = [this, submenuOf](const NimboRestScene &scene) -> QAction * {
        QMenu *menu = submenuOf(*this);
        if (!menu)
            return nullptr;
        for (QAction *item : menu->actions())
            if (item->data() == QVariant(scene.id))
                return item;
        return nullptr;
    };

    if (NimboPreviewStop::requested(*this))
        return false;
    // The three commands under the modes, triggered: the new-mode editor is
    // answered here (nothing saved); the settings pages open in the settings
    // window, kept off screen and hidden again where it was not open (also
    // for a return to it that a preview left waiting).
    auto modeCommandsDoWhatTheySay = [this, submenuOf]() -> bool {
        QMenu *menu = submenuOf(*this);
        const QList<QAction *> items = menu ? menu->actions() : QList<QAction *>();
        if (items.size() < 3)
            return false;
        // Counted from the end, because the number of mode items above the commands varies.
        QAction *create = items[items.size() - 3], *manage = items[items.size() - 2], *rules = items.last();
        NimbrellaSettings &window = settings();
        QWidget *frame = window.window();
        const bool wasShown = frame->isVisible(), wasOpened = settingsOpened;
        const bool wasOffScreen = frame->testAttribute(Qt::WA_DontShowOnScreen);
        // The attribute has to be set before the window is first shown; a window that is already
        // open is left alone.
        if (!wasShown)
            frame->setAttribute(Qt::WA_DontShowOnScreen);
        // Hides the window before giving the attribute back, so it never appears on screen in
        // between. If it was open at the start, nothing is undone.
        const auto putBack = qScopeGuard([&] {
            if (wasShown)
                return;
            frame->hide();
            frame->setAttribute(Qt::WA_DontShowOnScreen, wasOffScreen);
            settingsOpened = wasOpened;
        });

        std::optional<NimboRestSceneEditorRequest> asked;
        // Stands in for the editor: it records the request and returns no result, so no mode is
        // made. The lambda refers to the local `asked`, so the real prompt must be back in place
        // before this function returns, also when a check fails.
        auto savedPrompt = std::exchange(promptRestSceneEditor, [&asked](const NimboRestSceneEditorRequest &request) {
            asked = request;
            return std::optional<NimboRestSceneEditorResult>();
        });
        create->trigger();
        // The editor opens from the event loop, after the menu's click.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        promptRestSceneEditor = std::move(savedPrompt);
        if (!asked || asked->title != L("创建模式") || !asked->name.isEmpty())
            return false;

        // Set to another section first, so that finding the mode rules afterwards proves the
        // command switched to them.
        window.scheduleSection = NimbrellaSettings::ScheduleSection::rest;
        rules->trigger();
        // Evaluated before the manage command is triggered, since that command turns the same
        // window to another page.
        const bool rulesShown = window.visiblePage() == window.scheduleContainer()
            && window.scheduleSection == NimbrellaSettings::ScheduleSection::modeRules && window.modeRulesScroll()
            && window.modeRulesScroll()->parentWidget() == window.scheduleContent;
        manage->trigger();
        return rulesShown && window.visiblePage() == window.modesPage;
    };

    // The steps sit in a lambda so that a return ends just the steps, and their result reaches the
    // end of the scenario in `passed`.
    auto run = [&]() -> bool {
        // 4.
        if (!testBehaviorOnlyMode(d1)) {
            restScenesSay("restScenes behavior-only mode failed");
            return false;
        }
        if (NimboPreviewStop::requested(*this))
            return false;
        // 5.
        NimboRestScene::save({first}, defaults);
        if (!testModeRuleAutomation(first)) {
            restScenesSay("restScenes mode rule automation failed");
            return false;
        }

        if (NimboPreviewStop::requested(*this))
            return false;
        // 6, 7. A preview through a mode rule records nothing.
        const QList<QUuid> history = historyIDs();
        NimboModeRule rule;
        rule.id = QUuid::createUuid();
        // The rule points to its mode by id and the mode is looked up in the saved list, which is
        // why `first` is saved before this step.
        rule.target = NimboRestScene::uuidString(first.id);
        rule.weekdays = {2};
        rule.minute = 720;
        rule.behavior = NimboModeRule::Behavior::automatic;
        // A preview returns a message when it cannot be shown, so an empty result is the good case
        // here and in the steps below.
        if (previewModeRule(rule))
            return false;
        // A preview shows the covers and nothing else: no mode becomes active, no rest begins and
        // no power assertion is taken. Started from a rule it must not lead back to the mode
        // settings either; the direct preview below must.
        if (mode != NimboMode::preview || activeRestScene || restDisplaySession || customModePowerAssertion
            || previewReturnsToModeSettings || !coverKeysAre({d1.displayID}) || !presents(d1, s1) || historyIDs() != history)
            return false;
        finishPreview();

        if (NimboPreviewStop::requested(*this))
            return false;
        // 8-11. Direct previews.
        if (!covers.isEmpty() || coverLook.scheduledRestPreview || !coverLook.scheduledStyleIDs.isEmpty())
            return false;
        // Has no displays, so there is nothing to show although its policy is not empty. The
        // preview is refused with a message, and the refusal must not leave the return to the
        // settings pending.
        const NimboRestScene withoutStyle = restScenesFixture(QStringLiteral("QA preview without a style"), {},
                                                              restScenesPolicy(false, false, false, true), NimboRestScene::Icon::generic);
        if (previewModeScene(withoutStyle, true) != L("此模式没有休息画面。") || previewReturnsToModeSettings)
            return false;
        if (previewModeScene(first, true))
            return false;
        if (!previewReturnsToModeSettings || mode != NimboMode::preview || activeRestScene || restDisplaySession
            || customModePowerAssertion || !coverKeysAre({d1.displayID}) || !presents(d1, s1) || historyIDs() != history)
            return false;
        // Closing without the return has to drop the pending flag along with the covers, or a
        // later preview would inherit it.
        closePreviewFromPanel(false);
        if (mode != NimboMode::clear || !covers.isEmpty() || coverLook.scheduledRestPreview
            || !coverLook.scheduledStyleIDs.isEmpty() || previewReturnsToModeSettings)
            return false;

        if (NimboPreviewStop::requested(*this))
            return false;
        // 12. A mode that pauses reminders previews without reminder or agenda samples.
        NimboRestScene pausing = first;
        pausing.setPolicy(restScenesPolicy(true, false, false, false));
        NimboRestScene::save({pausing}, defaults);
        if (previewModeRule(rule) || mode != NimboMode::preview || previewShowsAgendaAndReminderSamples
            || !reminderToasts.isEmpty() || !noAgendaCards())
            return false;
        finishPreview();
        if (previewModeScene(pausing, true) || previewShowsAgendaAndReminderSamples || !reminderToasts.isEmpty()
            || !noAgendaCards())
            return false;
        finishPreview();
        // The samples were off just for the pausing previews; the flag has to be back on, or later
        // previews would go without them.
        if (!previewShowsAgendaAndReminderSamples)
            return false;

        if (NimboPreviewStop::requested(*this))
            return false;
        // 13. The submenu and the listing tool.
        NimboRestScene::save({first}, defaults);
        refreshRestScenesMenu();
        const bool menuRight = [&] {
            QMenu *menu = submenuOf(*this);
            if (!menu)
                return false;
            const QList<QAction *> items = menu->actions();
            const auto create = std::find_if(items.cbegin(), items.cend(), [](const QAction *a) { return a->text() == L("创建模式…"); });
            if (create == items.cend() || (*create)->menu() || !(*create)->isEnabled())
                return false;
            const QAction *item = itemOf(first);
            if (!item || !item->isEnabled() || item->text() != first.name || item->icon().isNull() || item->toolTip().isEmpty())
                return false;
            // The displays without a style are listed as still showing, and they exist only when
            // more than one is connected: with two displays the text must be there, with one it
            // must not. The display that is not connected is named in both cases.
            if (item->toolTip().contains(L("继续显示")) != (displays.size() > 1)
                || !item->toolTip().contains(L("%@（未连接）", QStringLiteral("QA offline"))))
                return false;
            if (items.size() < 3)
                return false;
            const QAction *manage = items[items.size() - 2], *rules = items.last();
            return items[items.size() - 3]->text() == L("创建模式…") && manage->text() == L("管理模式") + QStringLiteral("…")
                && rules->text() == L("设置模式切换规则…") && !items[items.size() - 3]->icon().isNull() && !manage->icon().isNull()
                && !rules->icon().isNull() && rules->isEnabled() && tool(QStringLiteral("list_rest_scenes"), {}).isSuccess();
        }();
        if (!menuRight) {
            restScenesSay("restScenes fixture menu or list failed");
            return false;
        }
        if (!modeCommandsDoWhatTheySay()) {
            restScenesSay("restScenes mode menu commands failed");
            return false;
        }

        if (NimboPreviewStop::requested(*this))
            return false;
        // 14. Entering the mode from the menu.
        if (QAction *item = itemOf(first))
            selectRestScene(item->data().toUuid());
        if (!isRestSceneActive(first) || !covers.contains(d1.displayID) || !presents(d1, s1)
            || displayStyles().assignments() != savedAssignments) {
            restScenesSay("restScenes fixture first start or assignment failed");
            return false;
        }
        // The remaining steps move covers between two displays. With one they are left out, which
        // counts as passed.
        if (displays.size() < 2) {
            restScenesSay("restScenes steps with two displays skipped: one display connected");
            return true;
        }

        if (NimboPreviewStop::requested(*this))
            return false;
        // 15-20. A protected switch waits for restore verification.
        const NimboDisplay d2 = displays[1];
        // The reverse of `first`: d1 has no style here and d2 has one, so a switch must move the
        // cover from d1 to d2.
        const NimboRestScene second = restScenesFixture(QStringLiteral("QA second"), {{d1.identifier, d1.info.name, std::nullopt},
                                                                                     {d2.identifier, d2.info.name, s1}},
                                                        restScenesPolicy(false, false, false, false), NimboRestScene::Icon::generic);
        NimboRestScene::save({first, second}, defaults);
        // Turned on while `first` is active, which makes the running rest protected. Automation
        // cannot answer the verification, so the tool has to refuse and leave the cover on d1.
        defaults.setValue(QStringLiteral("verifyRestore"), true);
        const NimboAutomationResult refused =
            tool(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), NimboRestScene::uuidString(second.id)}});
        if (refused.isSuccess() || refused.code() != QLatin1String("protected_rest") || !covers.contains(d1.displayID)) {
            restScenesSay("restScenes fixture protected switch failed");
            return false;
        }
        refreshRestScenesMenu();
        // Unlike the tool, the menu keeps the other mode enabled, since a switch from there can
        // ask for verification.
        if (const QAction *item = itemOf(second); !item || !item->isEnabled())
            return false;
        bool asked = false;
        // The first call records that verification was asked for and never grants it, so nothing
        // may change. The second grants it at once and the switch goes through. The new mode's
        // rest must be protected in turn.
        activateRestScene(second, std::nullopt, [&asked](std::function<void(Nimbrella &)>) { asked = true; });
        if (!asked || !isRestSceneActive(first) || !covers.contains(d1.displayID))
            return false;
        activateRestScene(second, std::nullopt, [this](std::function<void(Nimbrella &)> granted) { granted(*this); });
        if (!isRestSceneActive(second) || covers.contains(d1.displayID) || !covers.contains(d2.displayID) || !hasProtectedRest())
            return false;

        if (NimboPreviewStop::requested(*this))
            return false;
        // 21-23. A screen lock ends a restore transition without finishing it;
        //        black screen during the mode keeps the covers it has.
        bool finished = false;
        // Kept as a pointer so that the later checks can tell the same cover from a replacement on
        // the same display.
        CoverWindow *d2Cover = covers.value(d2.displayID);
        // Puts a restore under way by hand, with a callback that would set `finished`. The lock
        // must drop it, bring the cover back to a reveal of 0 and keep that cover, all without
        // calling the callback.
        restoreButtonTransition = RestoreButtonTransition{QUuid::createUuid(), [&finished](Nimbrella &) { finished = true; }};
        d2Cover->beginTransition(RestoreButtonStyle::text, 0.5);
        restScreenLockChanged(true);
        if (restoreButtonTransition || covers.value(d2.displayID) != d2Cover || d2Cover->revealProgress != 0) {
            // Unlocks before failing too, so the locked state does not reach the clean-up.
            restScreenLockChanged(false);
            return false;
        }
        restScreenLockChanged(false);
        // Looked at after the unlock, because a transition merely put off by the lock could finish
        // then.
        if (finished || !isRestSceneActive(second))
            return false;
        // Black screen covers each connected display, two covers for two displays, but d2 must
        // keep the one it has, and the rest stays protected.
        setOperationMode(OperationMode::blackScreen, false, true);
        if (operationMode != OperationMode::blackScreen || covers.value(d2.displayID) != d2Cover
            || covers.size() != NimboDisplay::connected(m_platform.displays()).size() || !hasProtectedRest())
            return false;

        if (NimboPreviewStop::requested(*this))
            return false;
        // 24-27. Switching through automation.
        clearNimbos(OperationMode::daily);
        defaults.remove(QStringLiteral("verifyRestore"));
        if (!startRestSceneIfAvailable(first).isSuccess())
            return false;
        // The same call that was refused above must now succeed and leave a cover on d2 alone.
        const bool switched =
            tool(QStringLiteral("start_rest_scene"), {{QStringLiteral("scene_id"), NimboRestScene::uuidString(second.id)}}).isSuccess()
            && isRestSceneActive(second) && coverKeysAre({d2.displayID}) && displayStyles().assignments() == savedAssignments;
        if (!switched) {
            restScenesSay("restScenes fixture switch or assignment failed");
            return false;
        }
        if (NimboPreviewStop::requested(*this))
            return false;
        // 28, 29. Uncovering the mode's display by hand ends the mode.
        setDisplayNimbos({d1.identifier}, true);
        setDisplayNimbos({d2.identifier}, false);
        if (activeRestScene || !covers.contains(d1.displayID) || covers.contains(d2.displayID))
            return false;
        setDisplayNimbos({d1.identifier}, false);
        if (!covers.isEmpty())
            return false;

        if (NimboPreviewStop::requested(*this))
            return false;
        // 30-34. A behaviour-only mode that keeps the computer awake.
        const NimboRestScene focus = restScenesFixture(QStringLiteral("QA focus"), {{d1.identifier, d1.info.name, std::nullopt}},
                                                       restScenesPolicy(true, true, true, true), NimboRestScene::Icon::coffee);
        NimboRestScene::save({focus}, defaults);
        refreshRestScenesMenu();
        const bool summaryRight = [&] {
            QMenu *menu = submenuOf(*this);
            const QAction *item = itemOf(focus);
            if (!menu || !item || item->text() != focus.name)
                return false;
            // The summary view follows the mode's item; its note ends it.
            const QList<QAction *> items = menu->actions();
            // The summary is the entry directly after the mode's item. It must be disabled, so it
            // cannot be chosen like a mode, and its last line tells that the computer is kept
            // awake.
            const qsizetype next = items.indexOf(item) + 1;
            const auto *view = next < items.size() ? qobject_cast<QWidgetAction *>(items.at(next)) : nullptr;
            const auto *summary = view ? qobject_cast<NimboRestSceneMenuSummary *>(view->defaultWidget()) : nullptr;
            return summary && !view->isEnabled() && !summary->lines().isEmpty()
                && summary->lines().last().startsWith(L("保持 Mac 唤醒"));
        }();
        if (!summaryRight || !startRestSceneIfAvailable(focus).isSuccess())
            return false;
        // Each flag is read back through the controller's own query, so a flag that is stored but
        // not applied fails here. Operation mode must not turn to meeting, although reminders are
        // paused.
        if (!isRestSceneActive(focus) || operationMode == OperationMode::meeting || !covers.isEmpty() || !pausesReminderPresentation()
            || !pausesScheduledRest() || systemPlansMode() != Plans::paused || canShowSystemActionNotices() || !customModePowerAssertion)
            return false;
        if (!tooltip().contains(focus.name) || !tooltip().contains(L("正在保持 Mac 唤醒")))
            return false;
        // A failed call gives an undefined value, which is no object, so it fails the same check
        // as a missing mode.
        const NimboAutomationResult status = tool(QStringLiteral("get_status"), {});
        const QJsonValue custom = status.isSuccess() ? status.result().value(QStringLiteral("active_custom_mode")) : QJsonValue();
        if (!custom.isObject() || custom.toObject().value(QStringLiteral("icon")) != QJsonValue(QStringLiteral("coffee")))
            return false;
        // Choosing the daily mode has to end the custom one as well: each pause lifted, the power
        // assertion released and the note gone from the tooltip.
        if (!setAutomationOperationMode(OperationMode::daily).isSuccess() || activeRestScene || pausesReminderPresentation()
            || pausesScheduledRest() || systemPlansMode() != Plans::normal || customModePowerAssertion
            || tooltip().contains(L("正在保持 Mac 唤醒")))
            return false;

        if (NimboPreviewStop::requested(*this))
            return false;
        // 35, 36. Leaving a mode gives the system plans back.
        NimboRestScene holding = first;
        holding.setPolicy(restScenesPolicy(true, true, true, false));
        if (!startRestSceneIfAvailable(holding).isSuccess() || !isRestSceneActive(holding)
            || operationMode == OperationMode::blackScreen || systemPlansMode() != Plans::paused)
            return false;
        clearNimbos(std::nullopt);
        return systemPlansMode() == Plans::normal && !customModePowerAssertion;
    };
    const bool passed = run();
    if (NimboPreviewStop::requested(*this))
        return false;
    // Clean-up.
    defaults.remove(QStringLiteral("verifyRestore"));
    automationRunning = wasRunning;
    // Writes back the list read at the start, which also removes the fixtures from the stored
    // modes, and then ends whatever rest or mode the last step left.
    NimboRestScene::save(savedScenes, defaults);
    clearNimbos(std::nullopt);
    return passed;
}
