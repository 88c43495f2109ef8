#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class UserDefaults;

// Keeps a stored value that could not be read aside under "<key>.unreadable"
// before anything overwrites it, and reports that it did.
namespace UnreadableSettings {

// Told the key whose value could not be read, whether it was kept aside or
// not. The application routes this to its diagnostics log; the log names the
// key and the copy either way.
using Reporter = std::function<void(const QString &key)>;
void setReporter(Reporter reporter);

// Copies `value` to "<key>.unreadable", logs and reports. A later value goes
// to "<key>.unreadable-2" and on up to five copies; a kept copy is never
// replaced (when all are taken the value is not kept, and the log says so);
// a value kept already is not kept again.
void keepAside(UserDefaults &defaults, const QString &key, const QVariant &value);

QString asideKey(const QString &key);

} // namespace UnreadableSettings
