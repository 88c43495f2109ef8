/*
 * Turns a QVariant tree into an XML property list and parses one back, reporting what it had to
 * drop or read differently. Writing is one recursive pass that appends to a single buffer. Reading
 * moves one shared cursor over the caller's bytes: scan() cuts them into items, document() handles
 * the prolog and the outer element, and value() recurses through dictionary() and array(). Two
 * kinds of failure are kept apart. A refusal stops everything and makes the functions return
 * false, while a damaged value is only noted with its path, left out of the result, and reading
 * goes on.
 */
#include "platform/PropertyListXml.h"

#include "platform/Clock.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QStringDecoder>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <algorithm>

namespace PropertyList::Xml {
namespace {

// Ends in a newline, and the root value is written at depth 0, so the root starts at the same
// column as the plist tag instead of one tab in.
constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Every branch of value() ends its output with a newline and starts with its own tabs. Callers can
// therefore write members one after another without adding separators.
class Writer
{
public:
    QByteArray out;

    // Recursion follows the nesting of the variant, with `depth` being the number of tabs before
    // this value's own tag. The type tests run in order and the last branch takes whatever is
    // left, so a new type needs its test before that branch.
    void value(const QVariant &v, int depth)
    {
        const int type = v.typeId();
        tabs(depth);
        if (type == QMetaType::Bool) {
            out += v.toBool() ? "<true/>\n" : "<false/>\n";
        } else if (isIntegerType(type)) {
            // The longest outputs are 20 characters: a 64-bit unsigned maximum, or 19 digits with
            // a minus sign. to_chars writes no terminating zero, so the length has to come from
            // the pointer it returns.
            char digits[24];
            const auto end = isUnsignedBeyondSigned(v)
                ? std::to_chars(digits, digits + sizeof digits, v.toULongLong()).ptr
                : std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
            leaf("integer", QByteArrayView(digits, end - digits));
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            leaf("real", real(v.toDouble()));
        } else if (type == QMetaType::QString) {
            out += "<string>";
            escaped(v.toString().toUtf8());
            out += "</string>\n";
        } else if (type == QMetaType::QByteArray) {
            data(v.toByteArray(), depth);
        } else if (type == QMetaType::QDateTime) {
            leaf("date", date(v.toDateTime()));
        } else if (type == QMetaType::QVariantMap) {
            // The map iterates in key order, so equal maps give equal bytes. The reader's
            // insertion at the end of its map is also cheapest with keys in this order.
            const QVariantMap map = v.toMap();
            if (map.isEmpty()) {
                out += "<dict/>\n";
                return;
            }
            out += "<dict>\n";
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                tabs(depth + 1);
                out += "<key>";
                escaped(it.key().toUtf8());
                out += "</key>\n";
                // A key and its value are siblings in this format, so both get depth + 1 and the
                // value puts in its own tabs.
                value(it.value(), depth + 1);
            }
            tabs(depth);
            out += "</dict>\n";
        } else {
            // Types not matched above are taken as lists. One that QVariant cannot convert to a
            // list yields an empty list here and is written as an empty array.
            const QVariantList list = v.toList();
            if (list.isEmpty()) {
                out += "<array/>\n";
                return;
            }
            out += "<array>\n";
            for (const QVariant &item : list)
                value(item, depth + 1);
            tabs(depth);
            out += "</array>\n";
        }
    }

private:
    void tabs(int count) { out.append(qsizetype(count), '\t'); }

    void leaf(const char *tag, QByteArrayView text)
    {
        out += '<';
        out += tag;
        out += '>';
        out.append(text);
        out += "</";
        out += tag;
        out += ">\n";
    }

    // The three characters libplist escapes; everything else goes as it is.
    void escaped(QByteArrayView text)
    {
        // Copies whole runs between special characters instead of single bytes. For a, less-than,
        // b the loop appends "a" and the entity at index 1, sets `start` to 2, and the append
        // after the loop adds "b". Working on UTF-8 bytes is fine because the bytes of a
        // multi-byte character never equal these ASCII ones.
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char *entity = nullptr;
            switch (text[i]) {
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '&': entity = "&amp;"; break;
            default: continue;
            }
            out.append(text.sliced(start, i - start));
            out += entity;
            start = i + 1;
        }
        out.append(text.sliced(start));
    }

    // Seventeen significant digits, and zero of either sign as "0.0".
    static QByteArray real(double d)
    {
        // Negative zero compares equal to 0 as well. Without this branch to_chars would give "0"
        // and "-0".
        if (d == 0)
            return QByteArrayLiteral("0.0");
        // Seventeen digits, a sign, a point and an exponent such as "e-308" come to 24 characters,
        // so 32 hold any double. The precision is enough to read the same double back, at the
        // price of spellings such as 0.10000000000000001 for 0.1.
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, 17).ptr;
        return QByteArray(digits, end - digits);
    }

    // Whole seconds, cut toward the reference date (as libplist converts
    // its double). The year has four digits: libplist writes fewer before
    // the year 1000 ("1-01-01"), which other property-list readers refuse.
    static QByteArray date(const QDateTime &when)
    {
        // The cast to qint64 cuts toward zero, and zero here is the reference date, not the Unix
        // epoch. So 1.5 seconds after the reference gives 1 and 1.5 seconds before it gives -1,
        // the later of the two whole seconds. Cutting the Unix time directly would move the point
        // where the direction changes.
        const double reference = double(when.toMSecsSinceEpoch() - kUnixOffset * 1000) / 1000.0;
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(reference) + kUnixOffset, Qt::UTC);
        const QDate d = utc.date();
        const QTime t = utc.time();
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                                         t.hour(), t.minute(), t.second());
        return QByteArray(text, length);
    }

    // Base64 in lines whose width shrinks with the indentation (at most
    // eight tabs), between tags on lines of their own.
    void data(const QByteArray &bytes, int depth)
    {
        out += "<data>\n";
        const int indent = std::min(depth, 8);
        // A tab counts as 8 of 76 columns, and each 4 characters hold 3 bytes. Depth 0 gives 76 /
        // 4 * 3 = 57 bytes a line, depth 1 gives 51, depth 8 gives 9. The cap at eight keeps this
        // positive: at depth 10 it would be -3 and the loop would step backwards. A multiple of
        // three also keeps padding out of every line but the last.
        const qsizetype perLine = ((76 - (indent << 3)) >> 2) * 3;
        for (qsizetype at = 0; at < bytes.size(); at += perLine) {
            tabs(indent);
            out += bytes.sliced(at, std::min(perLine, bytes.size() - at)).toBase64();
            out += '\n';
        }
        // The closing tag lines up with the opening one, which value() indented by the full depth,
        // while the lines between stop at eight tabs. Empty bytes give just the two tags.
        tabs(depth);
        out += "</data>\n";
    }
};

using Status = ReadResult::Status;

// Where a value sits, for naming a damaged one: a key of a dictionary or an
// index of an array, below the place `up` names.
struct Place
{
    // The places form a chain through the stack frames of the calls that are still running.
    // Nothing is owned, so a Place must not outlive the call that made it; only the text from
    // path() may be kept.
    const Place *up = nullptr;
    const QString *key = nullptr;
    qsizetype index = 0;

    QString path() const
    {
        // Builds the text from the root down. Key "a" holding an array whose member 2 is a
        // dictionary with key "b" gives "a[2]/b"; the slash is left out when nothing stands above.
        QString above = up ? up->path() : QString();
        if (key)
            return above.isEmpty() ? *key : above + QLatin1Char('/') + *key;
        return above + QStringLiteral("[%1]").arg(index);
    }
};

// One piece of markup or text, as the scanner meets it.
struct Item
{
    // Error is the default on purpose: scan() can return the item as it stands after a refusal,
    // and `Item{}` means failure to its callers.
    enum Kind { Text, CData, Skipped, Start, End, Doctype, Eof, Error } kind = Error;
    // A view into the document's bytes, not a copy.
    QByteArrayView name; // Start and End
    bool empty = false;  // Start: "<x/>"
    qsizetype from = 0;  // where the item starts
    // Bounds of the raw bytes, end excluded. References in Text are still unexpanded; for CData
    // the range leaves out the opening and closing marks.
    qsizetype textFrom = 0, textTo = 0; // Text and CData
};

// Entities can refer to entities: what one document may expand to, in
// bytes, and how deep references may go, so that a few declarations cannot
// make gigabytes out of a small file. Each reference costs at least one.
constexpr qint64 kExpansionBudget = 4 * 1024 * 1024;
// References in element text count as level 0, so levels 0 to 15 expand and the next one is turned
// down. An entity that refers to itself ends here too.
constexpr int kEntityDepth = 16;

// Meant for one run: the cursor, the entity table, the budget and the notes are set up once, and
// run() moves the notes out. The functions that parse return false only to say that the whole
// document is refused; damage inside a value still returns true.
class Reader
{
public:
    // Only the pointer and the size are kept, so `bytes` has to stay alive and unchanged until
    // run() returns.
    Reader(const QByteArray &bytes, int maxDepth)
        : s(bytes.constData()), n(bytes.size()), m_maxDepth(maxDepth)
    {
        // A leading byte order mark is stepped over. Byte numbers in messages still count from the
        // start of the buffer, mark included.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            pos = 3;
    }

    ReadResult run()
    {
        ReadResult result;
        result.status = Status::Refused;
        QVariant root;
        if (!document(root)) {
            result.error = m_refusal;
            return result;
        }
        // Without a root there is nothing to hand back, so damage to the root itself becomes a
        // refusal that names the first damage noted. A root dictionary or array with damaged
        // members does not end here, since the container itself is valid.
        if (!root.isValid()) {
            result.error = QStringLiteral("the document is a damaged value (%1)").arg(m_damaged.value(0));
            return result;
        }
        result.status = Status::Read;
        result.value = std::move(root);
        result.damaged = std::move(m_damaged);
        result.respelled = std::move(m_respelled);
        result.repeated = std::move(m_repeated);
        result.replaced = std::move(m_replaced);
        result.unreadable = std::move(m_unreadable);
        return result;
    }

private:
    // Keeps the first reason, since later ones tend to follow from it. Returns false so that
    // callers can write `return refuse(...)`. The text in `m_refusal` is also a flag: dictionary()
    // and array() test it to learn why their loop ended.
    bool refuse(const QString &why)
    {
        if (m_refusal.isEmpty())
            m_refusal = why;
        return false;
    }

    // The length test comes first because the buffer is treated as ending at `n`; near the end a
    // longer `text` gives false instead of reading on.
    bool at(const char *text) const
    {
        const qsizetype length = qsizetype(std::strlen(text));
        return n - pos >= length && std::memcmp(s + pos, text, size_t(length)) == 0;
    }

    // From `from`, where `text` starts, or -1.
    qsizetype find(const char *text, qsizetype from) const
    {
        const qsizetype length = qsizetype(std::strlen(text));
        for (qsizetype i = from; i + length <= n;) {
            const void *hit = std::memchr(s + i, text[0], size_t(n - i));
            if (!hit)
                return -1;
            // memchr jumps to the next byte that could start a match, and only there is the whole
            // text compared. After a mismatch the search moves by one byte, so in "a--->" the
            // close "-->" fails at 1 and is found at 2.
            i = static_cast<const char *>(hit) - s;
            if (i + length > n)
                return -1;
            if (std::memcmp(s + i, text, size_t(length)) == 0)
                return i;
            ++i;
        }
        return -1;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // The slash ends a name so that an empty tag such as x followed by "/>" is named "x". The
    // opening bracket ends it too, so a name never runs into the next tag.
    static bool isNameEnd(char c) { return isSpace(c) || c == '/' || c == '>' || c == '<'; }

    // An empty range counts as only space.
    bool onlySpace(qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i)
            if (!isSpace(s[i]))
                return false;
        return true;
    }

    // Past the next `close` outside quotes; false at the end of the bytes.
    bool skipQuoted(char close)
    {
        // A quoted string is jumped over whole, so a closing bracket inside an attribute's value
        // does not end the tag. `pos` is first put on the closing quote and then moved past it by
        // the common increment. On success `pos` is one past `close`.
        while (pos < n && s[pos] != close) {
            if (s[pos] == '"' || s[pos] == '\'') {
                const char *quote = static_cast<const char *>(std::memchr(s + pos + 1, s[pos], size_t(n - pos - 1)));
                if (!quote)
                    return false;
                pos = quote - s;
            }
            ++pos;
        }
        if (pos >= n)
            return false;
        ++pos;
        return true;
    }

    // Returns the item at `pos` and moves `pos` past it. The exception is a Doctype, where `pos`
    // stays at its start: the caller must either run doctype() or give up, as scanning again would
    // return the same item forever. Start and End tags are not matched here; that is up to the
    // callers.
    Item scan()
    {
        Item item;
        item.from = pos;
        if (pos >= n) {
            item.kind = Item::Eof;
            return item;
        }
        if (s[pos] != '<') {
            const void *lt = std::memchr(s + pos, '<', size_t(n - pos));
            item.kind = Item::Text;
            item.textFrom = pos;
            // Text ends at the next tag or at the end of the bytes. It holds at least one byte,
            // because the byte at `pos` is no opening bracket.
            item.textTo = pos = lt ? static_cast<const char *>(lt) - s : n;
            return item;
        }
        // Comments, character data and processing instructions, up to their end.
        static constexpr struct
        {
            const char *open, *close;
            Item::Kind kind;
            const char *what;
        } kSections[] = {{"<!--", "-->", Item::Skipped, "a comment"},
                         {"<![CDATA[", "]]>", Item::CData, "a CDATA section"},
                         {"<?", "?>", Item::Skipped, "a processing instruction"}};
        // These have to be tried before the tag code below, which would take a comment's "!" as
        // the start of a name and refuse it.
        for (const auto &section : kSections) {
            if (!at(section.open))
                continue;
            // The search for the end starts after the opening mark, so the dashes that open a
            // comment cannot also close it.
            const qsizetype from = pos + qsizetype(std::strlen(section.open));
            const qsizetype close = find(section.close, from);
            if (close < 0) {
                refuse(QStringLiteral("%1 is not closed").arg(QLatin1String(section.what)));
                return item;
            }
            item.kind = section.kind;
            item.textFrom = from;
            item.textTo = close;
            pos = close + qsizetype(std::strlen(section.close));
            return item;
        }
        if (at("<!DOCTYPE")) {
            item.kind = Item::Doctype;
            return item;
        }
        const bool closing = at("</");
        pos += closing ? 2 : 1;
        const qsizetype nameFrom = pos;
        while (pos < n && !isNameEnd(s[pos]))
            ++pos;
        item.name = QByteArrayView(s + nameFrom, pos - nameFrom);
        // Catches an opening bracket followed directly by a space, bracket or slash, and
        // declarations met outside a document type.
        if (item.name.isEmpty() || item.name.front() == '!') {
            refuse(QStringLiteral("markup that is no element at byte %1").arg(item.from));
            return item;
        }
        // Attributes say nothing a property list needs.
        if (!skipQuoted('>')) {
            refuse(QStringLiteral("a tag is not closed at byte %1").arg(item.from));
            return item;
        }
        // `pos` is just past the closing bracket, so the byte at `pos - 2` is the one before it. A
        // slash at the end of a quoted attribute does not count, since the quote stands between.
        item.empty = !closing && s[pos - 2] == '/' && pos - 2 >= nameFrom;
        // Space after the name of an end tag is accepted, anything else is refused.
        if (closing && !onlySpace(nameFrom + item.name.size(), pos - 1)) {
            refuse(QStringLiteral("an end tag holds more than its name at byte %1").arg(item.from));
            return item;
        }
        item.kind = closing ? Item::End : Item::Start;
        return item;
    }

    // After "<!DOCTYPE": its name and identifiers, and the declarations of
    // its internal subset. Entities declared there are expanded where they
    // are used; everything else in it is skipped.
    bool doctype()
    {
        // Steps over the nine bytes of the opening mark, at which scan() left the cursor. The loop
        // then looks for the subset's bracket or the end, jumping over quoted identifiers because
        // they may hold either character.
        pos += 9;
        while (pos < n && s[pos] != '[' && s[pos] != '>') {
            if (s[pos] == '"' || s[pos] == '\'') {
                const char *quote = static_cast<const char *>(std::memchr(s + pos + 1, s[pos], size_t(n - pos - 1)));
                if (!quote)
                    return refuse(QStringLiteral("the document type is not closed"));
                pos = quote - s;
            }
            ++pos;
        }
        if (pos < n && s[pos] == '[') {
            ++pos;
            // Each turn skips space and then takes one declaration, comment, instruction or
            // parameter reference. Each of these moves `pos` forward or refuses, so the loop ends.
            for (;;) {
                while (pos < n && isSpace(s[pos]))
                    ++pos;
                if (pos >= n)
                    return refuse(QStringLiteral("the document type is not closed"));
                if (s[pos] == ']') {
                    ++pos;
                    break;
                }
                if (at("<!--") || at("<?")) {
                    const bool comment = at("<!--");
                    const qsizetype close = find(comment ? "-->" : "?>", pos + 2);
                    if (close < 0)
                        return refuse(QStringLiteral("the document type is not closed"));
                    pos = close + (comment ? 3 : 2);
                } else if (at("<!ENTITY")) {
                    // Has to be tested before the general declaration branch, which would skip the
                    // entity unread and make later references to it undeclared.
                    if (!entityDeclaration())
                        return false;
                } else if (at("<!")) {
                    // Other declarations are passed over with quotes respected, so a bracket
                    // inside a default value does not cut them short.
                    if (!skipQuoted('>'))
                        return refuse(QStringLiteral("the document type is not closed"));
                } else if (s[pos] == '%') {
                    // A parameter entity's reference: its declarations are
                    // not read, so what it would add is not either.
                    const void *semicolon = std::memchr(s + pos, ';', size_t(n - pos));
                    if (!semicolon)
                        return refuse(QStringLiteral("the document type is not closed"));
                    pos = static_cast<const char *>(semicolon) - s + 1;
                } else {
                    return refuse(QStringLiteral("the document type holds text that is no declaration"));
                }
            }
            while (pos < n && isSpace(s[pos]))
                ++pos;
        }
        if (pos >= n || s[pos] != '>')
            return refuse(QStringLiteral("the document type is not closed"));
        ++pos;
        return true;
    }

    // Starts at the opening mark and ends after the closing bracket. It reads an optional percent
    // sign, the name, and then either a quoted text or something else, which is taken as an
    // external identifier. Nothing is fetched for an external entity; it is remembered so that a
    // reference can be reported as such.
    bool entityDeclaration()
    {
        pos += 8;
        const auto space = [&] {
            const qsizetype from = pos;
            while (pos < n && isSpace(s[pos]))
                ++pos;
            return pos > from;
        };
        const auto word = [&] {
            const qsizetype from = pos;
            while (pos < n && !isSpace(s[pos]) && s[pos] != '>' && s[pos] != '"' && s[pos] != '\'')
                ++pos;
            return QByteArrayView(s + from, pos - from);
        };
        space();
        const bool parameter = pos < n && s[pos] == '%';
        if (parameter) {
            ++pos;
            space();
        }
        const QByteArray name = word().toByteArray();
        space();
        Entity entity;
        if (pos < n && (s[pos] == '"' || s[pos] == '\'')) {
            const char *quote = static_cast<const char *>(std::memchr(s + pos + 1, s[pos], size_t(n - pos - 1)));
            if (!quote)
                return refuse(QStringLiteral("the document type is not closed"));
            // The view leaves out both quotes and points into the document. References inside the
            // text are not looked at until the entity is used, so it may mention entities declared
            // after it.
            entity.text = QByteArrayView(s + pos + 1, quote - s - pos - 1);
            pos = quote - s + 1;
        } else {
            entity.external = true;
        }
        if (!skipQuoted('>'))
            return refuse(QStringLiteral("the document type is not closed"));
        // The first declaration of a name holds.
        if (!parameter && !name.isEmpty() && !m_entities.contains(name))
            m_entities.insert(name, entity);
        return true;
    }

    // Text with its references replaced, appended to `out` as UTF-8; a
    // reference that cannot be replaced fills `problem`.
    void expand(QByteArrayView raw, QByteArray &out, QString &problem, int level)
    {
        // Appends plain runs and replaced references in turn. With "x", a reference to amp and
        // "y", it appends "x", then the ampersand, then "y". On a problem `out` keeps what was
        // appended so far, so callers have to look at `problem` before they use it.
        qsizetype from = 0;
        while (from < raw.size()) {
            const void *amp = std::memchr(raw.data() + from, '&', size_t(raw.size() - from));
            const qsizetype ref = amp ? static_cast<const char *>(amp) - raw.data() : raw.size();
            out.append(raw.sliced(from, ref - from));
            if (ref == raw.size())
                return;
            constexpr qsizetype kLongestName = 64;
            // One byte more than the longest name, to leave room for the semicolon. An ampersand
            // with no semicolon within these 65 bytes, or with one right behind it, starts no
            // reference. This also keeps the search short when a text holds many bare ampersands.
            const QByteArrayView rest = raw.sliced(ref + 1, std::min(raw.size() - ref - 1, kLongestName + 1));
            const qsizetype semicolon = rest.indexOf(';');
            if (semicolon < 1) {
                problem = QStringLiteral("an ampersand that starts no reference");
                return;
            }
            const QByteArrayView name = rest.first(semicolon);
            from = ref + 1 + semicolon + 1;
            if (name.front() == '#') {
                if (!character(name.sliced(1), out)) {
                    problem = QStringLiteral("a malformed character reference &%1;").arg(QString::fromUtf8(name));
                    return;
                }
                continue;
            }
            // The five predefined names come before the table, so a declaration cannot change
            // them. The character they give is not scanned again: an escaped ampersand followed by
            // "lt;" stays those four characters.
            if (name == "lt") out += '<';
            else if (name == "gt") out += '>';
            else if (name == "amp") out += '&';
            else if (name == "quot") out += '"';
            else if (name == "apos") out += '\'';
            else if (!entity(name, out, problem, level))
                return;
        }
    }

    bool entity(QByteArrayView name, QByteArray &out, QString &problem, int level)
    {
        const auto found = m_entities.constFind(name.toByteArray());
        const QString shown = QString::fromUtf8(name);
        if (found == m_entities.cend()) {
            problem = QStringLiteral("the undeclared entity &%1;").arg(shown);
            return false;
        }
        if (found->external) {
            problem = QStringLiteral("the external entity &%1;, which is not read").arg(shown);
            return false;
        }
        // Only a literal bracket in the declared text is turned down. A reference to lt inside the
        // text passes and becomes an ordinary character of the value.
        if (found->text.contains('<')) {
            problem = QStringLiteral("the entity &%1;, which holds markup").arg(shown);
            return false;
        }
        // The budget covers the whole document and is not refilled for each value. An entity of 10
        // bytes costs 11 at each use, and an empty one costs 1, so even references that add
        // nothing run out. Once it is below zero, each later use of a declared internal entity
        // makes its value damaged.
        m_budget -= found->text.size() + 1;
        if (level >= kEntityDepth || m_budget < 0) {
            problem = QStringLiteral("the entity &%1;, which expands too far").arg(shown);
            return false;
        }
        // The entity's own references are expanded one level deeper and into the same `out`, so no
        // copies of partial results are made.
        expand(found->text, out, problem, level + 1);
        return problem.isEmpty();
    }

    // "x41" or "65" after "&#", as UTF-8. Halves of surrogate pairs and
    // numbers beyond Unicode go in as a byte no UTF-8 decoder takes, so that
    // each reads as one U+FFFD and is named like other such bytes.
    static bool character(QByteArrayView digits, QByteArray &out)
    {
        const bool hex = digits.startsWith('x');
        if (hex)
            digits = digits.sliced(1);
        if (digits.isEmpty())
            return false;
        quint32 code = 0;
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f'      ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F'      ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                return false;
            // Capping at 0x110000, one past the last code point, keeps long digit strings from
            // wrapping round to a valid code. The cap times 16 plus 15 still fits 32 bits, and
            // once reached it is never left.
            code = std::min<quint32>(code * (hex ? 16 : 10) + quint32(digit), 0x110000);
        }
        if (code >= 0x110000 || (code >= 0xD800 && code < 0xE000)) {
            out += '\xFF';
        } else if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            // For example 0xE9 gives 0xC3 (0xC0 with the upper bits, 3) and 0xA9 (0x80 with the
            // lower six, 0x29).
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // For example 0x20AC splits into 2, 2 and 0x2C and gives 0xE2 0x82 0xAC.
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        return true;
    }

    // Text as it is, but bytes that are no UTF-8, named in `replaced`.
    QString decoded(QByteArrayView bytes, const Place *place)
    {
        // A byte order mark inside text is text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The decoding takes place when the result is converted to QString, so the type must be
        // spelled out here and the error asked for afterwards. Being stateless, the decoder also
        // counts a sequence cut off at the end of `bytes` as an error.
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            m_replaced << (place ? place->path() : QStringLiteral("the root"));
        return text;
    }

    // Past the element whose start tag was just read, whatever it holds.
    bool skipElement()
    {
        // Needs a start tag that was not empty. Counts open elements without comparing names: an
        // element holding another one and an empty tag goes 1, 2, 2, 1, 0. There is no recursion,
        // so the depth limit has no part here. Tags spelled inside comments or CDATA arrive as one
        // item and are not counted.
        for (int open = 1; open > 0;) {
            const Item item = scan();
            switch (item.kind) {
            case Item::Start: open += item.empty ? 0 : 1; break;
            case Item::End: --open; break;
            case Item::Error: return false;
            case Item::Eof:
            case Item::Doctype: return refuse(QStringLiteral("the document ends inside an element"));
            default: break;
            }
        }
        return true;
    }

    // The text of a leaf element, up to its end tag. What cannot be text
    // (an element inside, a reference that cannot be replaced) fills `problem`.
    bool leafText(QByteArrayView tag, QByteArray &out, QString &problem)
    {
        // Joins all pieces, so text, a CDATA section and more text become one string. After a
        // problem it keeps scanning to the end tag, which leaves the cursor where the next value
        // starts and limits the loss to this one. True therefore does not mean that the text is
        // usable; `problem` has to be empty as well.
        for (;;) {
            const Item item = scan();
            switch (item.kind) {
            case Item::Text:
                if (problem.isEmpty())
                    expand(QByteArrayView(s + item.textFrom, item.textTo - item.textFrom), out, problem, 0);
                continue;
            case Item::CData:
                // Character data is taken literally: an ampersand in it starts no reference.
                out.append(s + item.textFrom, item.textTo - item.textFrom);
                continue;
            case Item::Skipped:
                continue;
            case Item::Start:
                if (problem.isEmpty())
                    problem = QStringLiteral("an element <%1> inside").arg(QString::fromUtf8(item.name));
                // The inner element is passed whole; otherwise its end tag would be compared with
                // `tag` and the document refused.
                if (!item.empty && !skipElement())
                    return false;
                continue;
            case Item::End:
                // With a wrong end tag it is no longer known which element is open, so this is a
                // refusal and not damage.
                if (item.name != tag)
                    return refuse(QStringLiteral("<%1> is closed by </%2>").arg(QString::fromUtf8(tag), QString::fromUtf8(item.name)));
                return true;
            case Item::Error: return false;
            default: return refuse(QStringLiteral("the document ends inside <%1>").arg(QString::fromUtf8(tag)));
            }
        }
    }

    // The next item between values: spaces, comments and instructions are
    // passed over, other text is named and passed over too.
    Item between(const Place *place)
    {
        // Returns only Start, End, Eof or Error items. Stray text costs no value but is listed
        // under `place`, the container it was found in.
        for (;;) {
            const Item item = scan();
            if (item.kind == Item::Skipped)
                continue;
            if (item.kind == Item::Text || item.kind == Item::CData) {
                if (!onlySpace(item.textFrom, item.textTo))
                    noteDamaged(place, QStringLiteral("text outside any value"));
                continue;
            }
            if (item.kind == Item::Doctype) {
                refuse(QStringLiteral("a document type inside the document"));
                // The default kind is Error, so callers see the refusal like one from scan().
                return Item{};
            }
            return item;
        }
    }

    bool document(QVariant &root)
    {
        bool doctypeSeen = false;
        Item item;
        for (;;) {
            item = scan();
            if (item.kind == Item::Skipped)
                continue;
            if (item.kind == Item::Text && onlySpace(item.textFrom, item.textTo))
                continue;
            // One document type is accepted. A second one leaves the loop and is refused below, as
            // it is no start tag.
            if (item.kind == Item::Doctype && !doctypeSeen) {
                doctypeSeen = true;
                if (!doctype())
                    return false;
                continue;
            }
            break;
        }
        if (item.kind == Item::Error)
            return false;
        if (item.kind != Item::Start)
            return refuse(QStringLiteral("no property list: the document does not start with an element"));
        // The outer element is optional: a document that starts directly with a value, such as a
        // dict, is read as well.
        if (item.name == "plist") {
            if (item.empty)
                return refuse(QStringLiteral("the property list is empty"));
            item = between(nullptr);
            if (item.kind == Item::Error)
                return false;
            if (item.kind != Item::Start)
                return refuse(QStringLiteral("the property list holds no value"));
            // The root has depth 0 and no place, which the notes print as "the root".
            if (!value(item, 0, root, nullptr))
                return false;
            item = between(nullptr);
            if (item.kind == Item::Error)
                return false;
            // Stops at a second value, at a wrong end tag and at the end of the bytes alike.
            if (item.kind != Item::End || item.name != "plist")
                return refuse(QStringLiteral("the property list holds more than one value or is not closed"));
        } else if (!value(item, 0, root, nullptr)) {
            return false;
        }
        // Only space, comments and instructions may follow. Other text is refused here, while
        // between() would just note it.
        for (;;) {
            item = scan();
            if (item.kind == Item::Eof)
                return true;
            if (item.kind == Item::Error)
                return false;
            if (item.kind != Item::Skipped && !(item.kind == Item::Text && onlySpace(item.textFrom, item.textTo)))
                return refuse(QStringLiteral("more follows the property list"));
        }
    }

    // At a start tag: the value it holds. A damaged value is left invalid.
    bool value(const Item &tag, int depth, QVariant &out, const Place *place)
    {
        // Tested before any recursion, so `m_maxDepth` bounds the stack used by value(),
        // dictionary() and array(). With a limit of 2 the root, its members and their members
        // pass, and a value one level further down refuses the document.
        if (depth > m_maxDepth)
            return refuse(QStringLiteral("property list nested too deeply"));
        const QByteArrayView name = tag.name;
        if (name == "dict")
            return tag.empty ? (out = QVariantMap(), true) : dictionary(depth, out, place);
        if (name == "array")
            return tag.empty ? (out = QVariantList(), true) : array(depth, out, place);
        enum { String, Integer, Real, Data, Date, True, False, Other } kind = Other;
        if (name == "string") kind = String;
        else if (name == "integer") kind = Integer;
        else if (name == "real") kind = Real;
        else if (name == "data") kind = Data;
        else if (name == "date") kind = Date;
        else if (name == "true") kind = True;
        else if (name == "false") kind = False;
        // Also reached by a key element standing where a value belongs, for instance in an array.
        // The element is skipped whole and counts as one damaged value.
        if (kind == Other) {
            noteDamaged(place, QStringLiteral("an element <%1>, which holds no property-list value").arg(QString::fromUtf8(name)));
            return tag.empty || skipElement();
        }
        QByteArray bytes;
        QString problem;
        // An empty tag leaves `bytes` empty and goes through the same checks: it is a valid
        // string, data or boolean, but a damaged integer, real or date.
        if (!tag.empty && !leafText(name, bytes, problem))
            return false;
        if (!problem.isEmpty()) {
            noteDamaged(place, QStringLiteral("<%1> holding %2").arg(QString::fromUtf8(name), problem));
            return true;
        }
        if (kind == True || kind == False) {
            if (onlySpace(bytes))
                out = kind == True;
            else
                noteDamaged(place, QStringLiteral("<%1> holding text").arg(QString::fromUtf8(name)));
            return true;
        }
        const QString content = decoded(bytes, place);
        switch (kind) {
        case String: out = content; return true;
        case Integer:
            // The number read is printed again and compared with the source. "0x10" is read as 16
            // and "007" as 7, so both are kept but listed as respelled; "-0" is too, because it
            // comes back as "0".
            if (!integer(content, out))
                noteDamaged(place, content);
            else if ((out.typeId() == QMetaType::ULongLong ? QString::number(out.toULongLong())
                                                            : QString::number(out.toLongLong()))
                     != content)
                noteRespelled(place, content, out);
            return true;
        case Real: {
            // Spaces around and a plus sign strtod skips; what it would
            // read in part is damaged.
            QStringView number = QStringView(content).trimmed();
            if (number.startsWith(u'+'))
                number = number.sliced(1);
            if (!real(number, out)) {
                noteDamaged(place, content);
                return true;
            }
            // A different length means that spaces or a plus sign were taken off. Other spellings
            // of the same number, such as "1.50", are not listed.
            if (number.size() != content.size())
                noteRespelled(place, content, out);
            return true;
        }
        case Data:
            if (!data(content, out))
                noteDamaged(place, QStringLiteral("<data> that is no base64"));
            return true;
        case Date:
            if (!date(content, out))
                noteDamaged(place, content);
            return true;
        default: return false;
        }
    }

    static bool onlySpace(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return isSpace(c); });
    }

    // The start tag of the container's next member; false at its end tag,
    // and when the document fails there (then `m_refusal` says why).
    bool next(QByteArrayView container, const Place *place, Item &item)
    {
        // The caller passes the container's own place, so stray text between members is named
        // after the container.
        item = between(place);
        if (item.kind == Item::Start)
            return true;
        if (item.kind == Item::Error)
            return false;
        const QString name = QString::fromUtf8(container);
        if (item.kind != Item::End)
            return refuse(QStringLiteral("the document ends inside <%1>").arg(name));
        if (item.name != container)
            return refuse(QStringLiteral("<%1> is closed by </%2>").arg(name, QString::fromUtf8(item.name)));
        return false;
    }

    // Holds at most one pending key in `key`, set by a key element and cleared once its value was
    // handled. A second key before a value, or the end tag, reports the pending one as having no
    // value. The map is handed over only at the end, so a refusal leaves `out` as it was.
    bool dictionary(int depth, QVariant &out, const Place *place)
    {
        QVariantMap map;
        std::optional<QString> key;
        bool keyDamaged = false;
        qsizetype keyIndex = 0;
        const QString noKey;
        for (Item item; next("dict", place, item);) {
            if (item.name == "key") {
                if (key) {
                    const Place here{place, &*key};
                    noteDamaged(&here, QStringLiteral("a key without a value"));
                }
                QByteArray bytes;
                QString problem;
                // False is a refusal; a problem in the key's text still lets the dictionary go on.
                if (!item.empty && !leafText("key", bytes, problem))
                    return false;
                ++keyIndex;
                keyDamaged = !problem.isEmpty();
                // A key that cannot be read is named by its position, counting from 1, so the
                // second key element becomes "(key 2)". It still has to be set, as the value that
                // follows would otherwise be reported as having no key.
                key = keyDamaged ? QStringLiteral("(key %1)").arg(keyIndex) : decoded(bytes, place);
                if (keyDamaged) {
                    const Place here{place, &*key};
                    noteDamaged(&here, QStringLiteral("<key> holding %1").arg(problem));
                }
                continue;
            }
            QVariant item_;
            if (!key) {
                const Place here{place, &noKey};
                noteDamaged(&here, QStringLiteral("a value without a key"));
                if (!item.empty && !skipElement())
                    return false;
                continue;
            }
            // Points at the string inside `key`, so `here` may be used only until the key is reset
            // or replaced.
            const Place here{place, &*key};
            // Comparing the count before and after shows whether anything inside the value was
            // damaged, at whatever depth.
            const qsizetype damagedBefore = m_damaged.size();
            if (!value(item, depth + 1, item_, keyDamaged ? nullptr : &here))
                return false;
            if (keyDamaged) {
                // Named with its key already.
                m_damaged.resize(damagedBefore);
                key.reset();
                continue;
            }
            // Only members of the root dictionary are kept as source text, from the start tag to
            // just past the end tag. One damaged leaf deep inside is enough to have the whole
            // member recorded, even though its readable parts also go into the map.
            if (depth == 0 && m_damaged.size() > damagedBefore)
                m_unreadable.append({*key, QString::fromUtf8(s + item.from, pos - item.from)});
            // Files this program writes list their keys in order. A later
            // value of a key replaces an earlier one, as in libplist.
            if (map.contains(*key))
                m_repeated << here.path();
            // The hint at the end only saves time; keys out of order land in the right place too.
            // A damaged later value removes an earlier good one of the same key, because the later
            // one counts even when it cannot be read.
            if (item_.isValid())
                map.insert(map.cend(), *key, item_);
            else
                map.remove(*key);
            key.reset();
        }
        // next() gives false both at the end tag and on a refusal, so this test decides which it
        // was.
        if (!m_refusal.isEmpty())
            return false;
        if (key) {
            const Place here{place, &*key};
            noteDamaged(&here, QStringLiteral("a key without a value"));
        }
        out = map;
        return true;
    }

    bool array(int depth, QVariant &out, const Place *place)
    {
        QVariantList list;
        qsizetype index = 0;
        for (Item item; next("array", place, item); ++index) {
            QVariant element;
            // The index counts members in the document, damaged ones included, while damaged ones
            // are left out of `list`. If the second of three is damaged, the note says [1], and
            // the third ends up at index 1 of the list.
            const Place here{place, nullptr, index};
            if (!value(item, depth + 1, element, &here))
                return false;
            if (element.isValid())
                list.append(element);
        }
        if (!m_refusal.isEmpty())
            return false;
        out = list;
        return true;
    }

    void noteDamaged(const Place *place, QStringView text)
    {
        // Both arguments go into one arg() call, which replaces them in a single pass. In chained
        // calls a "%2" inside a key would be taken for a placeholder.
        m_damaged << QStringLiteral("%1 (%2)").arg(place ? place->path() : QStringLiteral("the root"), shown(text));
    }

    void noteRespelled(const Place *place, QStringView text, const QVariant &value)
    {
        const QString read = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                                 : value.toString();
        m_respelled << QStringLiteral("%1 (\"%2\" read as %3)")
                           .arg(place ? place->path() : QStringLiteral("the root"), shown(text), read);
    }

    static QString shown(QStringView text)
    {
        // Text of up to 40 characters is shown whole; from 41 on it is cut to 40 with three dots
        // added, so a large damaged value cannot swell the notes.
        constexpr qsizetype kShownCharacters = 40;
        return text.size() > kShownCharacters ? text.first(kShownCharacters).toString() + QStringLiteral("...")
                                              : text.toString();
    }

    static bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

    // What libplist takes from an integer's text: its own minus sign at the
    // very start, then strtoull in base 0, which skips spaces and takes a
    // plus sign (a minus sign there wraps). Only readings that take the
    // whole text, up to trailing spaces, and that fit are held.
    static bool integer(QStringView text, QVariant &out)
    {
        // With a minus sign at the front no spaces or second sign are skipped after it, so "- 5"
        // fails at the space.
        const bool negative = text.startsWith(u'-');
        QStringView rest = negative ? text.sliced(1) : text;
        if (!negative) {
            while (!rest.isEmpty() && isSpace(rest.front()))
                rest = rest.sliced(1);
            if (rest.startsWith(u'+'))
                rest = rest.sliced(1);
        }
        while (!rest.isEmpty() && isSpace(rest.back()))
            rest.chop(1);
        int base = 10;
        // The prefix needs a digit after it: a bare "0x" falls to base 8 and fails at the "x". A
        // lone "0" stays decimal, "010" is 8, and "08" is no number because 8 is no octal digit.
        if (rest.size() > 2 && rest.front() == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
            base = 16;
            rest = rest.sliced(2);
        } else if (rest.size() > 1 && rest.front() == u'0') {
            base = 8;
        }
        if (rest.isEmpty())
            return false;
        quint64 magnitude = 0;
        for (const QChar c : rest) {
            const char16_t u = c.unicode();
            const int digit = u >= u'0' && u <= u'9' ? u - u'0'
                : u >= u'a' && u <= u'f'             ? u - u'a' + 10
                : u >= u'A' && u <= u'F'             ? u - u'A' + 10
                                                     : 99;
            // Tests for overflow before multiplying. In base 10, with 1844674407370955161 read so
            // far, a digit 5 gives exactly the largest 64-bit number and passes, while a 6 fails.
            // Characters that are no digit have the value 99 and fail in each base.
            if (digit >= base || magnitude > (~quint64(0) - quint64(digit)) / quint64(base))
                return false;
            magnitude = magnitude * quint64(base) + quint64(digit);
        }
        constexpr quint64 kSignedLimit = quint64(std::numeric_limits<qint64>::max());
        if (negative) {
            // The negative range reaches one further than the positive one, so a magnitude of 2^63
            // is allowed. The subtraction is done unsigned, where it wraps instead of overflowing,
            // and the cast then gives the negative number.
            if (magnitude > kSignedLimit + 1)
                return false;
            out = qint64(0 - magnitude);
        } else if (magnitude > kSignedLimit) {
            // Only numbers beyond the signed range get the unsigned type; value() looks at that
            // type to choose how to print the number for its comparison.
            out = QVariant::fromValue(quint64(magnitude));
        } else {
            out = qint64(magnitude);
        }
        return true;
    }

    // What strtod reads in the C locale, whole, without a plus sign or
    // spaces: from_chars reads no other spelling.
    static bool real(QStringView text, QVariant &out)
    {
        if (text.isEmpty() || text.size() > 64)
            return false;
        const QByteArray ascii = text.toLatin1();
        double d = 0;
        const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), d);
        // The end pointer must be at the end of the text, or "1.5abc" would pass as 1.5. A number
        // outside the range of a double, such as "1e999", sets the error and fails as well.
        if (error != std::errc() || end != ascii.constData() + ascii.size())
            return false;
        out = d;
        return true;
    }

    // Padded base64 in lines.
    static bool data(QStringView text, QVariant &out)
    {
        QByteArray base64;
        base64.reserve(text.size());
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r')
                continue;
            // After this test `u` is ASCII, so narrowing it to char below loses nothing.
            if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
                  || u == u'/' || u == u'='))
                return false;
            base64 += char(u);
        }
        const qsizetype padding = base64.endsWith("==") ? 2 : base64.endsWith('=') ? 1 : 0;
        // The length must be a multiple of 4 and the first equals sign must be where the padding
        // starts. "QQ==" has padding 2 and its first sign at 2, so it passes; "Q===" has it at 1
        // and "QQ=Q" has one without ending in it, so both fail. Empty text passes and gives empty
        // data.
        if (base64.size() % 4 != 0 || base64.indexOf('=') != (padding ? base64.size() - padding : -1))
            return false;
        out = QByteArray::fromBase64(base64);
        return true;
    }

    // "Y-MM-DDTHH:MM:SSZ" with a year of one to four digits, from the year 1
    // to 9999: no other date comes back unchanged.
    static bool date(QStringView text, QVariant &out)
    {
        // From the dash on, the text has 16 characters, so "1-01-01T00:00:00Z" has 1 + 16 = 17.
        // This length test has to come first, as it keeps the fixed positions below inside the
        // text. A leading minus sign puts the dash at 0 and is refused.
        const qsizetype dash = text.indexOf(u'-');
        if (dash < 1 || dash > 4 || text.size() != dash + 16)
            return false;
        const auto number = [&](qsizetype at, qsizetype length, int &value) {
            value = 0;
            for (qsizetype i = at; i < at + length; ++i) {
                if (text[i] < u'0' || text[i] > u'9')
                    return false;
                value = value * 10 + (text[i].unicode() - u'0');
            }
            return true;
        };
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        const QStringView rest = text.sliced(dash);
        if (!number(0, dash, year) || rest[0] != u'-' || rest[3] != u'-' || rest[6] != u'T' || rest[9] != u':'
            || rest[12] != u':' || rest[15] != u'Z' || !number(dash + 1, 2, month) || !number(dash + 4, 2, day)
            || !number(dash + 7, 2, hour) || !number(dash + 10, 2, minute) || !number(dash + 13, 2, second))
            return false;
        const QDate d(year, month, day);
        const QTime t(hour, minute, second);
        // Refuses numbers that fit the pattern but no calendar or clock, such as February 30, the
        // year 0, hour 24 or second 60.
        if (!d.isValid() || !t.isValid())
            return false;
        out = QDateTime(d, t, Qt::UTC);
        return true;
    }

    struct Entity
    {
        // Points into the document's bytes and stays empty for an external entity.
        QByteArrayView text;
        bool external = false;
    };

    // The bytes belong to the caller of read().
    const char *const s;
    const qsizetype n;
    // The one cursor that all parsing functions share and move. When a value has been read without
    // a refusal it is just past that value's last tag, which dictionary() relies on to cut out
    // source text.
    qsizetype pos = 0;
    const int m_maxDepth;
    QHash<QByteArray, Entity> m_entities;
    qint64 m_budget = kExpansionBudget;
    // Empty as long as the document is acceptable.
    QString m_refusal;
    // Entries are appended in document order, and dictionary() compares its size and cuts it back,
    // so nothing else should remove or reorder them.
    QStringList m_damaged;
    QStringList m_respelled;
    QStringList m_repeated;
    QStringList m_replaced;
    QList<std::pair<QString, QString>> m_unreadable;
};

} // namespace

// The footer can follow directly because the root value ends its own line.
QByteArray write(const QVariant &value)
{
    Writer writer;
    writer.out += kHeader;
    writer.value(value, 0);
    writer.out += kFooter;
    return writer.out;
}

ReadResult read(const QByteArray &bytes, int maxDepth)
{
    // The reader lives only for this expression, within the life of `bytes`. Strings and data in
    // the result are copies, so the result may outlive the bytes.
    return Reader(bytes, maxDepth).run();
}

} // namespace PropertyList::Xml
