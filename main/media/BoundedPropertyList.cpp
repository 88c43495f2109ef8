/*
 * Measures how far a binary property list would expand before PropertyList::decode may parse it.
 * decode() checks the byte size, then withinLimits() hands binary input to a BinaryGraph, which
 * validates the trailer and walks the references depth first from the top object. An object's
 * measure is stored once complete, so a shared object is measured once but counted at each
 * reference. The first problem ends the walk, and its text goes back to the caller.
 */
#include "main/media/BoundedPropertyList.h"

#include <QHash>

namespace BoundedPropertyList {
namespace {

constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kHeaderSize = 8;

// The expansion of one object, itself included: a leaf is 1 node of height 1, an array of two
// leaves 3 nodes of height 2.
struct Measure
{
    qint64 nodes = 0;
    int height = 0;
};

// Keeps a bare pointer into the caller's bytes, so they must outlive the graph.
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
        // The later table reads rely on these bounds. The count is held to the file size before it
        // is multiplied, so the product cannot overflow, and the table offset to the trailer
        // before the subtraction, which would otherwise wrap.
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
        // The index is below m_count: check() tests the top object, and the loop below tests the
        // references.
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
        // A low nibble of 0xF means that an integer with the length follows: the bytes AF 11 01 2C
        // give 1 << 1 = 2 length bytes and 0x012C = 300 references.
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
        // A dictionary has a key and a value reference per entry. The length is tested first
        // because a huge one could make refCount wrap and pass the second test.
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
        // A known object may now sit deeper than at its first visit. With a limit of 4, one of
        // height 3 met at depth 3 reaches 3 + 3 - 1 = 5 and is refused.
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
            // Ten references to one array of ten leaves count as 1 + 10 * 11 = 111 nodes. Testing
            // after each child stops the sum before it can grow far past the limit.
            if (measure.nodes > m_maxNodes) {
                error = QStringLiteral("property list expands to more than %1 objects").arg(m_maxNodes);
                return std::nullopt;
            }
        }
        // Stored only after the children are done, so an object that leads back to itself is not
        // found in the map and recurses until the depth limit refuses it.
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

PropertyList::DecodeResult decode(const QByteArray &bytes, qsizetype maxBytes, int maxDepth, qsizetype maxNodes)
{
    PropertyList::DecodeResult result;
    if (bytes.size() > maxBytes) {
        result.error = QStringLiteral("property list larger than %1 bytes").arg(maxBytes);
        return result;
    }
    if (!withinLimits(bytes, maxNodes, maxDepth, &result.error))
        return result;
    return PropertyList::decode(bytes, maxBytes, maxDepth);
}

} // namespace BoundedPropertyList
