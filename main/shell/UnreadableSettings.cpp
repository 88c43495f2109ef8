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
    for (int copy = 1; copy <= kAsideCopies; ++copy) {
        slot = asideKey(key);
        if (copy > 1)
            slot += QStringLiteral("-%1").arg(copy);
        if (!defaults.containsPersistent(slot))
            break;
        if (defaults.value(slot) == value)
            return; // kept already
    }
    defaults.setValue(slot, value);
    Reporter reporter;
    {
        QMutexLocker lock(&state().mutex);
        reporter = state().reporter;
    }
    if (reporter)
        reporter(key);
    else
        qInfo("Unreadable settings value of \"%s\" kept aside as \"%s\"", qPrintable(key),
                 qPrintable(asideKey(key)));
}

} // namespace UnreadableSettings
