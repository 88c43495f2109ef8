// The XML codec against libplist itself: what it writes must be libplist's
// bytes, and what it reads must be what libplist reads.
#include "platform/PropertyList.h"
#include "platform/PropertyListXml.h"
#include "support/LibplistOracle.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using LibplistOracle::same;
using Status = PropertyList::Xml::ReadResult::Status;

// libplist's own XML for the tree the binary form holds.
QByteArray libplistXml(const QVariant &value)
{
    // The tree reaches libplist through the binary encoder, so the XML writer under test has no
    // part in making the expected text. If libplist cannot read the binary, root stays null and
    // the result is empty, which the callers see as a mismatch or a failed assertion.
    const QByteArray binary = PropertyList::encode(value, PropertyList::Format::Binary);
    plist_t root = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &root);
    if (!root)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &out, &length);
    // The buffer belongs to libplist, so its bytes are copied by length here before
    // plist_to_xml_free releases it.
    QByteArray xml(out, qsizetype(length));
    plist_to_xml_free(out);
    plist_free(root);
    return xml;
}

// Dates are built in UTC because the XML form ends in Z; a local time would make the expected text
// depend on the machine's time zone.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// A fixed tree of edge cases for each kind of value, such as the integer limits, negative zero,
// the smallest and largest doubles, and text with markup and control characters. Random values
// would seldom hit these.
QVariantMap everyKind()
{
    QByteArray bytes;
    // Since 7 is odd, i * 7 modulo 256 runs through all 256 byte values before it repeats at i =
    // 256, so the 300 bytes hold every value.
    for (int i = 0; i < 300; ++i)
        bytes += char(i * 7);
    // Each of the eleven rounds adds a list level and a block of 0, 5, up to 50 bytes, so Base64
    // text of changing length is written at changing indentation.
    QVariant deep = QVariantList{bytes.left(40), QByteArray()};
    for (int i = 0; i < 11; ++i)
        deep = QVariantList{deep, bytes.left(i * 5)};
    // The dates half a second either side of 2001-01-01, the epoch of property list dates, are
    // there for rounding. 2000-12-31 23:59:59.500 is -0.5 seconds from it: truncation gives 0 and
    // so the next year, rounding down gives -1 and so 23:59:59. In the data list, 51 bytes make 68
    // Base64 characters and 52 make 72, the last group padded.
    return {
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("integers"), QVariantList{qint64(0), qint64(-1), qint64(42), std::numeric_limits<qint64>::max(),
                                                  std::numeric_limits<qint64>::min(), int(7), uint(8)}},
        {QStringLiteral("reals"), QVariantList{0.0, -0.0, 1.0, -1.5, 0.1, 0.25, 1e20, 1e-7, 1e-8, 1e16, 1e17, 12345.678,
                                               1.0 / 3, 5e-324, 1.7976931348623157e308, -2.5e-300, double(float(0.1f))}},
        {QStringLiteral("text"), QVariantList{QString(), QStringLiteral(" spaced "), QStringLiteral("a<b>c&d\"e'f ]]> &amp;"),
                                              QStringLiteral("tab\there\nline\r\nreturn\rend"),
                                              QStringLiteral("休息 é 😀") + QChar(0x1) + QChar(0x1f) + QChar(0x7f)}},
        {QStringLiteral("data"), QVariantList{QByteArray(), bytes.left(1), bytes.left(51), bytes.left(52), bytes}},
        {QStringLiteral("root data"), deep},
        {QStringLiteral("dates"), QVariantList{utc(2026, 3, 1, 12), utc(1, 1, 1), utc(9999, 12, 31, 23, 59, 59, 999),
                                               utc(999, 5, 6, 7, 8, 9), utc(1900, 1, 1), utc(2000, 12, 31, 23, 59, 59, 500),
                                               utc(2001, 1, 1, 0, 0, 0, 500), utc(2100, 2, 3, 4, 5, 6, 250)}},
        {QStringLiteral("empty"), QVariantList{QVariantList{}, QVariantMap{}}},
        {QStringLiteral("k<&>\"'"), QVariantMap{{QStringLiteral("Z"), 1}, {QStringLiteral("a"), 2}, {QString(), 3}}},
        {QStringLiteral("list of text"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
    };
}

// Nested values of every kind, with text that needs escaping or that an XML
// reader would change.
QVariant randomValue(std::mt19937_64 &random, int depth)
{
    // Gives 0 to n - 1, so n must be above zero. The remainder is taken on the unsigned 64-bit
    // number, before the conversion to int, and so cannot be negative.
    const auto pick = [&](int n) { return int(random() % uint64_t(n)); };
    static const QString pieces[] = {QStringLiteral("a"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("&"),
                                     QStringLiteral("\""), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
                                     QStringLiteral("\r"), QStringLiteral("é"), QStringLiteral("休"), QStringLiteral("😀"),
                                     QStringLiteral("]]>"), QStringLiteral("&lt;"), QString(QChar(0x2)), QStringLiteral("Key")};
    // Joins up to seven pieces, or none for an empty text. Neighbours can form sequences no single
    // piece holds, such as a carriage return followed by a line feed.
    const auto text = [&] {
        QString s;
        for (int n = pick(8); n > 0; --n)
            s += pieces[pick(std::size(pieces))];
        return s;
    };
    // From depth 4 on, only cases 0 to 6 can be drawn, none of which calls this function again, so
    // the recursion ends. Lists and maps with content therefore occur at depths 0 to 3.
    switch (pick(depth < 4 ? 9 : 7)) {
    case 0: return bool(pick(2));
    // The shift spreads the sizes: by 0 the number keeps all its bits, by 63 only 0 or -1 is left.
    // Without it nearly every integer would be close to 19 digits long.
    case 1: return qint64(random()) >> pick(64);
    case 2: {
        double d;
        do {
            const quint64 bits = random();
            // Random bits reach doubles of every magnitude, which a random decimal range would
            // not. One pattern in 2048 has all exponent bits set and is an infinity or NaN; the
            // loop draws again for those.
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        // Half of the numbers are instead multiples of 1/64 between -15625 and 15625, which have
        // short exact decimals of at most six places, such as 0.015625.
        return pick(2) ? d : double(qint64(random() % 2000000) - 1000000) / 64;
    }
    case 3: return text();
    case 4: {
        QByteArray bytes;
        for (int n = pick(130); n > 0; --n)
            bytes += char(random());
        return bytes;
    }
    // Adds a random number of milliseconds to the start of year 1 and stays below 9999-12-31,
    // within the years the encoder accepts. Most results fall between whole seconds, so dropping
    // the fraction is tested as well.
    case 5: return QDateTime::fromMSecsSinceEpoch(utc(1, 1, 1).toMSecsSinceEpoch()
                                                      + qint64(random() % quint64(utc(9999, 12, 31).toMSecsSinceEpoch()
                                                                                  - utc(1, 1, 1).toMSecsSinceEpoch())),
                                                  Qt::UTC);
    case 6: return QVariantList{};
    case 7: {
        QVariantList list;
        for (int n = pick(5); n > 0; --n)
            list.append(randomValue(random, depth + 1));
        return list;
    }
    default: {
        QVariantMap map;
        // Keys can repeat, the empty text above all, and insert then replaces the earlier value,
        // so the map may hold fewer entries than were drawn.
        for (int n = pick(5); n > 0; --n)
            map.insert(text(), randomValue(random, depth + 1));
        return map;
    }
    }
}

// QDebug prints the type along with the value, so a failure between two equal-looking numbers of
// different types can be told apart. The temporary stream ends with its statement, and the string
// is complete before it is returned.
std::string described(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

} // namespace

TEST(PropertyListXml, WritesLibplistsBytesAndReadsThemBack)
{
    // A fixed seed makes a failing tree come back on the next run. Values without a container
    // around them are in the list too, since a property list may have any kind as its root.
    std::mt19937_64 random(82);
    QVariantList values{everyKind(), QStringLiteral("root text"), QByteArray("root data"), qint64(5), 2.5, true,
                        utc(2026, 1, 2), QVariantList{}, QVariantMap{}};
    for (int i = 0; i < 300; ++i)
        values.append(randomValue(random, 0));
    for (const QVariant &value : std::as_const(values)) {
        const QByteArray ours = PropertyList::encode(value, PropertyList::Format::Xml);
        // But for years before 1000, which libplist writes with fewer than
        // four digits ("1-01-01"), a form other readers refuse.
        QString libplists = QString::fromUtf8(libplistXml(value));
        static const QRegularExpression shortYear(QStringLiteral("<date>(\\d{1,3})-"));
        // Matches again after each replacement, because the text and its positions have changed. A
        // year padded from 999 to 0999 no longer fits the pattern of one to three digits, so each
        // pass removes one match and the loop ends.
        for (QRegularExpressionMatch m = shortYear.match(libplists); m.hasMatch(); m = shortYear.match(libplists))
            libplists.replace(m.capturedStart(1), m.capturedLength(1), m.captured(1).rightJustified(4, QLatin1Char('0')));
        const QByteArray theirs = libplists.toUtf8();
        // An empty text means libplist gave no tree or no XML; stopping here reports that instead
        // of a difference in bytes.
        ASSERT_FALSE(theirs.isEmpty());
        ASSERT_EQ(ours.toStdString(), theirs.toStdString());
        // Read back whole and unchanged, carriage returns and control
        // characters too, as libplist reads it.
        const PropertyList::DecodeResult decoded = PropertyList::decode(ours);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        EXPECT_TRUE(decoded.damaged.isEmpty() && decoded.respelled.isEmpty() && decoded.replaced.isEmpty());
        // The comparison goes through a second encoding because the decoded value need not equal
        // the original: the XML form drops fractions of a second, so 23:59:59.999 comes back as
        // 23:59:59.
        EXPECT_EQ(PropertyList::encode(decoded.value, PropertyList::Format::Xml).toStdString(), ours.toStdString());
        EXPECT_TRUE(same(decoded.value, LibplistOracle::reading(ours))) << ours.toStdString();
    }
}

// Documents other writers make: each is read with the same rules, whatever
// else it holds. What cannot be read costs that value alone, named where it
// was; only a document whose shape is lost is refused.
TEST(PropertyListXml, ReadsEveryDocumentWithOneSetOfRules)
{
    const QVariant refused;
    const auto list = [](QVariantList items) { return QVariant(items); };
    const QString replacement(QChar(0xFFFD));
    // Each row gives a document, the value it must decode to, and what is reported beside it. In
    // the row with keys a and b followed by one true, a has no value and counts as one damaged
    // place, while b still takes the true. A row with the invalid QVariant expects the whole
    // document to be refused.
    const struct
    {
        QByteArray document;
        QVariant value; // invalid when refused
        // How many places were left out, counted one by one: of the nine dates in one row, one is
        // kept and eight are counted.
        int damaged = 0;
        // Set where undecodable text was kept with U+FFFD in it. That is not damage: the value
        // stays and the count stays 0. The three bytes ED A0 80 become three such characters.
        bool replaced = false;
    } cases[] = {
        {"<plist><dict><key>a</key><integer>1</integer></dict></plist>", QVariantMap{{"a", qint64(1)}}},
        {"<dict><key>a</key><integer>-7</integer></dict>", QVariantMap{{"a", qint64(-7)}}},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\">\n<array>\n  <string>\xEF\xBB\xBFtwo</string>\n</array>\n</plist>",
         list({QStringLiteral("\uFEFFtwo")})},
        {"<plist><string>a<!--c-->b<![CDATA[<x>&]]>&#233;&#x41;&quot;&apos;&lt;</string></plist>", QStringLiteral("ab<x>&éA\"'<")},
        {"<!-- before --><plist><?pi x?><array><!-- c --><false/><true> </true></array></plist><!-- after -->", list({false, true})},
        // Carriage returns and control characters are text like any other.
        {"<plist><array>\r\n<string>a\r\nb\rc</string>\r\n<integer>\r\n5\r\n</integer></array></plist>",
         list({QStringLiteral("a\r\nb\rc")}), 1},
        {"<plist><string>\x01 control&#x1f;</string></plist>", QStringLiteral("\x01 control\x1f")},
        {QByteArray("<plist><array><string>a\0b</string><string>&#0;&#x0;</string></array></plist>", 76),
         list({QString::fromUtf16(u"a\0b", 3), QString(2, QChar(0))})},
        // Entities declared in the document type, also in one another.
        {"<!DOCTYPE plist [<!-- c --><!ELEMENT plist ANY><!ENTITY e \"e&#120;&f;\"><!ENTITY f 'panded'><!ENTITY e \"not\">"
         "<!ENTITY % p \"x\">%p;]><plist><dict><key>&e;</key><string>&e; &amp; &f;</string></dict></plist>",
         QVariantMap{{"expanded", QStringLiteral("expanded & panded")}}},
        {"<!DOCTYPE plist [<!ENTITY a \"1\"><!ENTITY ext SYSTEM \"file:///etc/passwd\"><!ENTITY m \"<true/>\">"
         "<!ENTITY self \"&self;\">]><plist><dict><key>keep</key><string>&a;</string><key>b</key><string>&ext;</string>"
         "<key>c</key><string>&m;</string><key>d</key><string>&self;</string><key>e</key><string>&bogus;</string>"
         "<key>f</key><string>a & b</string><key>g</key><string>&#xZZ;</string><key>&bogus;</key><true/></dict></plist>",
         QVariantMap{{"keep", QStringLiteral("1")}}, 7},
        // Halves of surrogate pairs and bytes that are no UTF-8.
        {"<plist><array><string>&#xD800;</string><string>\xED\xA0\x80</string><string>\xff\xfe</string>"
         "<string>&#x110000;</string><string>&#x1F600;</string></array></plist>",
         list({replacement, QString(3, QChar(0xFFFD)), QString(2, QChar(0xFFFD)), replacement, QStringLiteral("😀")}), 0, true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xe9</string></plist>", replacement, 0, true},
        {"<plist><array><real>nan</real><real>-inf</real><real>1e5</real><real>.5</real><real>2.</real></array></plist>",
         list({qQNaN(), -qInf(), 1e5, 0.5, 2.0})},
        {"<plist><array><date>0001-01-01T00:00:00Z</date><data>AAH/\n  AAH/</data><data/><string/><true/></array></plist>",
         list({QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), QByteArray("\0\1\xff\0\1\xff", 6), QByteArray(), QString(), true})},
        // Dates no date of the years 1 to 9999 spells.
        {"<plist><array><date>2026-03-01T12:00:00Z</date><date>2026-03-01T12:00:00.5Z</date><date>2026-13-01T12:00:00Z</date>"
         "<date>26-3-1</date><date>-0001-01-01T00:00:00Z</date><date>0000-01-01T00:00:00Z</date>"
         "<date>10000-01-01T00:00:00Z</date><date>292277026596-12-04T15:30:07Z</date><date/></array></plist>",
         list({QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)}), 8},
        {"<plist><array><data>AA H/\n==</data><data>A===</data><data>AAAA</data></array></plist>", list({QByteArray(3, '\0')}), 2},
        // Keys and values out of pairs, text and elements where no value is.
        {"<plist><dict><key>a</key></dict></plist>", QVariantMap{}, 1},
        {"<plist><dict><key>a</key><key>b</key><true/></dict></plist>", QVariantMap{{"b", true}}, 1},
        {"<plist><dict><integer>1</integer><key>c</key><false/></dict></plist>", QVariantMap{{"c", false}}, 1},
        {"<plist><dict>junk<key>a</key><true/></dict></plist>", QVariantMap{{"a", true}}, 1},
        {"<plist><dict><key>x</key><foo><dict/></foo><key>y</key><true>x</true><key>z</key><string>a<b/>c</string>"
         "<key>w</key><true/></dict></plist>", QVariantMap{{"w", true}}, 3},
        // Documents whose shape is lost.
        {"<plist><dict><key>a</key><integer>1</integer></dict>", refused},
        {"<plist><string>a</string><string>b</string></plist>", refused},
        {"<plist><array></dict></plist>", refused},
        {"<plist><string>a</strong></plist>", refused},
        {"<plist><true>x</true></plist>", refused},
        {"<plist/>", refused},
        {"<plist><dict><key>a</key>", refused},
        {"<plist><!-- open", refused},
        {"<!DOCTYPE plist [<!ENTITY e \"x\"><plist/>", refused},
        {"not xml at all", refused},
        {"<plist><true/></plist>trailing", refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        const PropertyList::DecodeResult decoded = PropertyList::decode(c.document);
        if (!c.value.isValid()) {
            EXPECT_FALSE(decoded.ok());
            EXPECT_FALSE(decoded.error.isEmpty());
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        // Plain equality would not do here, since one row expects a NaN, which is unequal even to
        // itself.
        EXPECT_TRUE(same(decoded.value, c.value)) << described(decoded.value) << " instead of " << described(c.value);
        EXPECT_EQ(decoded.damaged.size(), c.damaged) << decoded.damaged.join(u'\n').toStdString();
        EXPECT_EQ(!decoded.replaced.isEmpty(), c.replaced);
    }
}

// However entities are declared, what they expand to is bounded, and the
// document is read: the value that needs more is the one left out.
TEST(PropertyListXml, EntitiesExpandWithinABudget)
{
    QByteArray laughs = "<!DOCTYPE plist [<!ENTITY l0 \"lol\">";
    // Each entity refers ten times to the one before: l1 is 30 characters, l2 is 300, and l12
    // would be 3 * 10^12, from a declaration of a few dozen bytes.
    for (int i = 1; i <= 12; ++i) {
        laughs += QStringLiteral("<!ENTITY l%1 \"").arg(i).toUtf8();
        for (int j = 0; j < 10; ++j)
            laughs += QStringLiteral("&l%1;").arg(i - 1).toUtf8();
        laughs += "\">";
    }
    // References that expand to nothing cost their work all the same.
    laughs += "<!ENTITY z0 \"\">";
    // z12 would produce no character at all but take 10^12 references to z0 to find that out, so a
    // budget that counted only the output would never stop it.
    for (int i = 1; i <= 12; ++i)
        laughs += QStringLiteral("<!ENTITY z%1 \"%2\">").arg(i).arg(QStringLiteral("&z%1;").arg(i - 1).repeated(10)).toUtf8();
    // The bombs stand between two harmless values: l1 shows that modest expansion still works, and
    // the last key that reading goes on after a value is given up.
    laughs += "]><plist><dict><key>small</key><string>&l1;</string><key>bomb</key><string>&l12;</string>"
              "<key>quiet</key><string>&z12;</string><key>after</key><true/></dict></plist>";
    QElapsedTimer timer;
    timer.start();
    const PropertyList::DecodeResult decoded = PropertyList::decode(laughs);
    ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.value, QVariant(QVariantMap{{"small", QStringLiteral("lol").repeated(10)}, {"after", true}}));
    // Stops the test before the list is indexed. The entries come in document order, each starting
    // with the key of the value left out.
    ASSERT_EQ(decoded.damaged.size(), 2);
    EXPECT_TRUE(decoded.damaged[0].startsWith(QStringLiteral("bomb ("))) << decoded.damaged[0].toStdString();
    EXPECT_TRUE(decoded.damaged[1].startsWith(QStringLiteral("quiet ("))) << decoded.damaged[1].toStdString();
}

// What the root dictionary held where a value was damaged is kept as it
// stood, so that the caller can set it aside.
TEST(PropertyListXml, NamesTheMarkupOfDamagedRootValues)
{
    const PropertyList::DecodeResult decoded = PropertyList::decode(
        "<plist><dict><key>fine</key><integer>1</integer><key>when</key><date>10000-01-01T00:00:00Z</date>"
        "<key>rules</key><array><dict><key>at</key><real>1,5</real></dict><integer>2</integer></array></dict></plist>");
    ASSERT_TRUE(decoded.ok());
    // Damage stays as small as it can: the dictionary in rules loses its one entry but remains as
    // an empty dictionary, so the integer after it keeps its place at index 1.
    EXPECT_EQ(decoded.value, QVariant(QVariantMap{{"fine", qint64(1)}, {"rules", QVariantList{QVariantMap{}, qint64(2)}}}));
    EXPECT_EQ(decoded.damaged, QStringList({"when (10000-01-01T00:00:00Z)", "rules[0]/at (1,5)"}));
    // The markup is kept per root key and for the whole root value, however deep the damage lies.
    // The fault is at rules[0]/at, yet the entire array is kept, with its readable 2; the
    // undamaged key has no entry.
    const QList<std::pair<QString, QString>> expected{
        {"when", "<date>10000-01-01T00:00:00Z</date>"},
        {"rules", "<array><dict><key>at</key><real>1,5</real></dict><integer>2</integer></array>"}};
    EXPECT_EQ(decoded.unreadable, expected);
}

// An integer libplist reads whole and that fits is held as libplist holds it;
// any other integer text is damaged: libplist would make another number of
// it (1e3 is 1, 2^64 wraps), so it is left out and named where it was.
TEST(PropertyListXml, ReadsIntegersAsLibplistDoesOrLeavesThemOutAsDamaged)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The expected type counts as well as the number. Up to 2^63 - 1 a value is a qint64; from
    // 9223372036854775808 to 2^64 - 1 it is a quint64. A leading 0 means octal, so 010 is 8 and 09
    // is damaged because 9 is no octal digit. White space may stand before digits but not before a
    // minus sign.
    const struct
    {
        const char *text;
        QVariant value; // invalid when damaged
    } cases[] = {
        {"0", qint64(0)},
        {"-0", qint64(0)},
        {"-7", qint64(-7)},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", QVariant::fromValue(quint64(kMax) + 1)},
        {"18446744073709551615", QVariant::fromValue(~quint64(0))},
        {"0xFFFFFFFFFFFFFFFF", QVariant::fromValue(~quint64(0))},
        {"0x10", qint64(16)},
        {"-0X1f", qint64(-31)},
        {"010", qint64(8)},
        {" 5 ", qint64(5)},
        {"+3", qint64(3)},
        {"18446744073709551616", {}},
        {"-9223372036854775809", {}},
        {"123456789012345678901234567890", {}},
        {"0x10000000000000000", {}},
        {"1e3", {}},
        {"1.5", {}},
        {"", {}},
        {"0x", {}},
        {"09", {}},
        {"--5", {}},
        {" -5", {}},
        {"12abc", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Puts the same text under a dictionary key and in the middle of an array, with readable
        // neighbours in both, to show that a bad integer takes nothing else with it.
        const QByteArray document = QByteArray("<plist><dict><key>before</key><true/><key>n</key><integer>") + c.text
            + "</integer><key>list</key><array><integer>1</integer><integer>" + c.text
            + "</integer><integer>2</integer></array></dict></plist>";
        const PropertyList::DecodeResult decoded = PropertyList::decode(document);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        const QVariantMap map = decoded.value.toMap();
        EXPECT_EQ(map.value("before"), QVariant(true));
        if (c.value.isValid()) {
            // Checks the type too, which is why a failure prints the type name: 2^63 must not come
            // back as a double or a negative number.
            EXPECT_TRUE(same(map.value("n"), c.value)) << map.value("n").typeName();
            EXPECT_TRUE(same(decoded.value, LibplistOracle::reading(document)));
            EXPECT_TRUE(decoded.damaged.isEmpty());
            // Written back as libplist writes what it read.
            const QByteArray written = PropertyList::encode(map.value("n"), PropertyList::Format::Xml);
            EXPECT_EQ(written.toStdString(), libplistXml(map.value("n")).toStdString());
            EXPECT_TRUE(same(PropertyList::decode(written).value, c.value));
            // The binary form must keep the unsigned values apart as well: the largest, with all
            // 64 bits set, would read as -1 if taken as signed.
            EXPECT_TRUE(same(PropertyList::decode(PropertyList::encode(c.value, PropertyList::Format::Binary)).value, c.value));
        } else {
            // A damaged value leaves no key behind, not even one with an empty value.
            EXPECT_FALSE(map.contains("n"));
            // The array closes up, so 1 and 2 become neighbours, while the report below says
            // list[1], the position in the document. Those positions are therefore not indexes
            // into the decoded list.
            EXPECT_EQ(map.value("list"), QVariant(QVariantList{qint64(1), qint64(2)}));
            EXPECT_EQ(decoded.damaged, QStringList({QStringLiteral("n (%1)").arg(c.text), QStringLiteral("list[1] (%1)").arg(c.text)}));
        }
    }
    // A later damaged value of a key replaces an earlier one, as in libplist.
    const PropertyList::DecodeResult twice = PropertyList::decode(
        "<plist><dict><key>a</key><integer>1</integer><key>a</key><integer>1e3</integer></dict></plist>");
    EXPECT_EQ(twice.value, QVariant(QVariantMap{}));
    // Long texts are cut in the name of the place.
    const PropertyList::DecodeResult longText = PropertyList::decode(
        "<plist><array><integer>" + QByteArray(200, '9') + "</integer></array></plist>");
    ASSERT_EQ(longText.damaged.size(), 1);
    // Of the 200 digits the first 40 are kept, followed by three dots. An element of a root array
    // has no key, so its place is the index alone.
    EXPECT_EQ(longText.damaged[0], QStringLiteral("[0] (%1...)").arg(QString(40, QLatin1Char('9'))));
    EXPECT_EQ(longText.value, QVariant(QVariantList{}));
}
