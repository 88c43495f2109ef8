#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// Property-list codec over QVariant: bool, qint64 (integer), double (real),
// QString, QByteArray (data), QDateTime (date), QVariantList, QVariantMap.
// The binary form goes through libplist; the XML form is written as libplist
// writes it and read in one pass with rules of its own (PropertyListXml.h).
// Text with U+0000 and
// dates outside the years 1 to 9999 are not property-list values here: they
// could not come back unchanged.
namespace PropertyList {

enum class Format { Xml, Binary };

struct DecodeResult {
    QVariant value;     // invalid on failure
    QString error;      // empty on success
    // Values of the XML form left out of `value` as damaged, numbers read
    // from another spelling, and keys given twice (see PropertyListXml.h).
    QStringList damaged;
    QStringList respelled;
    QStringList repeated;
    // Texts that held bytes that are no UTF-8 (half a surrogate pair, say),
    // each read with U+FFFD in their place, as their places.
    QStringList replaced;
    // XML form: each key of a root dictionary whose value was damaged, with
    // that value's markup as it stood.
    QList<std::pair<QString, QString>> unreadable;
    bool ok() const { return error.isEmpty(); }
};

// Parses XML or binary (detected from the bytes). Input longer than maxBytes
// is refused before the parser sees it; so is binary input that withinLimits
// refuses.
DecodeResult decode(const QByteArray &bytes, qsizetype maxBytes = 64 * 1024 * 1024, int maxDepth = 64,
                    qsizetype maxNodes = 1 << 20);

// Whether the parser may see these bytes: a binary list whose object graph
// expands to at most maxNodes objects and nests at most maxDepth deep, an XML
// list whose containers nest at most maxDepth deep, and no text with U+0000
// in either. Fills `error` when not.
bool withinLimits(const QByteArray &bytes, qsizetype maxNodes, int maxDepth, QString *error = nullptr);

// XML starts with markup, after an optional byte order mark and spaces.
bool startsLikeXml(QByteArrayView bytes);

// Encodes a property-list value. Values of other types fail (empty result).
QByteArray encode(const QVariant &value, Format format, QString *error = nullptr);

// The integer types written as property-list integers.
bool isIntegerType(int typeId);

// An unsigned integer above 2^63 - 1: libplist holds and writes those
// unsigned, up to 2^64 - 1, every other integer signed.
bool isUnsignedBeyondSigned(const QVariant &value);

// True when the value is made only of property-list types.
bool isPropertyListValue(const QVariant &value);

// Normalises integer-like variants (int, uint, long long...) to qint64, or
// quint64 above 2^63 - 1, so that equality between stored and decoded
// values holds.
QVariant normalized(const QVariant &value);

} // namespace PropertyList
