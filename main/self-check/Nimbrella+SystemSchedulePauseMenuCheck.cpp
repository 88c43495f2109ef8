// Check: who may pause and resume the system schedules during a preview, a
// rest and a protected rest; the status menu's pause item and the pause tool.
// The schedules are a throw-away store for the check's length, so the stored
// schedule file is never written.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/self-check/NimboScenarioTools.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/system-schedules/NimboSystemScheduleLoop.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>

bool Nimbrella::testSystemSchedulePauseMenu()
{
    // 1.
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
    if (connected.isEmpty())
        return false;
    const NimboDisplay display = connected.first();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    const QString verifyKey = QStringLiteral("verifyRestore");
    const NimboSavedSettings saved(defaults, {verifyKey});
    const QString folder = QDir(QDir::tempPath()).filePath(
        QStringLiteral("nimbrella-system-pause-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const std::shared_ptr<NimboSystemScheduleStore> ownStore = m_systemScheduleLoop->store;
    Clock &clock = m_platform.clock();
    m_systemScheduleLoop->store = std::make_shared<NimboSystemScheduleStore>(
        folder, std::nullopt, [&clock] { return Clock::referenceSeconds(clock.now()); });
    const auto restore = qScopeGuard([&] {
        clearNimbos(std::nullopt);
        saved.restore();
        m_systemScheduleLoop->store = ownStore;
        QDir(folder).removeRecursively();
        reloadSystemSchedulePane();
        armSystemActionTimer(systemScheduleNow());
        refreshSystemScheduleLoop();
        refreshSystemScheduleMenu();
    });
    auto paused = [this]() -> std::optional<bool> {
        try {
            return systemSchedules().snapshot().paused;
        } catch (const NimboSystemFailure &) {
            return std::nullopt;
        }
    };
    if (NimboPreviewStop::requested(*this))
        return false;
    // The menu's pause item when it is enabled and carries `title`.
    auto toggleItem = [this](const QString &title) -> QAction * {
        QAction *item = statusMenu() ? statusMenu()->items().systemScheduleToggle.data() : nullptr;
        return item && item->isEnabled() && item->text() == title ? item : nullptr;
    };

    try {
        // 3.
        systemSchedules().setPaused(false);
        defaults.setValue(verifyKey, false);
        // 4. A preview may pause them but not resume them.
        preview(false, std::nullopt);
        if (mode != NimboMode::preview || !canSetSystemSchedulesPaused(true) || canSetSystemSchedulesPaused(false))
            return false;
        // 5. So may an ordinary rest.
        finishPreview();
        setDisplayNimbos({display.identifier}, true);
        refreshSystemScheduleMenu();
        if (covers.size() != 1 || !canSetSystemSchedulesPaused(true) || canSetSystemSchedulesPaused(false))
            return false;
        // 6, 7. The click, as the menu gives it.
        QAction *pause = toggleItem(L("暂停系统计划"));
        QMenu *menu = pause ? qobject_cast<QMenu *>(pause->parent()) : nullptr;
        if (!menu)
            return false;
        menu->actions().at(menu->actions().indexOf(pause))->trigger();
        // 8-10. Pausing again through the tool keeps them paused.
        if (paused() != true)
            return false;
        if (!automationFrontEnd().performAutomation(QStringLiteral("pause_system_action_schedules"), {}).isSuccess()
            || paused() != true)
            return false;
        // 11, 12. A protected rest allows neither.
        defaults.setValue(verifyKey, true);
        if (mode == NimboMode::preview || !defaults.boolValue(verifyKey) || !restDisplaySession)
            return false;
        if (canSetSystemSchedulesPaused(true) || canSetSystemSchedulesPaused(false))
            return false;
        // 13.
        if (!NimboScenarioTools::failsWith(
                automationFrontEnd().performAutomation(QStringLiteral("pause_system_action_schedules"), {}), "protected_rest"))
            return false;
        // 14, 15. Once the covers are gone they may be resumed.
        clearNimbos(std::nullopt);
        refreshSystemScheduleMenu();
        return canSetSystemSchedulesPaused(false) && toggleItem(L("恢复系统计划"));
    } catch (const NimboSystemFailure &) {
        return false;
    }
}
