#include "main/shell/StringsFile.h"

#include <QFile>

namespace StringsFile {
namespace {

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
                i = end < 0 ? s.size() : end + 2;
            } else if (s.mid(i, 2) == QLatin1String("//")) {
                const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
                i = end < 0 ? s.size() : end + 1;
            } else {
                break;
            }
        }
    }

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

    const QString &s;
    qsizetype i = 0;
};

} // namespace

QHash<QString, QString> parse(const QString &text, QString *error)
{
    QHash<QString, QString> table;
    Parser p(text);
    for (;;) {
        p.skipSpaceAndComments();
        if (p.i >= text.size())
            break;
        QString key, value;
        const qsizetype at = p.i;
        if (!p.quoted(key) || !p.expect(QLatin1Char('='))) {
            if (error)
                *error = QStringLiteral("malformed entry at offset %1").arg(at);
            break;
        }
        p.skipSpaceAndComments();
        if (!p.quoted(value) || !p.expect(QLatin1Char(';'))) {
            if (error)
                *error = QStringLiteral("malformed value at offset %1").arg(at);
            break;
        }
        table.insert(key, value);
    }
    return table;
}

QHash<QString, QString> load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return parse(QString::fromUtf8(file.readAll()), error);
}

} // namespace StringsFile
