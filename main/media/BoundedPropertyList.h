#pragma once

#include "platform/PropertyList.h"

// Decoding of property lists that may come from outside. A binary property
// list can refer to one object many times, so a few hundred bytes can expand
// into billions of nodes inside the parser; the object graph is therefore
// measured first and refused when its expanded size or depth is too large.
namespace BoundedPropertyList {

// The expanded node count and nesting depth of a binary property list are
// within the limits (true for other formats, whose size bounds them). Fills
// `error` when not.
bool withinLimits(const QByteArray &bytes, qsizetype maxNodes, int maxDepth, QString *error = nullptr);

// PropertyList::decode after the size, depth and node-count checks.
PropertyList::DecodeResult decode(const QByteArray &bytes, qsizetype maxBytes, int maxDepth, qsizetype maxNodes);

} // namespace BoundedPropertyList
