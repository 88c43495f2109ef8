// Presentation protection on the controller: while displays are mirrored and
// the option is on, rests, notices and rules are held back.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QJsonObject>

namespace {
const QString kProtectMirrored = QStringLiteral("protectMirroredPresentations");
} // namespace

bool Nimbrella::presentationProtectionEnabled() const { return defaults.boolValue(kProtectMirrored); }

bool Nimbrella::isMirroring() const { return m_platform.displays().isMirroring(); }

void Nimbrella::setPresentationProtectionEnabled(bool enabled)
{
    defaults.setValue(kProtectMirrored, enabled);
    refreshPresentationProtection(isMirroring());
}

void Nimbrella::startPresentationProtection()
{
    refreshPresentationProtection(isMirroring());
    connect(&m_platform.displays(), &DisplaySystem::displaysChanged, this,
            [this] { refreshPresentationProtection(isMirroring()); });
}

void Nimbrella::refreshPresentationProtection(bool mirrored)
{
    // 1.
    presentationIsMirrored = mirrored;
    // 2.
    const bool reminderPresentationPaused = pausesReminderPresentation();
    // 3.
    const bool changed = presentationProtection.update(presentationProtectionEnabled(), mirrored, m_platform.clock().now());
    // 4. The window is told even when nothing changed.
    if (NimboRestoreProtectionOptions *options = restoreSettingsOptions())
        options->syncPresentationProtection(presentationProtectionEnabled(), presentationProtection.isActive());
    // 5. The rest schedule store, system schedules and automatic
    //    brightness read the protection; only a change concerns them.
    if (!changed)
        return;
    refreshMeetingStatusMenu();
    syncReminderPause(reminderPresentationPaused);
    syncRestSchedulePauses();
    if (refreshSystemSchedules)
        refreshSystemSchedules();
    refreshDisplayBrightnessEnvironment(false);
}

void Nimbrella::refreshMeetingStatusMenu()
{
    if (!m_statusMenu)
        return;
    QAction *item = m_statusMenu->items().meetingStatusItem;
    if (!item)
        return;
    // 1-4.
    const bool protecting = presentationProtection.isActive();
    item->setVisible(protecting || operationMode == OperationMode::meeting);
    item->setText(protecting ? L("屏幕镜像中 · 提醒和自动操作已暂停") : L("会议模式 · 计划与提醒已暂停"));
    item->setToolTip(protecting ? QString()
                                : L("会议中暂停提醒、定时休息、系统计划和模式切换规则。退出后会补发待处理的单次浮窗和遮罩提醒。"));
}

std::optional<NimboAutomationResult> Nimbrella::performPresentationAutomation(const NimboAutomationCall &call)
{
    if (call.tool != QLatin1String("set_presentation_protection"))
        return std::nullopt;
    // 1.
    if (!call.enabled)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
    // 2.
    if (!canOpenSettings() || screenIsLocked)
        return NimboAutomationResult::failure(QStringLiteral("presentation_protection_unavailable"),
                                              QStringLiteral("Unlock or end protected rest to change Presentation Protection."));
    // 3. The operation mode the user chose is left alone.
    setPresentationProtectionEnabled(*call.enabled);
    // 4.
    return NimboAutomationResult::success({{QStringLiteral("enabled"), presentationProtectionEnabled()},
                                           {QStringLiteral("active"), presentationProtection.isActive()},
                                           {QStringLiteral("screen_mirroring_active"), presentationIsMirrored}});
}
