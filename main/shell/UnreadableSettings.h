#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class UserDefaults;

// Keeps a stored value that could not be read aside under "<key>.unreadable"
// before anything overwrites it, and reports that it did.
namespace UnreadableSettings {

// Told the key whose value was kept aside. The application routes this to
// its diagnostics log; without a reporter a warning is logged.
using Reporter = std::function<void(const QString &key)>;
void setReporter(Reporter reporter);

// Copies `value` to "<key>.unreadable" and reports. A later value goes to
// "<key>.unreadable-2" and on up to a few copies, so that the first one is
// never replaced (when all are taken the newest is); a value kept already is
// not kept again.
void keepAside(UserDefaults &defaults, const QString &key, const QVariant &value);

QString asideKey(const QString &key);

} // namespace UnreadableSettings
