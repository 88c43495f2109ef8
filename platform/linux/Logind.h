#pragma once

#include <QString>

// The names logind answers to on the system bus.
namespace Logind {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString path = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Asks logind to lock this session; returns at once (key handlers run on the
// main thread and must not wait for the bus).
void lockSession();

} // namespace Logind
