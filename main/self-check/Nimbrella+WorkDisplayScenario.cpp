// Scenario: work-display mode keeps one display uncovered while a rest
// covers the others; with one display it has nothing to keep. The status
// menu, the tools and a change of the stored work display are checked.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>

// Each failed expectation returns false at once, so later steps can rely on the state the earlier
// ones left. The count of connected displays picks the branch: one run takes either the
// single-display steps or the multi-display steps.
bool Nimbrella::testWorkDisplayRest()
{
    // 1-3.
    clearNimbos(std::nullopt);
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
    if (connected.isEmpty())
        return false;
    const NimboDisplay d = connected.first();
    // Keeping the only display leaves nothing to cover, and an identifier that matches no
    // connected display also gives an empty list instead of every display.
    if (!NimboWorkDisplay::targets({d}, d.identifier).isEmpty()
        || !NimboWorkDisplay::targets(connected, QStringLiteral("disconnected")).isEmpty())
        return false;
    // 4.
    const QString keepKey = QStringLiteral("keepWorkDisplay"), workKey = QStringLiteral("workDisplayIdentifier");
    const NimboSavedSettings saved(defaults, {keepKey, workKey});
    // Taken before the mode is switched on, so both branches can check at their end that
    // work-display mode left the ordinary selection alone.
    const std::optional<QSet<QString>> savedSelection = selectedDisplays();
    const bool wasRunning = automationRunning;
    // Declared after `saved` and therefore run before it is destroyed, on every return below.
    const auto restore = qScopeGuard([&] {
        saved.restore();
        clearNimbos(std::nullopt);
        automationRunning = wasRunning;
    });
    automationRunning = true;
    // Start without a stored work display, the state in which the multi-display branch expects a
    // chooser.
    defaults.remove(workKey);
    setWorkDisplayMode(true, std::nullopt);
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    // Refreshes before each read, so a check sees the item for the current state. The result is
    // null without a status menu.
    auto toggle = [this]() -> QAction * {
        refreshMenu();
        return statusMenu() ? statusMenu()->items().toggleItem.data() : nullptr;
    };
    auto coveredSet = [this] { return QSet<quint32>(covers.keyBegin(), covers.keyEnd()); };
    auto restMode = [&] { return tools.performAutomation(QStringLiteral("set_rest_mode"), {{QStringLiteral("enabled"), true}}); };

    if (connected.size() == 1) {
        const QSet<quint32> onlyD{d.displayID};
        // 1.1.
        QAction *item = toggle();
        if (!item || !item->isEnabled() || item->text() != L("开始休息 · 1 台显示器") || item->menu()
            || statusMenu()->toggleAction() != NimboStatusMenu::ToggleAction::toggleCover)
            return false;
        // 1.2, 1.3.
        defaults.setValue(workKey, QStringLiteral("disconnected"));
        // A scheduled rest covers nothing while the stored work display is missing, yet
        // `targetDisplays()` still names the one display, which the manual start below covers.
        startScheduledRest(NimboRestScheduleTarget::selected());
        const QList<NimboDisplay> targets = targetDisplays();
        if (!covers.isEmpty() || targets.size() != 1 || targets.first().displayID != d.displayID)
            return false;
        // 1.4.
        toggleCover();
        item = toggle();
        if (mode != NimboMode::covered || coveredSet() != onlyD || !item || item->text() != L("恢复当前范围"))
            return false;
        // 1.5, 1.6.
        clearNimbos(std::nullopt);
        if (!restMode().isSuccess() || coveredSet() != onlyD)
            return false;
        clearNimbos(std::nullopt);
        preview(false, std::nullopt);
        if (mode != NimboMode::preview || coveredSet() != onlyD)
            return false;
        // 1.7, 1.8.
        if (!defaults.boolValue(keepKey) || defaults.stringValue(workKey) != QLatin1String("disconnected"))
            return false;
        // The stale identifier had to stay stored through all these covers, and the ordinary
        // selection must be unchanged too.
        return selectedDisplays() == savedSelection;
    }

    // `others` is what a rest must cover with `d` kept free, `identifiers` what the chooser must
    // offer. With display IDs 1, 2 and 3 and `d` as 1, `others` is {2, 3} while the chooser lists
    // all three.
    QSet<quint32> others;
    QSet<QString> identifiers;
    for (const NimboDisplay &display : connected) {
        identifiers << display.identifier;
        if (display.displayID != d.displayID)
            others << display.displayID;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.1, 2.2.
    QAction *item = toggle();
    QMenu *chooser = item ? item->menu() : nullptr;
    if (!chooser || !item->isEnabled() || item->text() != L("选择工作屏后休息…")
        || statusMenu()->toggleAction() != NimboStatusMenu::ToggleAction::none)
        return false;
    QSet<QString> offered;
    QAction *chooseD = nullptr;
    for (QAction *choice : chooser->actions()) {
        // Entries without string data are not display choices. The type is tested first because
        // `toString()` would also convert other types, such as a number.
        if (choice->data().typeId() != QMetaType::QString)
            continue;
        offered << choice->data().toString();
        if (!chooseD && choice->data().toString() == d.identifier)
            chooseD = choice;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.3-2.5.
    if (offered != identifiers || !chooseD)
        return false;
    // One click has to do two things: store the work display, checked next, and start the rest,
    // checked through the covers in 2.6.
    chooseD->trigger();
    if (defaults.stringValue(workKey) != d.identifier)
        return false;
    // 2.6.
    item = toggle();
    if (!item || item->menu() || item->text() != L("恢复当前范围") || mode != NimboMode::covered || coveredSet() != others
        || isNimboVisible(d))
        return false;
    // 2.7.
    clearNimbos(std::nullopt);
    // The tools must reach the same covers as the menu click did, starting again from none.
    if (!tools.performAutomation(QStringLiteral("set_work_display"),
                                 {{QStringLiteral("enabled"), true}, {QStringLiteral("display_id"), d.identifier}})
             .isSuccess()
        || !restMode().isSuccess() || mode != NimboMode::covered || coveredSet() != others || isNimboVisible(d))
        return false;
    // 2.8.
    defaults.setValue(workKey, QStringLiteral("disconnected"));
    // Changing the stored work display during a rest must not move the covers: the display left
    // free at the start stays free after the windows are updated.
    updateWindows(false, false);
    if (coveredSet() != others || isNimboVisible(d))
        return false;
    // 2.9.
    clearNimbos(std::nullopt);
    // With the covers gone the missing work display counts again: there are no targets, and the
    // menu goes back to asking for one.
    item = toggle();
    if (!targetDisplays().isEmpty() || !item || item->text() != L("选择工作屏后休息…") || !item->menu())
        return false;
    // 2.10, 2.11.
    if (restMode().code() != QLatin1String("work_display_unavailable"))
        return false;
    if (!tools.performAutomation(QStringLiteral("set_work_display"), {{QStringLiteral("enabled"), false}}).isSuccess()
        || defaults.boolValue(keepKey))
        return false;
    // 2.12, 2.13.
    if (selectedDisplays() != savedSelection)
        return false;
    // With the mode off, the targets must again be those of the ordinary selection.
    return NimboDisplay::identifiers(targetDisplays())
        == NimboDisplay::identifiers(NimboDisplay::targets(connected, savedSelection));
}
