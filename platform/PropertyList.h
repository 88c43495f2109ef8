#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Property-list codec over QVariant: bool, qint64 (integer), double (real),
// QString, QByteArray (data), QDateTime (date), QVariantList, QVariantMap.
// Both the XML and the binary forms go through libplist.
namespace PropertyList {

enum class Format { Xml, Binary };

struct DecodeResult {
    QVariant value;     // invalid on failure
    QString error;      // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Parses XML or binary (detected from the bytes). Input longer than maxBytes
// is refused before the parser sees it; so is nesting deeper than maxDepth.
DecodeResult decode(const QByteArray &bytes, qsizetype maxBytes = 64 * 1024 * 1024, int maxDepth = 64);

// Encodes a property-list value. Values of other types fail (empty result).
QByteArray encode(const QVariant &value, Format format, QString *error = nullptr);

// True when the value is made only of property-list types.
bool isPropertyListValue(const QVariant &value);

// Normalises integer-like variants (int, uint, long long...) to qint64 so that
// equality between stored and decoded values holds.
QVariant normalized(const QVariant &value);

} // namespace PropertyList
