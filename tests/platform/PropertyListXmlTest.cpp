// The XML codec against libplist itself: what it writes must be libplist's
// bytes, and what it reads must be what libplist reads.
#include "platform/PropertyList.h"
#include "platform/PropertyListXml.h"
#include "support/LibplistOracle.h"

#include <QDateTime>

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
    const QByteArray binary = PropertyList::encode(value, PropertyList::Format::Binary);
    plist_t root = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &root);
    if (!root)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &out, &length);
    QByteArray xml(out, qsizetype(length));
    plist_to_xml_free(out);
    plist_free(root);
    return xml;
}

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

QVariantMap everyKind()
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += char(i * 7);
    QVariant deep = QVariantList{bytes.left(40), QByteArray()};
    for (int i = 0; i < 11; ++i)
        deep = QVariantList{deep, bytes.left(i * 5)};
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
    const auto pick = [&](int n) { return int(random() % uint64_t(n)); };
    static const QString pieces[] = {QStringLiteral("a"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("&"),
                                     QStringLiteral("\""), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
                                     QStringLiteral("\r"), QStringLiteral("é"), QStringLiteral("休"), QStringLiteral("😀"),
                                     QStringLiteral("]]>"), QStringLiteral("&lt;"), QString(QChar(0x2)), QStringLiteral("Key")};
    const auto text = [&] {
        QString s;
        for (int n = pick(8); n > 0; --n)
            s += pieces[pick(std::size(pieces))];
        return s;
    };
    switch (pick(depth < 4 ? 9 : 7)) {
    case 0: return bool(pick(2));
    case 1: return qint64(random()) >> pick(64);
    case 2: {
        double d;
        do {
            const quint64 bits = random();
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        return pick(2) ? d : double(qint64(random() % 2000000) - 1000000) / 64;
    }
    case 3: return text();
    case 4: {
        QByteArray bytes;
        for (int n = pick(130); n > 0; --n)
            bytes += char(random());
        return bytes;
    }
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
        for (int n = pick(5); n > 0; --n)
            map.insert(text(), randomValue(random, depth + 1));
        return map;
    }
    }
}

} // namespace

TEST(PropertyListXml, WritesLibplistsBytesAndReadsThemBack)
{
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
        for (QRegularExpressionMatch m = shortYear.match(libplists); m.hasMatch(); m = shortYear.match(libplists))
            libplists.replace(m.capturedStart(1), m.capturedLength(1), m.captured(1).rightJustified(4, QLatin1Char('0')));
        const QByteArray theirs = libplists.toUtf8();
        ASSERT_FALSE(theirs.isEmpty());
        ASSERT_EQ(ours.toStdString(), theirs.toStdString());
        // Read back whole, by whichever reader takes it.
        const PropertyList::DecodeResult decoded = PropertyList::decode(ours);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        EXPECT_TRUE(same(decoded.value, LibplistOracle::reading(ours))) << ours.toStdString();
        // The one-pass reader takes everything but carriage returns and
        // other control characters.
        if (std::none_of(ours.cbegin(), ours.cend(), [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n'; })) {
            EXPECT_EQ(PropertyList::Xml::read(ours, 64).status, Status::Read) << ours.toStdString();
        }
    }
}

// Documents other writers make, or that libplist reads in ways of its own:
// each reads as libplist reads it, or fails where libplist fails.
TEST(PropertyListXml, ReadsWhatLibplistReadsOrLeavesItToLibplist)
{
    const struct
    {
        const char *document;
        bool onePass; // read without libplist
        bool damaged = false; // and read apart from libplist, with values left out
    } cases[] = {
        {"<plist><dict><key>a</key><integer>1</integer></dict></plist>", true},
        {"<dict><key>a</key><integer>-7</integer></dict>", true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\">\n<array>\n  <string>two spaces</string>\n</array>\n</plist>", true},
        {"<plist><string>a<!--c-->b<![CDATA[<x>&]]>&#233;&#x41;&quot;&apos;&lt;</string></plist>", true},
        {"<plist><dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict></plist>", true},
        {"<plist><array><real>nan</real><real>-inf</real><real>1e5</real><real>.5</real><real>2.</real></array></plist>", true},
        {"<plist><array><date>0001-01-01T00:00:00Z</date><data>AAH/\n  AAH/</data><data/><string/><true/></array></plist>", true},
        {"<!-- before --><plist><?pi x?><array><!-- c --><false/></array></plist><!-- after -->", true},
        {"<plist><array>\r\n<string>a\r\nb\rc</string>\r\n</array></plist>", false},
        {"<plist><string>\x01 control</string></plist>", false},
        {"<plist><array><integer>010</integer><integer> 5 </integer><integer>0x10</integer><integer>+3</integer>"
         "<integer>18446744073709551615</integer></array></plist>", true},
        // Reals strtod reads only in part are damaged (see below).
        {"<plist><array><real>0,5</real><real>+1</real><real> 2</real><real>0x1p3</real><real>1e999</real><real/></array></plist>", true, true},
        {"<plist><array><date>2026-03-01T12:00:00.5Z</date><date>2026-13-01T12:00:00Z</date><date>26-3-1</date></array></plist>", false},
        {"<plist><data>AA H/\n==</data></plist>", false},
        {"<plist><dict><key>a</key></dict></plist>", false},
        {"<plist><dict><key>a</key><key>b</key><true/></dict></plist>", false},
        {"<plist><dict><integer>1</integer></dict></plist>", false},
        {"<plist><dict>junk<key>a</key><true/></dict></plist>", false},
        {"<plist><dict><key>x</key><foo/></dict></plist>", false},
        {"<plist><string>a & b</string></plist>", false},
        {"<plist><string>a &bogus; b</string></plist>", false},
        {"<!DOCTYPE plist [<!ENTITY e \"expanded\">]><plist><string>&e;</string></plist>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xe9</string></plist>", false},
        {"<plist><string>\xff\xfe</string></plist>", false},
        {"<plist><dict><key>a</key><integer>1</integer></dict>", false},
        {"<plist><string>a</string><string>b</string></plist>", false},
        {"<plist><true>x</true></plist>", false},
        {"<plist/>", false},
        {"<plist><dict><key>a</key>", false},
        {"not xml at all", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        const QByteArray document(c.document);
        const PropertyList::Xml::ReadResult fast = PropertyList::Xml::read(document, 64);
        EXPECT_EQ(fast.status, c.onePass ? Status::Read : Status::Unsure);
        EXPECT_EQ(!fast.damaged.isEmpty(), c.damaged);
        if (fast.status == Status::Read && !c.damaged) {
            EXPECT_TRUE(same(fast.value, LibplistOracle::reading(document)));
        }
        plist_t root = nullptr;
        plist_from_xml(document.constData(), uint32_t(document.size()), &root);
        EXPECT_EQ(PropertyList::decode(document).ok(), root != nullptr);
        if (root)
            plist_free(root);
    }
}

// An integer libplist reads whole and that fits is held as libplist holds it;
// any other integer text is damaged: libplist would make another number of
// it (1e3 is 1, 2^64 wraps), so it is left out and named where it was.
TEST(PropertyListXml, ReadsIntegersAsLibplistDoesOrLeavesThemOutAsDamaged)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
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
        const QByteArray document = QByteArray("<plist><dict><key>before</key><true/><key>n</key><integer>") + c.text
            + "</integer><key>list</key><array><integer>1</integer><integer>" + c.text
            + "</integer><integer>2</integer></array></dict></plist>";
        const PropertyList::DecodeResult decoded = PropertyList::decode(document);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        const QVariantMap map = decoded.value.toMap();
        EXPECT_EQ(map.value("before"), QVariant(true));
        if (c.value.isValid()) {
            EXPECT_TRUE(same(map.value("n"), c.value)) << map.value("n").typeName();
            EXPECT_TRUE(same(decoded.value, LibplistOracle::reading(document)));
            EXPECT_TRUE(decoded.damaged.isEmpty());
            // Written back as libplist writes what it read.
            const QByteArray written = PropertyList::encode(map.value("n"), PropertyList::Format::Xml);
            EXPECT_EQ(written.toStdString(), libplistXml(map.value("n")).toStdString());
            EXPECT_TRUE(same(PropertyList::decode(written).value, c.value));
            EXPECT_TRUE(same(PropertyList::decode(PropertyList::encode(c.value, PropertyList::Format::Binary)).value, c.value));
        } else {
            EXPECT_FALSE(map.contains("n"));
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
    EXPECT_EQ(longText.damaged[0], QStringLiteral("[0] (%1...)").arg(QString(40, QLatin1Char('9'))));
    EXPECT_EQ(longText.value, QVariant(QVariantList{}));
}
