#pragma once

#include <QString>

// The names logind answers to on the system bus.
namespace Logind {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString path = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace Logind
