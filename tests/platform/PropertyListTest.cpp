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
    map.insert(QStringLiteral("big"), qint64(1) << 40);
    map.insert(QStringLiteral("real"), 0.25);
    map.insert(QStringLiteral("string"), QStringLiteral("休息 <&> \"quoted\""));
    map.insert(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));
    map.insert(QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    map.insert(QStringLiteral("nested"), nested);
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
    EXPECT_FALSE(PropertyList::decode(xml, xml.size() - 1).ok());
    EXPECT_TRUE(PropertyList::decode(xml, xml.size()).ok());
    EXPECT_FALSE(PropertyList::decode(QByteArray("<plist><dict><key>a</key>")).ok());
    EXPECT_FALSE(PropertyList::decode(QByteArray()).ok());
    EXPECT_FALSE(PropertyList::decode(QByteArray("\xff\xfe garbage")).ok());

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
    EXPECT_FALSE(PropertyList::isPropertyListValue(QVariant(std::nan(""))));
    EXPECT_FALSE(PropertyList::isPropertyListValue(QVariant()));
    EXPECT_TRUE(PropertyList::isPropertyListValue(QVariant(QStringList{QStringLiteral("a")})));
    QString error;
    EXPECT_TRUE(PropertyList::encode(QVariantMap{{QStringLiteral("p"), QPoint()}}, PropertyList::Format::Xml, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
