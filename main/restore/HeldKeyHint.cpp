#include "main/restore/HeldKeyHint.h"

#include "main/shell/Localization.h"
#include "main/shell/SpokenNotice.h"

namespace {
// Long enough that a run of keys is one, short enough that a person who
// comes back to the keyboard hears it again.
constexpr double kQuietSeconds = 10;
} // namespace

HeldKeyHint::HeldKeyHint() : m_notice(std::make_unique<SpokenNotice>()) {}

HeldKeyHint::~HeldKeyHint() = default;

QString HeldKeyHint::text(const std::optional<QString> &restoreKey)
{
    if (restoreKey)
        return L("休息期间按键已被拦截。按 %@ 恢复显示。", *restoreKey);
    return L("休息期间按键已被拦截。屏幕上的恢复按钮可结束休息。");
}

bool HeldKeyHint::keyHeld(const std::optional<QString> &restoreKey, double uptime)
{
    if (m_saidAt && uptime >= *m_saidAt && uptime - *m_saidAt < kQuietSeconds)
        return false;
    m_saidAt = uptime;
    m_notice->say(text(restoreKey));
    return true;
}
