/*
 * Encodes Qt values as XML and binary property lists, decodes the bytes again and compares the
 * result with what went in. The remaining checks cover what each direction refuses: decoding by
 * size, shape and depth, encoding by type, date range and text. A refused encode gives an empty
 * array and an error text, a refused decode a result that is not ok. The first two tests share one
 * sample tree, built afresh on each call.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QPoint>

#include <cmath>

#include <gtest/gtest.h>

namespace {

QVariantMap sample()
{
    QVariantMap nested;
    nested.insert(QStringLiteral("flag"), false);
    nested.insert(QStringLiteral("list"), QVariantList{qint64(-3), 2.5, QStringLiteral("x")});
    QVariantMap map;
    map.insert(QStringLiteral("bool"), true);
    map.insert(QStringLiteral("int"), qint64(-42));
    // The cast comes before the shift because shifting a 32-bit int by 40 is undefined; the
    // result, 1099511627776, needs more than 32 bits.
    map.insert(QStringLiteral("big"), qint64(1) << 40);
    map.insert(QStringLiteral("real"), 0.25);
    map.insert(QStringLiteral("string"), QStringLiteral("休息 <&> \"quoted\""));
    // The explicit length is needed since the first byte is zero, where a plain C string would
    // end.
    map.insert(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));
    // This is 2027-01-15T08:00:00Z, in whole seconds, because the XML form has no place for a
    // fraction.
    map.insert(QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    map.insert(QStringLiteral("nested"), nested);
    // A byte order mark at the start of text is text.
    map.insert(QStringLiteral("\uFEFFmarked"), QStringLiteral("\uFEFF\uFEFFtext"));
    return map;
}

} // namespace

TEST(PropertyList, RoundTripsEveryTypeInBothForms)
{
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        const QByteArray bytes = PropertyList::encode(sample(), format);
        ASSERT_FALSE(bytes.isEmpty());
        const auto decoded = PropertyList::decode(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        const QVariantMap map = decoded.value.toMap();
        // QVariant compares numbers of different types by value, so this alone would let an
        // integer come back as a double; the type checks below close that gap.
        EXPECT_EQ(map, sample());
        // Types survive: a boolean stays a boolean and an integer an integer.
        EXPECT_EQ(map.value(QStringLiteral("bool")).typeId(), QMetaType::Bool);
        EXPECT_EQ(map.value(QStringLiteral("int")).typeId(), QMetaType::LongLong);
        EXPECT_EQ(map.value(QStringLiteral("real")).typeId(), QMetaType::Double);
    }
}

TEST(PropertyList, RefusesOversizedMalformedAndTooDeepInput)
{
    const QByteArray xml = PropertyList::encode(sample(), PropertyList::Format::Xml);
    // The size limit is inclusive: a document of exactly the limit is read, and one byte more is
    // refused.
    EXPECT_FALSE(PropertyList::decode(xml, xml.size() - 1).ok());
    EXPECT_TRUE(PropertyList::decode(xml, xml.size()).ok());
    EXPECT_FALSE(PropertyList::decode(QByteArray("<plist><dict><key>a</key>")).ok());
    EXPECT_FALSE(PropertyList::decode(QByteArray()).ok());
    EXPECT_FALSE(PropertyList::decode(QByteArray("\xff\xfe garbage")).ok());

    // The empty list wrapped ten times makes eleven nested lists, too deep for a limit of 5 and
    // well within 20.
    QVariant deep = QVariantList{};
    for (int i = 0; i < 10; ++i)
        deep = QVariantList{deep};
    const QByteArray deepXml = PropertyList::encode(deep, PropertyList::Format::Xml);
    EXPECT_FALSE(PropertyList::decode(deepXml, 1 << 20, 5).ok());
    EXPECT_TRUE(PropertyList::decode(deepXml, 1 << 20, 20).ok());
}

TEST(PropertyList, RejectsValuesThatAreNotPropertyListTypes)
{
    EXPECT_FALSE(PropertyList::isPropertyListValue(QVariant(QPoint(1, 2))));
    // The type alone does not decide: a double is a property list type, yet NaN is refused.
    EXPECT_FALSE(PropertyList::isPropertyListValue(QVariant(std::nan(""))));
    EXPECT_FALSE(PropertyList::isPropertyListValue(QVariant()));
    EXPECT_TRUE(PropertyList::isPropertyListValue(QVariant(QStringList{QStringLiteral("a")})));
    QString error;
    EXPECT_TRUE(PropertyList::encode(QVariantMap{{QStringLiteral("p"), QPoint()}}, PropertyList::Format::Xml, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, DatesBeyondThirtyTwoBitSecondsComeBackUnchanged)
{
    // Signed 32-bit seconds from 1970 reach from December 1901 to January 2038. The year 2100
    // starts at 4102444800 and 1900 at -2208988800, both outside; 2026 is the ordinary case beside
    // them.
    const QDateTime dates[] = {
        QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),    QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC),
    };
    for (const QDateTime &date : dates) {
        for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            SCOPED_TRACE(date.toString(Qt::ISODate).toStdString() + (format == PropertyList::Format::Xml ? " xml" : " binary"));
            const QByteArray bytes = PropertyList::encode(QVariantList{date}, format);
            const auto decoded = PropertyList::decode(bytes);
            ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
            EXPECT_EQ(decoded.value.toList().value(0).toDateTime(), date);
        }
    }
    // The binary form keeps milliseconds.
    const QDateTime precise(QDate(2100, 1, 1), QTime(0, 0, 0, 250), Qt::UTC);
    EXPECT_EQ(PropertyList::decode(PropertyList::encode(QVariantList{precise}, PropertyList::Format::Binary))
                  .value.toList().value(0).toDateTime(),
              precise);

    QString error;
    // This is the first moment past the last accepted year, and the message must name that year.
    EXPECT_TRUE(PropertyList::encode(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), PropertyList::Format::Xml, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("9999")));
}

TEST(PropertyList, TextWithU0000IsRefusedRatherThanCut)
{
    const QString cut = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    // The character sits in a value, in a key and two lists down, so a check of the top level or
    // of values alone would not pass.
    for (const QVariant &value : {QVariant(QVariantMap{{QStringLiteral("k"), cut}}), QVariant(QVariantMap{{cut, 1}}),
                                  QVariant(QVariantList{QVariantList{cut}})}) {
        QString error;
        EXPECT_TRUE(PropertyList::encode(value, PropertyList::Format::Binary, &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("U+0000"))) << error.toStdString();
        EXPECT_FALSE(PropertyList::isPropertyListValue(value));
    }
}
