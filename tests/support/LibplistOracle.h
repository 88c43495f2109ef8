#pragma once

// libplist as the reference for our own property-list codec: what it reads,
// and a comparison that holds NaN equal to itself.
#include "platform/PropertyList.h"

#include <QVariant>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>

namespace LibplistOracle {

// What libplist reads from bytes it may see (see PropertyList::withinLimits),
// through its binary form; invalid when it reads nothing.
inline QVariant reading(const QByteArray &bytes)
{
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    const QByteArray binary(out, qsizetype(length));
    plist_to_bin_free(out);
    plist_free(root);
    return PropertyList::decode(binary).value;
}

// Equal in type and value, NaN equal to NaN.
inline bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double)
        return (std::isnan(a.toDouble()) && std::isnan(b.toDouble())) || a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same);
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        return x.keys() == y.keys() && std::equal(x.begin(), x.end(), y.begin(), same);
    }
    return a == b;
}

} // namespace LibplistOracle
