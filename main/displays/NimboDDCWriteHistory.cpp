/*
 * Forgets writes older than kDisconnectWindow and suspends displays that are gone within that
 * window after a write, returning the newly suspended ones.
 */
#include "main/displays/NimboDDCWriteHistory.h"

QSet<QString> NimboDDCWriteHistory::updateConnections(const QSet<QString> &connected, double now)
{
    QSet<QString> added;
    for (auto it = writes.begin(); it != writes.end();) {
        if (now - it.value() > kDisconnectWindow) {
            it = writes.erase(it);
        } else if (connected.contains(it.key())) {
            ++it;
        } else {
            if (!suspended.contains(it.key())) {
                suspended.insert(it.key());
                added.insert(it.key());
            }
            // Removed once handled, so one write suspends a display at most once.
            it = writes.erase(it);
        }
    }
    return added;
}
