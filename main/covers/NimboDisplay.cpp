/*
 * Turns the system's display records into NimboDisplay values and filters lists of them by
 * identifier. The filters keep the order of the list they are given.
 */
#include "main/covers/NimboDisplay.h"

NimboDisplay NimboDisplay::from(const DisplayInfo &info)
{
    NimboDisplay d;
    d.info = info;
    d.displayID = info.id;
    // Display 7 without an identifier becomes "display-7", so lookups by identifier still have a
    // key.
    d.identifier = info.identifier.isEmpty() ? QStringLiteral("display-%1").arg(info.id) : info.identifier;
    d.isBuiltIn = info.builtIn;
    return d;
}

QScreen *NimboDisplay::screen() const { return DisplaySystem::screenFor(info); }

QList<NimboDisplay> NimboDisplay::connected(const DisplaySystem &displays)
{
    QList<NimboDisplay> list;
    for (const DisplayInfo &info : displays.displays())
        if (info.id != 0)
            list.append(from(info));
    return list;
}

QList<NimboDisplay> NimboDisplay::targets(const QList<NimboDisplay> &displays,
                                          const std::optional<QSet<QString>> &selection)
{
    // No selection means every display, whereas an empty set selects none. Selected identifiers
    // that aren't in the list are ignored.
    if (!selection)
        return displays;
    QList<NimboDisplay> chosen;
    for (const NimboDisplay &d : displays)
        if (selection->contains(d.identifier))
            chosen.append(d);
    return chosen;
}

QStringList NimboDisplay::identifiers(const QList<NimboDisplay> &displays)
{
    QStringList ids;
    for (const NimboDisplay &d : displays)
        ids.append(d.identifier);
    return ids;
}

QList<NimboDisplay> NimboWorkDisplay::targets(const QList<NimboDisplay> &displays, const std::optional<QString> &keeping)
{
    if (displays.size() < 2 || !keeping)
        return {};
    bool found = false;
    QList<NimboDisplay> rest;
    for (const NimboDisplay &d : displays) {
        if (d.identifier == *keeping)
            found = true;
        else
            rest.append(d);
    }
    // Keeping B out of A, B, C gives A and C. If the kept display isn't in the list, nothing is
    // returned, rather than all of them.
    return found ? rest : QList<NimboDisplay>{};
}
