#pragma once

#include "platform/DisplaySystem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QScreen;

// One connected display as every cover, rest and style setting names it:
// `identifier` is stable across launches, `displayID` lives only while the
// display is connected and keys the cover windows.
struct NimboDisplay
{
    DisplayInfo info;
    quint32 displayID = 0;
    QString identifier;
    bool isBuiltIn = false;

    static NimboDisplay from(const DisplayInfo &info);
    QScreen *screen() const;
    QRect frame() const { return info.frame; }

    // One per display of the display system, in its order.
    static QList<NimboDisplay> connected(const DisplaySystem &displays);
    // No selection: the list unchanged; else the displays named in it, in order.
    static QList<NimboDisplay> targets(const QList<NimboDisplay> &displays,
                                       const std::optional<QSet<QString>> &selection);
    static QStringList identifiers(const QList<NimboDisplay> &displays);
};

// The rule that keeps the work display free of covers.
namespace NimboWorkDisplay {
// Every display but the work display; empty with fewer than two displays,
// without a work display, or when it is not connected.
QList<NimboDisplay> targets(const QList<NimboDisplay> &displays, const std::optional<QString> &keeping);
} // namespace NimboWorkDisplay
