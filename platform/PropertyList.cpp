#include "platform/PropertyList.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <plist/plist.h>

#include <cmath>
#include <memory>
#include <optional>

namespace PropertyList {
namespace {


struct PlistDeleter {
    void operator()(plist_t node) const { if (node) plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool toVariant(plist_t node, int depth, int maxDepth, QVariant &out, QString &error)
{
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
        plist_get_uint_val(node, &u);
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
        out = QVariant(QString::fromUtf8(p, qsizetype(len)));
        return true;
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char *p = plist_get_data_ptr(node, &len);
        out = QVariant(QByteArray(p, qsizetype(len)));
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (kUnixOffset + qint64(sec)) * 1000 + usec / 1000;
        out = QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
        return true;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            QVariant item;
            if (!toVariant(plist_array_get_item(node, i), depth + 1, maxDepth, item, error))
                return false;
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
            if (!value) {
                free(key);
                break;
            }
            QVariant item;
            const bool ok = toVariant(value, depth + 1, maxDepth, item, error);
            if (ok)
                map.insert(QString::fromUtf8(key), item);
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
    default:
        error = QStringLiteral("unsupported property-list node");
        return false;
    }
}

plist_t fromVariant(const QVariant &v, QString &error)
{
    if (v.typeId() == QMetaType::Bool)
        return plist_new_bool(v.toBool() ? 1 : 0);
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
    if (v.typeId() == QMetaType::QString)
        return plist_new_string(v.toString().toUtf8().constData());
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kUnixOffset * 1000;
        qint64 sec = ms / 1000;
        qint64 rem = ms % 1000;
        if (rem < 0) {
            rem += 1000;
            sec -= 1;
        }
        return plist_new_date(int32_t(sec), int32_t(rem * 1000));
    }
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
        plist_t array = plist_new_array();
        for (const QVariant &item : v.toList()) {
            plist_t child = fromVariant(item, error);
            if (!child) {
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
            plist_t child = fromVariant(it.value(), error);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    error = QStringLiteral("value of type %1 is not a property-list type").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"));
    return nullptr;
}

// A binary property list can refer to one object many times, so a few
// hundred bytes can expand into billions of nodes inside the parser: the
// object graph is measured before the parser sees it.
constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kHeaderSize = 8;

struct Measure
{
    qint64 nodes = 0;
    int height = 0;
};

class BinaryGraph
{
public:
    BinaryGraph(const QByteArray &bytes, qsizetype maxNodes, int maxDepth)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData()))
        , m_size(bytes.size())
        , m_maxNodes(maxNodes)
        , m_maxDepth(maxDepth)
    {
    }

    bool check(QString &error)
    {
        if (m_size < kHeaderSize + kTrailerSize + 1) {
            error = QStringLiteral("binary property list too short");
            return false;
        }
        const qsizetype trailer = m_size - kTrailerSize;
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        const quint64 count = readInt(trailer + 8, 8);
        const quint64 top = readInt(trailer + 16, 8);
        const quint64 tableOffset = readInt(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || count == 0
            || count > quint64(m_size) || top >= count || tableOffset < quint64(kHeaderSize)
            || tableOffset > quint64(trailer) || count * m_offsetSize > quint64(trailer) - tableOffset) {
            error = QStringLiteral("malformed binary property list trailer");
            return false;
        }
        m_count = count;
        m_tableOffset = qsizetype(tableOffset);
        const auto measure = visit(top, 0, error);
        return measure.has_value();
    }

private:
    quint64 readInt(qsizetype at, int bytes) const
    {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    // The references of a container object, or none for a leaf; false when malformed.
    bool references(quint64 index, QList<quint64> &refs, QString &error) const
    {
        const quint64 offset = readInt(m_tableOffset + qsizetype(index) * m_offsetSize, m_offsetSize);
        if (offset < quint64(kHeaderSize) || offset >= quint64(m_tableOffset)) {
            error = QStringLiteral("object offset out of range");
            return false;
        }
        qsizetype at = qsizetype(offset);
        const uchar marker = m_data[at++];
        const int type = marker >> 4;
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            return true;
        quint64 length = marker & 0xF;
        if (length == 0xF) {
            if (at >= m_tableOffset || (m_data[at] >> 4) != 0x1 || (m_data[at] & 0xF) > 3) {
                error = QStringLiteral("malformed container length");
                return false;
            }
            const int bytes = 1 << (m_data[at] & 0xF);
            ++at;
            if (at + bytes > m_tableOffset) {
                error = QStringLiteral("malformed container length");
                return false;
            }
            length = readInt(at, bytes);
            at += bytes;
        }
        const quint64 refCount = type == 0xD ? length * 2 : length;
        if (length > quint64(m_size) || refCount * m_refSize > quint64(m_tableOffset - at)) {
            error = QStringLiteral("container runs past its object table");
            return false;
        }
        for (quint64 i = 0; i < refCount; ++i) {
            const quint64 ref = readInt(at + qsizetype(i) * m_refSize, m_refSize);
            if (ref >= m_count) {
                error = QStringLiteral("object reference out of range");
                return false;
            }
            refs.append(ref);
        }
        return true;
    }

    std::optional<Measure> visit(quint64 index, int depth, QString &error)
    {
        if (depth > m_maxDepth) {
            error = QStringLiteral("property list nested too deeply");
            return std::nullopt;
        }
        if (const auto known = m_measured.constFind(index); known != m_measured.cend()) {
            if (depth + known->height - 1 > m_maxDepth) {
                error = QStringLiteral("property list nested too deeply");
                return std::nullopt;
            }
            return *known;
        }
        QList<quint64> refs;
        if (!references(index, refs, error))
            return std::nullopt;
        Measure measure{1, 1};
        for (quint64 ref : std::as_const(refs)) {
            const auto child = visit(ref, depth + 1, error);
            if (!child)
                return std::nullopt;
            measure.nodes += child->nodes;
            measure.height = std::max(measure.height, child->height + 1);
            if (measure.nodes > m_maxNodes) {
                error = QStringLiteral("property list expands to more than %1 objects").arg(m_maxNodes);
                return std::nullopt;
            }
        }
        m_measured.insert(index, measure);
        return measure;
    }

    const uchar *m_data;
    const qsizetype m_size;
    const qsizetype m_maxNodes;
    const int m_maxDepth;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    qsizetype m_tableOffset = 0;
    QHash<quint64, Measure> m_measured;
};

} // namespace

bool withinLimits(const QByteArray &bytes, qsizetype maxNodes, int maxDepth, QString *error)
{
    if (!bytes.startsWith("bplist"))
        return true;
    QString problem;
    BinaryGraph graph(bytes, maxNodes, maxDepth);
    if (graph.check(problem))
        return true;
    if (error)
        *error = problem;
    return false;
}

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
    if (!withinLimits(bytes, maxNodes, maxDepth, &result.error))
        return result;
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        result.error = QStringLiteral("not a property list");
        return result;
    }
    QVariant value;
    if (!toVariant(root.get(), 0, maxDepth, value, result.error))
        return result;
    result.value = value;
    return result;
}

QByteArray encode(const QVariant &value, Format format, QString *error)
{
    QString err;
    PlistPtr root(fromVariant(value, err));
    if (!root) {
        if (error)
            *error = err;
        return {};
    }
    char *out = nullptr;
    uint32_t len = 0;
    if (format == Format::Xml) {
        plist_to_xml(root.get(), &out, &len);
    } else {
        plist_to_bin(root.get(), &out, &len);
    }
    QByteArray bytes(out, qsizetype(len));
    if (format == Format::Xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("encoding failed");
    return bytes;
}

bool isPropertyListValue(const QVariant &value)
{
    QString err;
    PlistPtr root(fromVariant(value, err));
    return bool(root);
}

QVariant normalized(const QVariant &value)
{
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
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalized(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QDateTime)
        return QVariant(value.toDateTime().toUTC());
    return value;
}

} // namespace PropertyList
