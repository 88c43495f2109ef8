#include "platform/fake/FakeDisplaySystem.h"
#include "platform/linux/EdidIdentity.h"
#include "platform/linux/QScreenDisplaySystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QByteArray edid(const char vendor[3], quint16 product, quint32 serial, const QByteArray &name)
{
    QByteArray b(128, '\0');
    const char header[8] = {0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0};
    memcpy(b.data(), header, 8);
    const quint16 v = quint16(((vendor[0] - 'A' + 1) << 10) | ((vendor[1] - 'A' + 1) << 5) | (vendor[2] - 'A' + 1));
    b[8] = char(v >> 8);
    b[9] = char(v & 0xFF);
    b[10] = char(product & 0xFF);
    b[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = char((serial >> (8 * i)) & 0xFF);
    b[54 + 3] = char(0xFC);
    QByteArray text = name + '\n';
    memcpy(b.data() + 54 + 5, text.constData(), size_t(std::min<qsizetype>(13, text.size())));
    return b;
}

} // namespace

TEST(EdidIdentity, ParsesVendorProductSerialAndName)
{
    const auto id = EdidIdentity::parse(edid("DEL", 0x40F5, 12345, "DELL U2720Q"));
    ASSERT_TRUE(id.valid);
    EXPECT_EQ(id.vendor, QStringLiteral("DEL"));
    EXPECT_EQ(id.product, 0x40F5);
    EXPECT_EQ(id.serial, 12345u);
    EXPECT_EQ(id.monitorName, QStringLiteral("DELL U2720Q"));
    EXPECT_FALSE(EdidIdentity::parse(QByteArray(128, 'x')).valid);
    EXPECT_FALSE(EdidIdentity::parse(QByteArray()).valid);
}

TEST(EdidIdentity, UuidIsStableAndConnectorSeparatesTwins)
{
    const auto a = EdidIdentity::parse(edid("GSM", 1, 0, "LG"));
    EXPECT_EQ(a.uuid(), EdidIdentity::parse(edid("GSM", 1, 0, "LG")).uuid());
    EXPECT_NE(a.uuid(), EdidIdentity::parse(edid("GSM", 1, 7, "LG")).uuid());
    EXPECT_NE(a.uuid(QStringLiteral("DP-1")), a.uuid(QStringLiteral("DP-2")));
    EXPECT_EQ(a.uuid(), a.uuid().toUpper());
}

TEST(FakeDisplaySystem, AddsRemovesAndMovesWithChangeSignals)
{
    FakeDisplaySystem displays;
    QSignalSpy changed(&displays, &DisplaySystem::displaysChanged);
    const auto a = displays.addDisplay(QStringLiteral("Built-in"), QSize(1440, 900), true);
    const auto b = displays.addDisplay(QStringLiteral("External"), QSize(1920, 1080));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(displays.display(a)->main);
    EXPECT_EQ(displays.display(b)->frame, QRect(1440, 0, 1920, 1080));
    EXPECT_NE(displays.display(a)->identifier, displays.display(b)->identifier);

    displays.setMain(b);
    EXPECT_EQ(displays.displays().first().id, b);
    displays.removeDisplay(b);
    EXPECT_TRUE(displays.display(a)->main);
    EXPECT_FALSE(displays.display(b).has_value());
    displays.removeDisplay(b);
    EXPECT_EQ(changed.count(), 4);
}

TEST(QScreenDisplaySystem, FollowsQtScreensWithoutX11)
{
    QScreenDisplaySystem displays;
    const auto list = displays.displays();
    ASSERT_EQ(list.size(), QGuiApplication::screens().size());
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list.first().main);
    EXPECT_EQ(list.first().frame, QGuiApplication::primaryScreen()->geometry());
    // Without EDID the identifier falls back to the numeric id.
    EXPECT_EQ(list.first().identifier, QStringLiteral("display-%1").arg(list.first().id));
    EXPECT_EQ(DisplaySystem::screenFor(list.first()), QGuiApplication::primaryScreen());
}
