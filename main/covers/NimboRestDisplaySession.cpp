/*
 * Resolves a rest's targets against the connected displays; invalidated identifiers stay in the
 * targets but stop matching.
 */
#include "main/covers/NimboRestDisplaySession.h"

QSet<QString> NimboRestDisplaySession::onlineTargets(const QStringList &among) const
{
    QSet<QString> seen, repeated;
    for (const QString &id : among) {
        if (seen.contains(id))
            repeated.insert(id);
        seen.insert(id);
    }
    // From A, B, B only A remains, since B cannot tell two displays apart.
    QSet<QString> unique = seen - repeated;
    unique -= invalidatedFallbacks;
    return unique & targets;
}

void NimboRestDisplaySession::invalidateUnstableTargets()
{
    for (const QString &id : targets)
        if (isUnstable(id))
            invalidatedFallbacks.insert(id);
}
