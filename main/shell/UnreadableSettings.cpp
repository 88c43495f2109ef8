/*
 * Copies a settings value into the first free slot beside its key, logs the outcome and tells one
 * process-wide reporter. An equal value met before a free slot ends the call with no log and no
 * report.
 */
#include "main/shell/UnreadableSettings.h"

#include "platform/UserDefaults.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace UnreadableSettings {
namespace {

// "<key>.unreadable" and up to this many numbered companions.
constexpr int kAsideCopies = 5;

struct State
{
    QMutex mutex;
    Reporter reporter;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void setReporter(Reporter reporter)
{
    QMutexLocker lock(&state().mutex);
    state().reporter = std::move(reporter);
}

QString asideKey(const QString &key)
{
    return key + QStringLiteral(".unreadable");
}

void keepAside(UserDefaults &defaults, const QString &key, const QVariant &value)
{
    QString slot;
    // For a key "a" this tries "a.unreadable", then "a.unreadable-2" up to "a.unreadable-5".
    for (int copy = 1; copy <= kAsideCopies && slot.isEmpty(); ++copy) {
        const QString candidate = asideKey(key) + (copy > 1 ? QStringLiteral("-%1").arg(copy) : QString());
        if (!defaults.containsPersistent(candidate))
            slot = candidate;
        else if (defaults.value(candidate) == value)
            return; // kept already
    }
    if (slot.isEmpty()) {
        // A kept copy is never replaced: the first ones are what the user
        // may want back.
        qWarning("Settings value \"%s\" could not be read and is not kept aside (%d copies are kept aside already); "
                 "the next save of the setting replaces it",
                 qPrintable(key), kAsideCopies);
    } else {
        defaults.setValue(slot, value);
        qWarning("Settings value \"%s\" could not be read; kept aside as \"%s\"", qPrintable(key), qPrintable(slot));
    }
    Reporter reporter;
    {
        // Copied out and called unlocked, so a reporter may itself call setReporter or keepAside
        // without deadlocking on this mutex.
        QMutexLocker lock(&state().mutex);
        reporter = state().reporter;
    }
    // Calling an empty std::function throws; with no reporter set, the log is all there is.
    if (reporter)
        reporter(key);
}

} // namespace UnreadableSettings
