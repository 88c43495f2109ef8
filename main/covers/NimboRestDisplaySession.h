#pragma once

#include <QSet>
#include <QStringList>
#include <QUuid>

// The record of the current rest: which displays it covers, connected or
// not. Targets known only by a "display-<n>" fallback identifier can be
// invalidated, since after a reconfiguration the number may name another display.
struct NimboRestDisplaySession
{
    QUuid id = QUuid::createUuid();
    QSet<QString> targets;
    QSet<QString> invalidatedFallbacks;

    static bool isUnstable(const QString &identifier) { return identifier.startsWith(QLatin1String("display-")); }

    // Targets carried by exactly one connected display and not invalidated.
    QSet<QString> onlineTargets(const QStringList &among) const;
    void invalidateUnstableTargets();
};
