/*
 * Converts between property-list bytes and QVariant trees in both directions. Decoding checks size
 * and emptiness, then sends XML to the Xml reader, while binary input passes withinLimits, is
 * parsed by libplist and is copied node by node into a QVariant by toVariant. Encoding runs the
 * other way: check vets a value before the Xml writer gets it, whereas fromVariant vets and builds
 * a libplist tree in one walk for the binary form. Dates and large unsigned integers bypass
 * libplist's accessors through small binary lists made and read here. The two encoding walks must
 * accept the same types and ranges, or a value would fit one format and not the other.
 */
#include "platform/PropertyList.h"

#include "platform/Clock.h"
#include "platform/PropertyListXml.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace PropertyList {
namespace {

// plist_t is a plain void pointer, so unique_ptr cannot free it unaided. Freeing the root frees
// the whole tree, so only roots may be held this way, not nodes that already sit in a container.
struct PlistDeleter {
    void operator()(plist_t node) const { if (node) plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Both bounds are inclusive and serve both directions: fromReferenceSeconds applies them when
// reading and dateInRange when writing, so a date that can be written can also be read back.
const QDateTime kEarliestDate(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime kLatestDate(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);

// libplist keeps strings as C strings: a zero code unit would cut them.
bool representable(const QString &text, QString &error)
{
    if (!text.contains(QChar(0)))
        return true;
    error = QStringLiteral("text contains U+0000");
    return false;
}

// libplist keeps a date as a double of seconds since 2001, but its date
// accessors take 32-bit seconds (1933 to 2069). The double travels through
// a one-object binary list instead, in the format's own encoding: marker
// 0x33, then the big-endian IEEE double. So does an unsigned integer above
// 2^63 - 1, which libplist's accessors make signed: marker 0x14, then 16
// big-endian bytes.
constexpr qsizetype kObjectOffset = 8;

// The cast keeps the low eight bits of each shift, highest byte first: 0x0102 appends six zero
// bytes, then 01 and 02.
void appendBigEndian(QByteArray &bytes, quint64 bits)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char(bits >> shift);
}

// Completes a header and one object into a whole binary list and lets libplist parse it. The
// caller owns the returned node.
plist_t oneObjectNode(QByteArray bytes)
{
    // The offset table starts where the object ends: at 17 for a date (8 + 1 + 8) and at 25 for a
    // 16-byte integer (8 + 1 + 16). Both fit in the last byte of the trailer, so its other offset
    // bytes stay zero.
    const qsizetype table = bytes.size();
    // The table has a single one-byte entry, the position of the object's marker.
    bytes += char(kObjectOffset);
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = 1; // one object, the top one (index 0)
    trailer[31] = char(table);
    bytes += trailer;
    plist_t node = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    return node;
}

plist_t dateNode(double referenceSeconds)
{
    QByteArray bytes("bplist00\x33", 9);
    quint64 bits = 0;
    // Copying the bytes gives the IEEE bit pattern; a numeric cast would drop the fraction.
    std::memcpy(&bits, &referenceSeconds, sizeof bits);
    appendBigEndian(bytes, bits);
    return oneObjectNode(bytes);
}

plist_t unsignedNode(quint64 value)
{
    QByteArray bytes("bplist00\x14", 9);
    // The upper eight of the sixteen bytes are zero, so the top bit of the value is not taken for
    // a sign.
    appendBigEndian(bytes, 0);
    appendBigEndian(bytes, value);
    return oneObjectNode(bytes);
}

// The node alone in the binary form: its marker sits right after the header.
QByteArray binaryObject(plist_t node)
{
    // The result still carries the offset table and trailer after the object, so callers may look
    // only at its beginning. libplist allocates the buffer, which is copied before it is given
    // back.
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &out, &length);
    const QByteArray bytes(out, qsizetype(length));
    plist_to_bin_free(out);
    return bytes.size() > kObjectOffset ? bytes.sliced(kObjectOffset) : QByteArray();
}

std::optional<double> dateSeconds(plist_t node)
{
    const QByteArray object = binaryObject(node);
    // A date needs its marker and eight more bytes; anything shorter or marked otherwise yields
    // none, which toVariant reports as damaged.
    if (object.size() < 9 || uchar(object[0]) != 0x33)
        return std::nullopt;
    quint64 bits = 0;
    for (int i = 1; i <= 8; ++i)
        bits = (bits << 8) | uchar(object[i]);
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    // Rounding to the millisecond comes before the range test, since QDateTime holds no finer
    // step: 0.25 becomes 250 ms after the start of 2001.
    const double ms = std::round(seconds * 1000.0);
    const double earliest = double(kEarliestDate.toMSecsSinceEpoch() - kUnixOffset * 1000);
    const double latest = double(kLatestDate.toMSecsSinceEpoch() - kUnixOffset * 1000);
    // The test is written as a negation so that NaN, which fails both comparisons, is refused as
    // well. It must precede the cast to qint64, which is undefined for a double out of range.
    if (!(ms >= earliest && ms <= latest))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(ms) + kUnixOffset * 1000, Qt::UTC);
}

bool isInteger(const QVariant &v) { return isIntegerType(v.typeId()); }

// Bytes that are no UTF-8 (half a surrogate pair in CESU form, say) read
// as U+FFFD; `replaced` names where. A byte order mark at the start is
// text like any other.
QString utf8Text(const char *bytes, qsizetype length, const QString &where, QStringList &replaced)
{
    // Stateless makes a sequence cut off at the end count as an error at once, instead of being
    // held back for a further call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes, length));
    if (decoder.hasError())
        replaced << where;
    return text;
}

// `where` names the node for `replaced`: its key path, empty at the root.
// A date no QDateTime of the years 1 to 9999 holds is left out (`out`
// stays invalid) and named in `damaged`.
bool toVariant(plist_t node, int depth, int maxDepth, QVariant &out, QString &error, const QString &where,
               QStringList &replaced, QStringList &damaged)
{
    // The root is at depth 0, so a node at maxDepth itself is still accepted. This also bounds the
    // recursion of this function.
    if (depth > maxDepth) {
        error = QStringLiteral("property list nested too deeply");
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = QVariant(bool(b));
        return true;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        // The accessor gives only 64 bits: -1 and 2^64 - 1 look the same here. Only the unsigned
        // one starts with marker 0x14 in binary form and becomes a quint64; the other is cast back
        // to -1.
        plist_get_uint_val(node, &u);
        // Above 2^63 - 1 the bits alone do not say whether libplist holds
        // the number signed or unsigned; its binary form does.
        if (u > uint64_t(std::numeric_limits<qint64>::max()) && binaryObject(node).startsWith('\x14'))
            out = QVariant::fromValue(quint64(u));
        else
            out = QVariant(qint64(u));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = QVariant(d);
        return true;
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char *p = plist_get_string_ptr(node, &len);
        out = QVariant(utf8Text(p, qsizetype(len), where.isEmpty() ? QStringLiteral("the root") : where, replaced));
        return true;
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char *p = plist_get_data_ptr(node, &len);
        out = QVariant(QByteArray(p, qsizetype(len)));
        return true;
    }
    case PLIST_DATE: {
        const std::optional<double> seconds = dateSeconds(node);
        const std::optional<QDateTime> date = seconds ? fromReferenceSeconds(*seconds) : std::nullopt;
        // Returning true with `out` invalid keeps the rest of the document readable; callers must
        // therefore test isValid() besides the result.
        if (!date) {
            damaged << QStringLiteral("%1 (a date outside the years 1 to 9999)")
                           .arg(where.isEmpty() ? QStringLiteral("the root") : where);
            return true;
        }
        out = QVariant(*date);
        return true;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            QVariant item;
            if (!toVariant(plist_array_get_item(node, i), depth + 1, maxDepth, item, error,
                           where + QStringLiteral("[%1]").arg(i), replaced, damaged))
                return false;
            // A damaged date is dropped and later items move up, so a list of a bad date and 5
            // decodes to just 5. Paths in the reports still count positions in the source list.
            if (item.isValid())
                list.append(item);
        }
        out = QVariant(list);
        return true;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary.
            if (!value) {
                free(key);
                break;
            }
            QVariant item;
            // Bytes replaced in a key are reported under the dictionary's own path, since the key
            // has no clean name to report.
            const QString name = utf8Text(key, qsizetype(std::strlen(key)), where.isEmpty() ? QStringLiteral("a key") : where, replaced);
            // Paths grow with a slash for keys and brackets for indexes, as in a/b[2].
            const bool ok = toVariant(value, depth + 1, maxDepth, item, error,
                                      where.isEmpty() ? name : where + QLatin1Char('/') + name, replaced, damaged);
            if (ok && item.isValid())
                map.insert(name, item);
            // The key is allocated anew for each entry, so it is freed on success and failure
            // alike, but only after its last use. The iterator is freed on both ways out too.
            free(key);
            if (!ok) {
                free(it);
                return false;
            }
        }
        free(it);
        out = QVariant(map);
        return true;
    }
    // Kinds with no counterpart among the QVariant types used here, such as a UID, fail the whole
    // decode rather than being skipped.
    default:
        error = QStringLiteral("unsupported property-list node");
        return false;
    }
}

QString notAPropertyListType(const QVariant &v)
{
    // An invalid QVariant has no type name, hence the fallback text.
    return QStringLiteral("value of type %1 is not a property-list type").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"));
}

bool dateInRange(const QDateTime &date, QString &error)
{
    // QDateTime compares instants, so a local time is judged by its moment in UTC, not by the year
    // it displays.
    if (date.isValid() && date >= kEarliestDate && date <= kLatestDate)
        return true;
    error = QStringLiteral("date %1 outside the years 1 to 9999").arg(date.toString(Qt::ISODate));
    return false;
}

// Whether both forms can hold the value, without building it in libplist.
bool check(const QVariant &v, QString &error)
{
    const int type = v.typeId();
    if (type == QMetaType::Bool || isInteger(v) || type == QMetaType::QByteArray)
        return true;
    if (type == QMetaType::Double || type == QMetaType::Float) {
        if (std::isfinite(v.toDouble()))
            return true;
        error = QStringLiteral("non-finite real");
        return false;
    }
    if (type == QMetaType::QString)
        return representable(v.toString(), error);
    if (type == QMetaType::QDateTime)
        return dateInRange(v.toDateTime(), error);
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = v.toList();
        // Stops at the first refused item, so `error` describes that one. An empty list passes.
        return std::all_of(list.cbegin(), list.cend(), [&](const QVariant &item) { return check(item, error); });
    }
    if (type == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!representable(it.key(), error) || !check(it.value(), error))
                return false;
        }
        return true;
    }
    error = notAPropertyListType(v);
    return false;
}

// Returns a new node that the caller owns, or null with `error` filled for a refused value.
plist_t fromVariant(const QVariant &v, QString &error)
{
    if (v.typeId() == QMetaType::Bool)
        return plist_new_bool(v.toBool() ? 1 : 0);
    // Must come before the general integer case, which would turn 2^63 into a negative number.
    if (isUnsignedBeyondSigned(v))
        return unsignedNode(v.toULongLong());
    // Negative numbers pass through as their two's complement bits, which libplist writes as
    // signed.
    if (isInteger(v))
        return plist_new_uint(uint64_t(v.toLongLong()));
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
            error = QStringLiteral("non-finite real");
            return nullptr;
        }
        return plist_new_real(d);
    }
    if (v.typeId() == QMetaType::QString) {
        if (!representable(v.toString(), error))
            return nullptr;
        return plist_new_string(v.toString().toUtf8().constData());
    }
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime date = v.toDateTime();
        if (!dateInRange(date, error))
            return nullptr;
        // Milliseconds since 1970 are shifted to the 2001 origin and divided as a double, so 1500
        // ms after that origin is stored as 1.5.
        return dateNode(double(date.toMSecsSinceEpoch() - kUnixOffset * 1000) / 1000.0);
    }
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
        plist_t array = plist_new_array();
        for (const QVariant &item : v.toList()) {
            plist_t child = fromVariant(item, error);
            if (!child) {
                // The array owns the children appended so far, so this frees them too.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    if (v.typeId() == QMetaType::QVariantMap) {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // A refused key and a refused value both end in a null child, with `error` set by
            // whichever check failed.
            plist_t child = representable(it.key(), error) ? fromVariant(it.value(), error) : nullptr;
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    error = notAPropertyListType(v);
    return nullptr;
}

} // namespace

// The tests run from cheap to costly, and libplist is reached only by binary input that passed all
// of them. maxNodes applies to the binary form alone; the XML reader gets just maxDepth.
DecodeResult decode(const QByteArray &bytes, qsizetype maxBytes, int maxDepth, qsizetype maxNodes)
{
    DecodeResult result;
    if (bytes.size() > maxBytes) {
        result.error = QStringLiteral("property list larger than %1 bytes").arg(maxBytes);
        return result;
    }
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("empty property list");
        return result;
    }
    if (!bytes.startsWith("bplist00")) {
        if (!startsLikeXml(bytes)) {
            result.error = QStringLiteral("not a property list: neither XML nor the binary form");
            return result;
        }
        Xml::ReadResult xml = Xml::read(bytes, maxDepth);
        if (xml.status != Xml::ReadResult::Status::Read) {
            result.error = xml.error;
            return result;
        }
        result.value = std::move(xml.value);
        result.damaged = std::move(xml.damaged);
        result.respelled = std::move(xml.respelled);
        result.repeated = std::move(xml.repeated);
        result.replaced = std::move(xml.replaced);
        result.unreadable = std::move(xml.unreadable);
        return result;
    }
    // This has to come before plist_from_bin: shared references can make a small file expand
    // enormously inside the parser.
    if (!withinLimits(bytes, maxNodes, maxDepth, &result.error))
        return result;
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    // Ownership is taken at once, so each return below frees the tree.
    PlistPtr root(raw);
    if (!root) {
        result.error = QStringLiteral("not a property list");
        return result;
    }
    QVariant value;
    // On failure `value` stays unset, though `replaced` and `damaged` may already name nodes met
    // earlier.
    if (!toVariant(root.get(), 0, maxDepth, value, result.error, QString(), result.replaced, result.damaged))
        return result;
    // Only a root that is itself an out-of-range date gets here. With nothing left to return, its
    // damage becomes the error, and the list is cleared so that it is not told twice.
    if (!value.isValid()) {
        result.error = QStringLiteral("the document is a damaged value (%1)").arg(result.damaged.value(0));
        result.damaged.clear();
        return result;
    }
    result.value = value;
    return result;
}

QByteArray encode(const QVariant &value, Format format, QString *error)
{
    QString err;
    if (format == Format::Xml) {
        // Xml::write is given no way to report a refusal, so the value is vetted in full first.
        if (check(value, err))
            return Xml::write(value);
        if (error)
            *error = err;
        return {};
    }
    // No prior check is needed here, because fromVariant refuses the same values while it builds.
    PlistPtr root(fromVariant(value, err));
    if (!root) {
        if (error)
            *error = err;
        return {};
    }
    char *out = nullptr;
    uint32_t len = 0;
    plist_to_bin(root.get(), &out, &len);
    QByteArray bytes(out, qsizetype(len));
    plist_to_bin_free(out);
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("encoding failed");
    return bytes;
}

// Bool is deliberately not in the list: it is a property-list type of its own and must not turn
// into a number.
bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isUnsignedBeyondSigned(const QVariant &value)
{
    const int type = value.typeId();
    // 2^63 - 1 still counts as signed; 2^63 is the first value to answer true. Narrower unsigned
    // types cannot reach it.
    return (type == QMetaType::ULongLong || type == QMetaType::ULong)
        && value.toULongLong() > quint64(std::numeric_limits<qint64>::max());
}

bool isPropertyListValue(const QVariant &value)
{
    QString err;
    return check(value, err);
}

QVariant normalized(const QVariant &value)
{
    // Tested first for the same reason as in fromVariant. Below the limit the type is unified: int
    // 5 and quint64 5 both become qint64 5.
    if (isUnsignedBeyondSigned(value))
        return QVariant::fromValue(value.toULongLong());
    if (isInteger(value))
        return QVariant(value.toLongLong());
    if (value.typeId() == QMetaType::Float)
        return QVariant(value.toDouble());
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(normalized(item));
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        // The loop changes a copy; the caller's map stays as it was.
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalized(it.value());
        return map;
    }
    // Decoded dates are in UTC, so a local one is turned into the same instant there.
    if (value.typeId() == QMetaType::QDateTime)
        return QVariant(value.toDateTime().toUTC());
    // Other types come back unchanged, including those that are no property-list values: this
    // function does not validate.
    return value;
}

} // namespace PropertyList
