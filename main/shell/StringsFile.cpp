/*
 * Parses a string table with a small cursor-based parser. load reads the file under a size limit
 * and hands the decoded text to parse, which repeats key, equals sign, value and semicolon until
 * the text ends or an entry fails. The parser's methods share one position and move it past what
 * they consume, so the order of calls is the grammar.
 */
#include "main/shell/StringsFile.h"

#include "platform/AtomicFile.h"

namespace StringsFile {
namespace {

// The program's tables are some ten kilobytes.
constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;

class Parser
{
public:
    explicit Parser(const QString &text) : s(text) {}

    void skipSpaceAndComments()
    {
        while (i < s.size()) {
            if (s[i].isSpace()) {
                ++i;
            } else if (s.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0) {
                    unclosedComment = i;
                    i = s.size();
                    return;
                }
                i = end + 2;
            } else if (s.mid(i, 2) == QLatin1String("//")) {
                const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
                i = end < 0 ? s.size() : end + 1;
            } else {
                break;
            }
        }
    }

    // Reads one string at the cursor and decodes its escapes. On false the cursor may stand inside
    // the string and `out` may hold part of it, so the caller has to give up rather than try
    // again.
    bool quoted(QString &out)
    {
        if (i >= s.size() || s[i] != QLatin1Char('"'))
            return false;
        ++i;
        out.clear();
        while (i < s.size()) {
            const QChar c = s[i++];
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (i >= s.size())
                return false;
            const QChar e = s[i++];
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '0': out += QChar(0); break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = s.mid(i, 4).toUInt(&ok, 16);
                if (!ok)
                    return false;
                out += QChar(char16_t(code));
                i += 4;
                break;
            }
            // Other escapes stand for the character itself, which covers the quote and the
            // backslash.
            default: out += e; break;
            }
        }
        return false;
    }

    bool expect(QChar c)
    {
        skipSpaceAndComments();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString &s;
    qsizetype i = 0;
    // Where a comment opened that never closes.
    qsizetype unclosedComment = -1;
};

} // namespace

QHash<QString, QString> parse(const QString &text, QString *error)
{
    QHash<QString, QString> table;
    Parser p(text);
    for (;;) {
        p.skipSpaceAndComments();
        // Tested before the end of the text, since an unclosed comment also moves the cursor there
        // and would pass for a normal finish. One that opens inside an entry is reported as
        // malformed instead.
        if (p.unclosedComment >= 0) {
            if (error)
                *error = QStringLiteral("line %1: comment never closed").arg(text.left(p.unclosedComment).count(QLatin1Char('\n')) + 1);
            break;
        }
        if (p.i >= text.size())
            break;
        QString key, value;
        const qsizetype at = p.i;
        const auto malformed = [&](const char *what) {
            if (error)
                *error = QStringLiteral("line %1: malformed %2").arg(text.left(at).count(QLatin1Char('\n')) + 1).arg(QLatin1String(what));
        };
        if (!p.quoted(key) || !p.expect(QLatin1Char('='))) {
            malformed("entry");
            break;
        }
        p.skipSpaceAndComments();
        if (!p.quoted(value) || !p.expect(QLatin1Char(';'))) {
            malformed("value");
            break;
        }
        // A repeated key keeps its last value.
        table.insert(key, value);
    }
    return table;
}

QHash<QString, QString> load(const QString &path, QString *error, bool *unread, QByteArray *bytes)
{
    const AtomicFile::ReadResult file = AtomicFile::read(path, kMaxFileBytes);
    if (bytes)
        *bytes = file.data;
    if (unread)
        *unread = file.exists && (!file.error.isEmpty() || file.tooLarge);
    if (!file.exists || !file.error.isEmpty() || file.tooLarge) {
        if (error)
            *error = !file.exists ? QStringLiteral("no such file") : file.tooLarge ? QStringLiteral("file too large") : file.error;
        return {};
    }
    // `error` is written only on failure; otherwise it keeps what the caller had in it.
    return parse(QString::fromUtf8(file.data), error);
}

} // namespace StringsFile
