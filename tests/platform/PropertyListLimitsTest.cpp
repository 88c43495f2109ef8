#include "platform/PropertyList.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A binary property list of `levels` arrays, each holding `fanOut`
// references to the next, ending in an integer: tiny on disk, fanOut^levels
// objects once expanded. `selfLoop` makes the first array refer to itself.
QByteArray sharedReferences(int levels, int fanOut, bool selfLoop = false)
{
    QByteArray body = "bplist00";
    QList<quint16> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets << quint16(body.size());
        body += char(0xAF);
        body += char(0x10);
        body += char(fanOut);
        for (int r = 0; r < fanOut; ++r)
            body += char(selfLoop && i == 0 ? 0 : i + 1);
    }
    offsets << quint16(body.size());
    body += char(0x10);
    body += char(1);
    const quint64 tableOffset = quint64(body.size());
    for (quint16 offset : offsets) {
        body += char(offset >> 8);
        body += char(offset & 0xFF);
    }
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    qToBigEndian<quint64>(quint64(offsets.size()), trailer.data() + 8);
    qToBigEndian<quint64>(0, trailer.data() + 16);
    qToBigEndian<quint64>(tableOffset, trailer.data() + 24);
    return body + trailer;
}

TEST(PropertyListLimits, SharedReferencesCannotExpandInsideTheParser)
{
    const QByteArray bomb = sharedReferences(12, 40);
    ASSERT_LT(bomb.size(), 1000);
    QString error;
    EXPECT_FALSE(PropertyList::withinLimits(bomb, 20000, 16, &error));
    EXPECT_TRUE(error.contains("expands"));
    const PropertyList::DecodeResult result = PropertyList::decode(bomb, 65536, 16, 20000);
    EXPECT_FALSE(result.ok());

    const QByteArray small = sharedReferences(2, 3);
    EXPECT_TRUE(PropertyList::withinLimits(small, 100, 8));
    const PropertyList::DecodeResult decoded = PropertyList::decode(small, 65536, 8, 100);
    ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.value.toList().size(), 3);
    EXPECT_FALSE(PropertyList::withinLimits(small, 12, 8)); // 1 + 3 + 9 objects
}

TEST(PropertyListLimits, DepthCyclesAndBrokenTablesAreRefused)
{
    EXPECT_FALSE(PropertyList::withinLimits(sharedReferences(3, 1), 100, 2));
    EXPECT_TRUE(PropertyList::withinLimits(sharedReferences(3, 1), 100, 3));
    EXPECT_FALSE(PropertyList::withinLimits(sharedReferences(3, 2, true), 1000000, 64));

    QByteArray badRef = sharedReferences(2, 2);
    badRef[10 + 1] = char(200); // first reference of the first array
    EXPECT_FALSE(PropertyList::withinLimits(badRef, 100, 8));
    QByteArray badTrailer = sharedReferences(2, 2);
    badTrailer[badTrailer.size() - 32 + 7] = 0;
    EXPECT_FALSE(PropertyList::withinLimits(badTrailer, 100, 8));
    EXPECT_FALSE(PropertyList::withinLimits("bplist00", 100, 8));
}

TEST(PropertyListLimits, EncodedDocumentsOfBothFormatsPass)
{
    const QVariantMap value{{"list", QVariantList{qint64(1), "two", 3.0, QVariantMap{{"x", true}}}},
                            {"data", QByteArray("abc")}};
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const QByteArray bytes = PropertyList::encode(value, format);
        const PropertyList::DecodeResult decoded = PropertyList::decode(bytes, 65536, 8, 100);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        EXPECT_EQ(PropertyList::normalized(decoded.value), PropertyList::normalized(value));
    }
}

} // namespace

namespace {

// A dictionary whose only key is the UTF-16 text "a\0", mapped to 1: 53 bytes.
QByteArray keyWithZeroCodeUnit()
{
    QByteArray bytes("bplist00", 8);
    bytes += QByteArray::fromHex("d10102"     // dict {ref 1: ref 2}
                                 "6200610000" // UTF-16 string of two units: "a", U+0000
                                 "1001");     // integer 1
    bytes += QByteArray::fromHex("080b10"); // object offsets
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 3;
    trailer[31] = 18;
    return bytes + trailer;
}

} // namespace

TEST(PropertyListLimits, TextWithAZeroCodeUnitIsRefusedBeforeTheParser)
{
    const QByteArray key = keyWithZeroCodeUnit();
    ASSERT_EQ(key.size(), 53);
    // The same list with "ab" as its key is fine.
    QByteArray fine = key;
    fine[15] = 'b';
    ASSERT_TRUE(PropertyList::decode(fine).ok()) << PropertyList::decode(fine).error.toStdString();
    EXPECT_EQ(PropertyList::decode(fine).value.toMap().value(QStringLiteral("ab")).toLongLong(), 1);

    QByteArray asciiKey = key;
    asciiKey.replace(11, 5, QByteArray::fromHex("5200620000")); // ASCII "\0b" and a spare byte
    for (const QByteArray &bytes : {key, asciiKey}) {
        const PropertyList::DecodeResult result = PropertyList::decode(bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.contains(QStringLiteral("U+0000"))) << result.error.toStdString();
    }
    // The XML reader is no C library: the text is read as it stands, for
    // the caller to take the character out.
    const QByteArray xml("<plist><dict><key>a\0b</key><string>x</string></dict></plist>", 60);
    const PropertyList::DecodeResult result = PropertyList::decode(xml);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value, QVariant(QVariantMap{{QString::fromUtf16(u"a\0b", 3), QStringLiteral("x")}}));
}

TEST(PropertyListLimits, DeepXmlIsRefusedBeforeTheParser)
{
    // 200,000 unclosed arrays, plain and with closing tags libplist's parser
    // never sees (in comments, quoted attributes and processing
    // instructions): kept from libplist, and refused by the reader.
    const QByteArray units[] = {"<array>", "<array><!--</array>-->", "<array a=\"</array>\">",
                                "<array><?x \"?></array>\"?>", "<array><string><![CDATA[</array>]]></string>"};
    for (const QByteArray &unit : units) {
        SCOPED_TRACE(unit.toStdString());
        const QByteArray deep = "<plist>" + unit.repeated(200000);
        QString error;
        EXPECT_FALSE(PropertyList::withinLimits(deep, 1000000, 64, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("deeply"))) << error.toStdString();
        EXPECT_FALSE(PropertyList::decode(deep).ok());
    }

    // Width is no depth: many closed siblings, empty containers in every
    // spelling, comments and declarations pass.
    const QByteArray wide = "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//x//EN\" \"x.dtd\"><plist version=\"1.0\"><array>"
                            + QByteArray("<array><string>a</string><!-- </array> --></array><array/><dict /><array></array>").repeated(20000)
                            + "</array></plist>";
    const PropertyList::DecodeResult result = PropertyList::decode(wide, wide.size(), 2);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value.toList().size(), 80000);

    const QByteArray three = "<plist><array><array><array/></array></array></plist>";
    EXPECT_TRUE(PropertyList::withinLimits(three, 100, 2));
    EXPECT_FALSE(PropertyList::withinLimits(three, 100, 1));
}
