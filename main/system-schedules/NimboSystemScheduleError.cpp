/*
 * Gives each failure kind its localized sentence for the person; the number for the log comes from
 * code() in the header.
 */
#include "main/system-schedules/NimboSystemScheduleError.h"

#include "main/shell/Localization.h"

QString NimboSystemScheduleError::description() const
{
    switch (m_kind) {
    case Kind::invalidRule: return L("请检查系统动作的时间和日期。");
    case Kind::ruleNotFound: return L("找不到这条系统动作。");
    case Kind::requiresMorvitHandoff: return L("请先从 Morvit 接管这条规则。");
    case Kind::staleOccurrence: return L("这次计划已变化，请刷新后重试。");
    case Kind::invalidDelay: return L("请选择延后 15 或 30 分钟。");
    case Kind::storage: return L("无法读取或保存系统动作。");
    case Kind::tooManyRules: return L("最多可保存 100 条系统动作。");
    // Only this kind uses m_detail, which fills the place of %@.
    case Kind::file: return L("无法读取或保存系统计划文件：%@", m_detail);
    }
    // Each enumerator returns above, so this is reached only if m_kind holds a value outside the
    // enumeration. A new kind needs its own case, or its text is empty.
    return {};
}

QString NimboSystemRunnerError::description() const
{
    switch (m_kind) {
    case Kind::actionRejected:
        // A given reason replaces the whole sentence, number included. With status 5 and no
        // reason, the text names 5.
        return m_reason.isEmpty() ? L("系统未执行请求（状态 %@）。", QString::number(m_status)) : m_reason;
    case Kind::unavailable: return m_reason.isEmpty() ? L("这条系统动作暂不可用。") : m_reason;
    case Kind::timedOut: return L("系统未在指定时间内回应。");
    case Kind::wifiUnavailable: return L("找不到 Wi-Fi 接口。");
    case Kind::automationPermission: return L("系统不允许 Nimbrella 关机。");
    case Kind::lockPermission: return L("系统不允许 Nimbrella 锁定屏幕。");
    case Kind::lockNotConfirmed: return L("未确认 Mac 已锁定。");
    case Kind::loadFailed: return L("无法注册岚帷的后台定时任务。");
    case Kind::unloadFailed: return L("无法停止旧的后台定时任务。");
    case Kind::morvitRunning: return L("请先退出 Morvit，再接管这条规则。");
    case Kind::invalidMorvitJob: return L("旧任务的身份无法验证，接管已取消。");
    case Kind::migrationConflict: return L("Morvit 的规则在接管时已变更，请刷新后重试。");
    case Kind::migrationRollback: return L("岚帷未启用新规则。请检查 Morvit 中的原规则及其后台任务。");
    case Kind::invalidLegacyJob: return L("旧版岚帷定时任务的身份无法验证，未移除。");
    }
    return {};
}
