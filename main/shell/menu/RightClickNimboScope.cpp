/*
 * Turns stored preferences into a typed scope and a set of display identifiers, reading the
 * defaults afresh on each call and writing nothing back.
 */
#include "main/shell/menu/RightClickNimboScope.h"

#include "platform/UserDefaults.h"

namespace RightClickNimboScopes {
namespace {

std::optional<QSet<QString>> stringList(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QSet<QString> identifiers;
    for (const QVariant &element : value.toList()) {
        // One element of another type rejects the whole list, so ["a", 5] gives nullopt rather
        // than {"a"}.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        identifiers.insert(element.toString());
    }
    return identifiers;
}

} // namespace

RightClickNimboScope defaults(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("rightClickNimboScope"));
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1String("all"))
            return RightClickNimboScope::all;
        if (value.toString() == QLatin1String("selected"))
            return RightClickNimboScope::selected;
    }
    // Reached for a missing key, a non-string value or an unknown string; matching is
    // case-sensitive, so "All" lands here too.
    return RightClickNimboScope::followDisplaySettings;
}

QSet<QString> selectedIdentifiers(const UserDefaults &defaults, const QStringList &connectedIdentifiers)
{
    // This tests the optional, not the set: a stored empty list returns an empty selection and
    // stops the fallback.
    if (auto ids = stringList(defaults, QStringLiteral("rightClickDisplayIdentifiers")))
        return *ids;
    if (auto ids = stringList(defaults, QStringLiteral("selectedDisplayIdentifiers")))
        return *ids;
    return QSet<QString>(connectedIdentifiers.begin(), connectedIdentifiers.end());
}

} // namespace RightClickNimboScopes
