#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// Case names of the style layer's enumerations. Each enumeration lists its
// cases 0...N-1 in their offered order and specialises NimboEnumCases with the
// names; `stored` is false for an enumeration that is never stored by name.
template<typename E>
struct NimboEnumCases;

namespace NimboEnum {

template<typename E>
QList<E> allCases()
{
    QList<E> cases;
    for (std::size_t i = 0; i < NimboEnumCases<E>::names.size(); ++i)
        cases.append(E(i));
    return cases;
}

template<typename E>
    requires NimboEnumCases<E>::stored
QString rawValue(E value)
{
    const auto &names = NimboEnumCases<E>::names;
    const auto index = std::size_t(value);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// Exact, case-sensitive match; any other string gives none.
template<typename E>
    requires NimboEnumCases<E>::stored
std::optional<E> fromRawValue(const QString &name)
{
    const auto &names = NimboEnumCases<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

} // namespace NimboEnum
