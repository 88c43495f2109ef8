#pragma once

#include <QDateTime>
#include <QList>

#include <optional>
#include <utility>

// The protected periods during which mirrored displays hold back rests,
// notices and rules: the open one, and those that ended recently, so that an
// event planned inside a period is still found blocked shortly after
// mirroring stopped.
class NimboPresentationProtection
{
public:
    using Interval = std::pair<QDateTime, QDateTime>;
    // Closed periods older than this are dropped at the next state change.
    static constexpr qint64 kKeepClosedSeconds = 15;

    bool isActive() const { return m_startedAt.has_value(); }
    // True when the protection state changed.
    bool update(bool enabled, bool mirrored, const QDateTime &now);
    bool blocks(const QDateTime &at) const;

    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    const QList<Interval> &recentIntervals() const { return m_recentIntervals; }
    // Increased each time a period opens.
    int generation() const { return m_generation; }

private:
    std::optional<QDateTime> m_startedAt;
    QList<Interval> m_recentIntervals;
    int m_generation = 0;
};
