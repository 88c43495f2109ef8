#pragma once

#include <QStringList>

// The order in which file browsers list names: by the user's locale, runs of
// digits compared by value ("Screen 9" before "Screen 10").
namespace NimboNameOrder {
bool less(const QString &a, const QString &b);
QStringList sorted(QStringList names);
} // namespace NimboNameOrder
