#include "main/shell/UnreadableSettings.h"

#include "platform/UserDefaults.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace UnreadableSettings {
namespace {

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
    defaults.setValue(asideKey(key), value);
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
