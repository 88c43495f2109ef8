#pragma once

#include <QHash>
#include <QUuid>

#include <memory>

class AdvanceNoticeViewModel;

// One advance notice per rule and occurrence date (seconds since 2001-01-01 UTC).
struct SystemNoticeKey
{
    QUuid id;
    double date = 0;

    bool operator==(const SystemNoticeKey &) const = default;
};

inline size_t qHash(const SystemNoticeKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.id, key.date);
}

// A shown advance notice: its key and its model, the same model object for
// as long as the notice stays.
struct SystemNotice
{
    SystemNoticeKey id;
    std::shared_ptr<AdvanceNoticeViewModel> model;

    bool operator==(const SystemNotice &other) const { return id == other.id && model == other.model; }
};

// One row of the notice stack: a countdown card or a reminder card.
struct ReminderNoticeID
{
    enum class Kind { countdown, reminder };

    Kind kind = Kind::reminder;
    SystemNoticeKey countdown;
    QUuid reminder;

    static ReminderNoticeID ofCountdown(const SystemNoticeKey &key) { return {Kind::countdown, key, QUuid()}; }
    static ReminderNoticeID ofReminder(const QUuid &id) { return {Kind::reminder, SystemNoticeKey(), id}; }

    bool operator==(const ReminderNoticeID &) const = default;
};
