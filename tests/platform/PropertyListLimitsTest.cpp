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
