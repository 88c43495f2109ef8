/*
 * Turns successive rest states into speech: follow() compares each new state with the one it kept,
 * and announcement(), which keeps nothing itself, picks at most one sentence for the change.
 */
#include "main/restore/RestAnnouncer.h"

#include "main/shell/Localization.h"
#include "main/shell/SpokenNotice.h"

#include <cmath>

namespace {

QString minutesLeft(const char *key, int seconds)
{
    // Rounds up, so 61 seconds reads as 2 minutes and 60 as 1.
    const int minutes = int(std::ceil(seconds / 60.0));
    return Lcount(QString::fromUtf8(key), minutes, {QString::number(minutes)});
}

} // namespace

RestAnnouncer::RestAnnouncer() : m_notice(std::make_unique<SpokenNotice>()) {}

RestAnnouncer::~RestAnnouncer() = default;

QString RestAnnouncer::announcement(const State &before, const State &now)
{
    if (!now.resting)
        return before.resting ? L("休息结束，显示已恢复。") : QString();
    if (!before.resting)
        return now.secondsLeft ? minutesLeft("休息开始，剩余 %@ 分钟。", *now.secondsLeft)
                               : L("休息开始。");
    if (now.timedRestOver && !before.timedRestOver)
        return L("小憩已结束");
    if (!now.secondsLeft || !before.secondsLeft)
        return {};
    // The countdown only ever falls: a rise is an extension.
    if (*now.secondsLeft > *before.secondsLeft)
        return minutesLeft("小憩已延长，剩余 %@ 分钟。", *now.secondsLeft);
    // Fires on the crossing: 63 to 58 speaks, 58 to 57 does not, nor does 70 to 0.
    if (*before.secondsLeft > 60 && *now.secondsLeft <= 60 && *now.secondsLeft > 0)
        return L("休息还剩 1 分钟。");
    return {};
}

void RestAnnouncer::follow(const State &now)
{
    const QString text = announcement(m_state, now);
    // Kept even when nothing is said, so the next comparison starts from here.
    m_state = now;
    if (text.isEmpty())
        return;
    // The rest may end while no window of the program is open.
    m_notice->say(text);
}
