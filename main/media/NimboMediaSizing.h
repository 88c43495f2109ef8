#pragma once

#include <QList>
#include <QSizeF>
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

// Whether media of one size is drawn filling a viewport (cropped) rather
// than fitted inside it; only the aspect ratios matter.
bool mediaSizingFills(NimboMediaSizing sizing, QSizeF media, QSizeF viewport);
