#pragma once

#include <QList>
#include <QString>

#include <optional>

// How a media backdrop fills the cover; stored by case name.
enum class NimboMediaSizing { fill, fit, adaptive };

namespace NimboMediaSizingName {
QString rawValue(NimboMediaSizing sizing);
// Exact, case-sensitive match of a case name.
std::optional<NimboMediaSizing> fromRawValue(const QString &name);
QList<NimboMediaSizing> allCases();
} // namespace NimboMediaSizingName
