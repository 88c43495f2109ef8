#include "platform/PropertyListXml.h"

#include "platform/Clock.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

namespace PropertyList::Xml {
namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

class Writer
{
public:
    QByteArray out;

    void value(const QVariant &v, int depth)
    {
        const int type = v.typeId();
        tabs(depth);
        if (type == QMetaType::Bool) {
            out += v.toBool() ? "<true/>\n" : "<false/>\n";
        } else if (isIntegerType(type)) {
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
                value(it.value(), depth + 1);
            }
            tabs(depth);
            out += "</dict>\n";
        } else {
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
        if (d == 0)
            return QByteArrayLiteral("0.0");
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, 17).ptr;
        return QByteArray(digits, end - digits);
    }

    // Whole seconds, cut toward the reference date (as libplist converts
    // its double). The year has four digits: libplist writes fewer before
    // the year 1000 ("1-01-01"), which other property-list readers refuse.
    static QByteArray date(const QDateTime &when)
    {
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
        const qsizetype perLine = ((76 - (indent << 3)) >> 2) * 3;
        for (qsizetype at = 0; at < bytes.size(); at += perLine) {
            tabs(indent);
            out += bytes.sliced(at, std::min(perLine, bytes.size() - at)).toBase64();
            out += '\n';
        }
        tabs(depth);
        out += "</data>\n";
    }
};

using Token = QXmlStreamReader::TokenType;
using Status = ReadResult::Status;

// Where a value sits, for naming a damaged one: a key of a dictionary or an
// index of an array, below the place `up` names.
struct Place
{
    const Place *up = nullptr;
    const QString *key = nullptr;
    qsizetype index = 0;

    QString path() const
    {
        QString above = up ? up->path() : QString();
        if (key)
            return above.isEmpty() ? *key : above + QLatin1Char('/') + *key;
        return above + QStringLiteral("[%1]").arg(index);
    }
};

class Reader
{
public:
    Reader(const QByteArray &bytes, int maxDepth) : m_xml(bytes), m_maxDepth(maxDepth) {}

    ReadResult run()
    {
        ReadResult result;
        QVariant root;
        Token token = next();
        if (token == Token::StartElement && m_xml.qualifiedName() == u"plist") {
            if (next() != Token::StartElement || !value(0, root, nullptr) || next() != Token::EndElement)
                return outcome();
        } else if (token != Token::StartElement || !value(0, root, nullptr)) {
            return outcome();
        }
        if (next() != Token::EndDocument)
            return outcome();
        if (!root.isValid()) {
            result.status = Status::Refused;
            result.error = QStringLiteral("the document is a damaged integer (%1)").arg(m_damaged.value(0));
            return result;
        }
        result.status = Status::Read;
        result.value = root;
        result.damaged = m_damaged;
        result.respelled = m_respelled;
        result.repeated = m_repeated;
        return result;
    }

private:
    ReadResult outcome() const
    {
        ReadResult result;
        if (!m_refusal.isEmpty()) {
            result.status = Status::Refused;
            result.error = m_refusal;
        }
        return result;
    }

    // The next token between elements. A declared encoding other than
    // UTF-8, declared entities, processing instructions before the first
    // element (libplist reads the prolog its own way) and character data
    // there are libplist's.
    Token next()
    {
        for (;;) {
            const Token token = m_xml.readNext();
            switch (token) {
            case Token::StartDocument: {
                const QStringView encoding = m_xml.documentEncoding();
                if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
                    return Token::Invalid;
                continue;
            }
            case Token::DTD:
                if (!m_xml.entityDeclarations().isEmpty())
                    return Token::Invalid;
                continue;
            case Token::Comment:
                continue;
            case Token::ProcessingInstruction:
                if (!m_elementSeen)
                    return Token::Invalid;
                continue;
            case Token::Characters:
                if (m_xml.isWhitespace() && !m_xml.isCDATA())
                    continue;
                return Token::Invalid;
            case Token::StartElement:
                m_elementSeen = true;
                return token;
            default:
                return token;
            }
        }
    }

    // The text of a leaf element, up to its end tag.
    bool text(QString &out)
    {
        for (;;) {
            switch (m_xml.readNext()) {
            case Token::Characters:
                out += m_xml.text();
                continue;
            case Token::Comment:
                continue;
            case Token::EndElement:
                return !out.contains(QChar(0));
            default:
                return false;
            }
        }
    }

    bool empty() { return m_xml.readNext() == Token::EndElement; }

    // At a start tag: the value it holds. A damaged leaf is left invalid.
    bool value(int depth, QVariant &out, const Place *place)
    {
        if (depth > m_maxDepth) {
            m_refusal = QStringLiteral("property list nested too deeply");
            return false;
        }
        const QStringView name = m_xml.qualifiedName();
        if (name == u"dict") {
            QVariantMap map;
            for (Token token = next(); token != Token::EndElement; token = next()) {
                QString key;
                if (token != Token::StartElement || m_xml.qualifiedName() != u"key" || !text(key))
                    return false;
                QVariant item;
                const Place here{place, &key};
                if (next() != Token::StartElement || m_xml.qualifiedName() == u"key" || !value(depth + 1, item, &here))
                    return false;
                // Files this program writes list their keys in order. A
                // later value of a key replaces an earlier one, as in libplist.
                if (map.contains(key))
                    m_repeated << here.path();
                if (item.isValid())
                    map.insert(map.cend(), key, item);
                else
                    map.remove(key);
            }
            out = map;
            return true;
        }
        if (name == u"array") {
            QVariantList list;
            qsizetype index = 0;
            for (Token token = next(); token != Token::EndElement; token = next()) {
                QVariant item;
                const Place here{place, nullptr, index++};
                if (token != Token::StartElement || !value(depth + 1, item, &here))
                    return false;
                if (item.isValid())
                    list.append(item);
            }
            out = list;
            return true;
        }
        if (name == u"true" || name == u"false") {
            out = name == u"true";
            return empty();
        }
        // The name is gone once the reader moves on.
        enum { String, Integer, Real, Data, Date, Other } kind = Other;
        if (name == u"string")
            kind = String;
        else if (name == u"integer")
            kind = Integer;
        else if (name == u"real")
            kind = Real;
        else if (name == u"data")
            kind = Data;
        else if (name == u"date")
            kind = Date;
        QString content;
        if (kind == Other || !text(content))
            return false;
        switch (kind) {
        case String: out = content; return true;
        case Integer:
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
            if (number.size() != content.size())
                noteRespelled(place, content, out);
            return true;
        }
        case Data: return data(content, out);
        case Date:
            if (date(content, out))
                return true;
            if (!dateShaped(content))
                return false;
            noteDamaged(place, content);
            return true;
        case Other: break;
        }
        return false;
    }

    void noteDamaged(const Place *place, QStringView text)
    {
        constexpr qsizetype kShownCharacters = 40;
        const QString shown = text.size() > kShownCharacters ? text.first(kShownCharacters).toString() + QStringLiteral("...")
                                                             : text.toString();
        m_damaged << QStringLiteral("%1 (%2)").arg(place ? place->path() : QStringLiteral("the root"), shown);
    }

    void noteRespelled(const Place *place, QStringView text, const QVariant &value)
    {
        constexpr qsizetype kShownCharacters = 40;
        const QString shown = text.size() > kShownCharacters ? text.first(kShownCharacters).toString() + QStringLiteral("...")
                                                             : text.toString();
        const QString read = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                                 : value.toString();
        m_respelled << QStringLiteral("%1 (\"%2\" read as %3)")
                           .arg(place ? place->path() : QStringLiteral("the root"), shown, read);
    }

    // The date form with digits where digits go, whatever their values.
    static bool dateShaped(QStringView text)
    {
        const qsizetype dash = text.indexOf(u'-');
        if (dash < 1 || dash > 4 || text.size() != dash + 16)
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype at = i - dash;
            const char16_t expected = at == 0 || at == 3 ? u'-' : at == 6 ? u'T' : at == 9 || at == 12 ? u':' : at == 15 ? u'Z' : 0;
            if (expected ? text[i] != expected : (text[i] < u'0' || text[i] > u'9'))
                return false;
        }
        return true;
    }

    static bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

    // What libplist takes from an integer's text: its own minus sign at the
    // very start, then strtoull in base 0, which skips spaces and takes a
    // plus sign (a minus sign there wraps). Only readings that take the
    // whole text, up to trailing spaces, and that fit are held.
    static bool integer(QStringView text, QVariant &out)
    {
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
            if (digit >= base || magnitude > (~quint64(0) - quint64(digit)) / quint64(base))
                return false;
            magnitude = magnitude * quint64(base) + quint64(digit);
        }
        constexpr quint64 kSignedLimit = quint64(std::numeric_limits<qint64>::max());
        if (negative) {
            if (magnitude > kSignedLimit + 1)
                return false;
            out = qint64(0 - magnitude);
        } else if (magnitude > kSignedLimit) {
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
            if (u == u' ' || u == u'\t' || u == u'\n')
                continue;
            if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
                  || u == u'/' || u == u'='))
                return false;
            base64 += char(u);
        }
        const qsizetype padding = base64.endsWith("==") ? 2 : base64.endsWith('=') ? 1 : 0;
        if (base64.size() % 4 != 0 || base64.indexOf('=') != (padding ? base64.size() - padding : -1))
            return false;
        out = QByteArray::fromBase64(base64);
        return true;
    }

    // "Y-MM-DDTHH:MM:SSZ" with a year of one to four digits.
    static bool date(QStringView text, QVariant &out)
    {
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
        if (!d.isValid() || !t.isValid())
            return false;
        out = QDateTime(d, t, Qt::UTC);
        return true;
    }

    QXmlStreamReader m_xml;
    bool m_elementSeen = false;
    const int m_maxDepth;
    QString m_refusal;
    QStringList m_damaged;
    QStringList m_respelled;
    QStringList m_repeated;
};

} // namespace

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
    // An XML reader folds carriage returns into line feeds, which libplist
    // keeps.
    if (bytes.contains('\r'))
        return {};
    return Reader(bytes, maxDepth).run();
}

} // namespace PropertyList::Xml
