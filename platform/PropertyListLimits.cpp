// What outside bytes must satisfy before libplist sees them: libplist walks
// and frees its trees recursively and asserts on some string contents, so a
// small hostile file could otherwise abort the program.
#include "platform/PropertyList.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace PropertyList {
namespace {

// A binary property list can refer to one object many times, so a few
// hundred bytes can expand into billions of nodes inside the parser: the
// object graph is measured before the parser sees it. Strings with a zero
// code unit are refused too: libplist aborts on such a dictionary key.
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

    // The length of a variable-size object whose marker is at `at`; `at`
    // moves to its contents.
    std::optional<quint64> objectLength(qsizetype &at, const uchar marker, QString &error) const
    {
        quint64 length = marker & 0xF;
        if (length != 0xF)
            return length;
        if (at >= m_tableOffset || (m_data[at] >> 4) != 0x1 || (m_data[at] & 0xF) > 3) {
            error = QStringLiteral("malformed object length");
            return std::nullopt;
        }
        const int bytes = 1 << (m_data[at] & 0xF);
        ++at;
        if (at + bytes > m_tableOffset) {
            error = QStringLiteral("malformed object length");
            return std::nullopt;
        }
        length = readInt(at, bytes);
        at += bytes;
        return length;
    }

    // ASCII (0x5) and UTF-16 (0x6) strings; 0x7 is read as a string by
    // some readers and gets the same check.
    bool checkString(qsizetype at, const uchar marker, QString &error) const
    {
        const int type = marker >> 4;
        const auto length = objectLength(at, marker, error);
        if (!length)
            return false;
        const int unit = type == 0x6 ? 2 : 1;
        if (*length > quint64(m_tableOffset - at) / unit) {
            error = QStringLiteral("string runs past its object table");
            return false;
        }
        for (quint64 i = 0; i < *length; ++i) {
            const qsizetype p = at + qsizetype(i) * unit;
            if (m_data[p] == 0 && (unit == 1 || m_data[p + 1] == 0)) {
                error = QStringLiteral("string contains U+0000");
                return false;
            }
        }
        return true;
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
        if (type == 0x5 || type == 0x6 || type == 0x7)
            return checkString(at, marker, error);
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            return true;
        const auto length = objectLength(at, marker, error);
        if (!length)
            return false;
        const quint64 refCount = type == 0xD ? *length * 2 : *length;
        if (*length > quint64(m_size) || refCount * m_refSize > quint64(m_tableOffset - at)) {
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

// How deep libplist's XML reader nests containers on these bytes. It steps
// through the text exactly as libplist 2.2 does (the same helpers, the same
// places where it gives up), so that no comment, quoted attribute or
// declaration can hide a closing tag from one and not from the other; it
// only counts. Stopping where libplist stops is exact; going on where it
// would stop can only raise the count, never lower it.
class XmlNesting
{
public:
    explicit XmlNesting(QByteArrayView text) : s(text.data()), end(text.size()) {}

    // The deepest level of a container (the root is 1).
    int measure()
    {
        while (pos < end) {
            skipSpace();
            if (pos >= end || s[pos] != '<' || ++pos >= end)
                break;
            if (s[pos] == '?') {
                findText("?>", true);
                if (!at("?>"))
                    break;
                pos += 2;
            } else if (s[pos] == '!') {
                if (!declaration())
                    break;
            } else if (!element()) {
                break;
            }
        }
        return m_deepest;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipSpace()
    {
        while (pos < end && isSpace(s[pos]))
            ++pos;
    }
    bool at(const char *text) const
    {
        const qsizetype n = qsizetype(std::strlen(text));
        return pos <= end - n && std::memcmp(s + pos, text, size_t(n)) == 0;
    }
    void findChar(char c, bool skipQuotes)
    {
        while (pos < end && s[pos] != c) {
            if (skipQuotes && c != '"' && s[pos] == '"') {
                ++pos;
                findChar('"', false);
                if (pos >= end)
                    return;
            }
            ++pos;
        }
    }
    // Stops at the text, or at end - length when it is not found before.
    void findText(const char *text, bool skipQuotes)
    {
        const qsizetype n = qsizetype(std::strlen(text));
        while (pos < end - n) {
            if (std::memcmp(s + pos, text, size_t(n)) == 0)
                return;
            if (skipQuotes && s[pos] == '"') {
                ++pos;
                findChar('"', false);
                if (pos >= end)
                    return;
            }
            ++pos;
        }
    }
    void findAny(const char *chars, bool skipQuotes)
    {
        while (pos < end) {
            if (skipQuotes && s[pos] == '"') {
                ++pos;
                findChar('"', false);
                if (pos >= end)
                    return;
            }
            if (std::strchr(chars, s[pos]))
                return;
            ++pos;
        }
    }

    // After "<!": a comment or a document type.
    bool declaration()
    {
        if (end - pos > 3 && at("!--")) {
            pos += 3;
            findText("-->", false);
            if (!at("-->"))
                return false;
            pos += 3;
            return true;
        }
        if (!(end - pos > 8 && at("!DOCTYPE")))
            return false;
        pos += 8;
        while (pos < end) {
            findAny(" \t\r\n[>", true);
            if (pos >= end)
                return false;
            if (s[pos] == '[') {
                findText("]>", true);
                if (!at("]>"))
                    return false;
                pos += 2;
                return true;
            }
            if (s[pos] == '>') {
                ++pos;
                return true;
            }
            skipSpace();
        }
        return true;
    }

    // The text of a leaf element up to its closing tag, comments and
    // character data included.
    bool leafText(QByteArrayView tag, bool skipLeadingSpace)
    {
        if (skipLeadingSpace)
            skipSpace();
        for (;;) {
            findChar('<', false);
            if (pos >= end || ++pos >= end)
                return false;
            if (s[pos] == '/')
                break;
            if (s[pos] != '!' || ++pos >= end - 1)
                return false;
            if (s[pos] == '-' && s[pos + 1] == '-') {
                pos += 2;
                findText("-->", false);
                if (!at("-->"))
                    return false;
                pos += 3;
            } else if (s[pos] == '[' && ++pos < end - 8 && at("CDATA[")) {
                pos += 6;
                findText("]]>", false);
                if (!at("]]>"))
                    return false;
                pos += 3;
            } else {
                return false;
            }
        }
        ++pos;
        if (pos >= end - tag.size() || std::memcmp(s + pos, tag.data(), size_t(tag.size())) != 0)
            return false;
        pos += tag.size();
        skipSpace();
        if (pos >= end || s[pos] != '>')
            return false;
        ++pos;
        return true;
    }

    // After "<": one tag, and the text of a leaf element.
    bool element()
    {
        const qsizetype start = pos;
        findAny(" \r\n\t<>", false);
        if (pos >= end)
            return false;
        const QByteArrayView token(s + start, pos - start);
        if (s[pos] != '>')
            findAny("<>", true);
        if (pos >= end || s[pos] != '>')
            return false;
        QByteArrayView tag = token;
        const bool empty = s[pos - 1] == '/';
        if (empty && pos - start - 1 < token.size())
            tag = token.first(pos - start - 1);
        ++pos;

        if (tag == "plist") {
            if (m_path.empty() && m_haveRoot)
                return false;
            m_path.push_back('p');
            return !empty;
        }
        if (tag == "/plist") {
            if (m_path.empty() || m_path.back() != 'p')
                return false;
            m_path.pop_back();
            return true;
        }
        if (tag == "dict" || tag == "array") {
            // The root becomes the parent of what follows even when empty.
            const int level = m_haveRoot ? m_parentLevel + 1 : 1;
            m_deepest = std::max(m_deepest, level);
            if (!m_haveRoot || !empty)
                m_parentLevel = level;
            m_haveRoot = true;
            if (!empty)
                m_path.push_back(tag == "dict" ? 'd' : 'a');
            return true;
        }
        if (!tag.isEmpty() && tag.front() == '/') {
            const char kind = tag == "/dict" ? 'd' : tag == "/array" ? 'a' : '?';
            if (m_path.empty() || m_path.back() != kind)
                return false;
            m_path.pop_back();
            return --m_parentLevel > 0;
        }
        const bool spaceBeforeText = tag != "string" && tag != "key";
        if (tag != "string" && tag != "key" && tag != "integer" && tag != "real" && tag != "data"
            && tag != "date" && tag != "true" && tag != "false")
            return false;
        if (!empty && !leafText(token, spaceBeforeText))
            return false;
        // A leaf as the whole document ends it.
        if (!m_haveRoot)
            return false;
        return true;
    }

    const char *s;
    const qsizetype end;
    qsizetype pos = 0;
    std::vector<char> m_path;
    bool m_haveRoot = false;
    int m_parentLevel = 0;
    int m_deepest = 0;
};

} // namespace

// Anything else (random bytes, another format) is no property list at all.
bool startsLikeXml(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '<';
    }
    return false;
}

bool withinLimits(const QByteArray &bytes, qsizetype maxNodes, int maxDepth, QString *error)
{
    QString problem;
    if (bytes.startsWith("bplist00")) {
        BinaryGraph graph(bytes, maxNodes, maxDepth);
        if (graph.check(problem))
            return true;
    } else if (!startsLikeXml(bytes)) {
        problem = QStringLiteral("not a property list: neither XML nor the binary form");
    } else if (bytes.contains('\0')) {
        problem = QStringLiteral("text contains U+0000");
    } else if (XmlNesting(bytes).measure() > maxDepth + 1) {
        problem = QStringLiteral("property list nested too deeply");
    } else {
        return true;
    }
    if (error)
        *error = problem;
    return false;
}

} // namespace PropertyList
