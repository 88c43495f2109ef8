/*
 * Checks the DDC/CI packets byte for byte, then reads and writes brightness through an I2C test
 * double. The packet tests need no bus; the others put a monitor on adapter 3 and hand its display
 * record to read and write. The monitor's count of set requests shows whether a refused write
 * stayed off the wire.
 */
#include "DisplaysTestSupport.h"

#include "main/displays/NimboDisplayDDC.h"

namespace {

using Feature = NimboDisplayDDC::Feature;

// Takes ints so that bytes above 0x7F can be written as hex literals; a list of char would reject
// them as narrowing where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray reply(int code, int maximum, int current)
{
    QByteArray r = bytes({0x6E, 0x88, 0x02, 0x00, code, 0x00, maximum >> 8, maximum & 0xFF, current >> 8, current & 0xFF, 0});
    // 0xB4 is the seed 0x50 already XORed with the four fixed leading bytes, so the loop folds in
    // only bytes 4 to 9. For code 0x10, maximum 100 and current 40 the checksum is 0xE8.
    quint8 x = 0xB4;
    for (int i = 4; i < 10; ++i)
        x ^= quint8(r.at(i));
    r[10] = char(x);
    return r;
}

class DDC : public BrightnessFixture
{
};

} // namespace

TEST(DDCPackets, BuildsRequestsWithTheirChecksums)
{
    // The seed 0x3F is 0x6E ^ 0x51, the two address bytes, and 0x3F ^ 0x82 ^ 0x01 ^ 0x10 gives
    // 0xAC.
    EXPECT_EQ(NimboDisplayDDC::packet(bytes({0x01, 0x10}), 0x3F), bytes({0x82, 0x01, 0x10, 0xAC}));
    EXPECT_EQ(NimboDisplayDDC::getRequest(Feature::brightness), bytes({0x51, 0x82, 0x01, 0x10, 0xAC}));
    EXPECT_EQ(NimboDisplayDDC::setRequest(Feature::brightness, 50), bytes({0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
}

TEST(DDCPackets, AcceptsOnlyWellFormedMatchingReplies)
{
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(reply(0x10, 100, 40), Feature::brightness), (NimboDisplayDDC::Reading{40, 100}));
    // The checksum is right in this reply and the next two, so each is refused for its content:
    // another feature's code, a maximum of 0, a current value above the maximum.
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(reply(0x12, 100, 40), Feature::brightness), std::nullopt);
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(reply(0x10, 0, 0), Feature::brightness), std::nullopt);
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(reply(0x10, 100, 120), Feature::brightness), std::nullopt);
    QByteArray bad = reply(0x10, 100, 40);
    bad[10] = char(bad.at(10) ^ 1);
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(bad, Feature::brightness), std::nullopt);
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(reply(0x10, 100, 40).left(10), Feature::brightness), std::nullopt);
    QByteArray error = reply(0x10, 100, 40);
    error[3] = 0x01;
    EXPECT_EQ(NimboDisplayDDC::decodeFeature(error, Feature::brightness), std::nullopt);
}

TEST_F(DDC, ReadsAndWritesTheOneAnsweringMonitor)
{
    const Target t = addMonitor(QStringLiteral("A"), 3);
    monitor(t).setFeature(0x10, 40, 100);
    const DisplayInfo d = *displays.display(t.id);
    EXPECT_EQ(NimboDisplayDDC::read(i2c, d, Feature::brightness), (NimboDisplayDDC::Reading{40, 100}));
    EXPECT_TRUE(NimboDisplayDDC::write(i2c, d, 50, 100, Feature::brightness, [] { return true; }));
    EXPECT_EQ(monitor(t).received().last(), bytes({0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
    EXPECT_EQ(monitor(t).feature(0x10)->current, 50);
    // Only the display's own adapter is ever opened.
    for (int bus : i2c.opened())
        EXPECT_EQ(bus, 3);
}

TEST_F(DDC, NeverWritesWithoutASingleValidAnswer)
{
    const Target t = addMonitor(QStringLiteral("A"), 3);
    const DisplayInfo d = *displays.display(t.id);
    // A second adapter of the same display answering too: ambiguous.
    i2c.attach(t.identifier, 4, std::make_shared<FakeDdcMonitor>());
    EXPECT_EQ(NimboDisplayDDC::read(i2c, d, Feature::brightness), std::nullopt);
    EXPECT_FALSE(NimboDisplayDDC::write(i2c, d, 30, 100, Feature::brightness, [] { return true; }));
    EXPECT_EQ(monitor(t).setRequests(), 0);
    // A second adapter with nothing on it is skipped.
    i2c.attach(t.identifier, 4, nullptr);
    EXPECT_NE(NimboDisplayDDC::read(i2c, d, Feature::brightness), std::nullopt);
    // Corrupt replies count as no answer.
    monitor(t).setCorruptChecksums(true);
    EXPECT_EQ(NimboDisplayDDC::read(i2c, d, Feature::brightness), std::nullopt);
    EXPECT_FALSE(NimboDisplayDDC::write(i2c, d, 30, 100, Feature::brightness, [] { return true; }));
    EXPECT_EQ(monitor(t).setRequests(), 0);
}

TEST_F(DDC, WriteRefusesValuesAboveTheMonitorsPresentMaximumAndLateRefusals)
{
    const Target t = addMonitor(QStringLiteral("A"), 3);
    const DisplayInfo d = *displays.display(t.id);
    monitor(t).setFeature(0x10, 20, 50);
    // 80 fits the caller's maximum of 100 but not the 50 the monitor now reports.
    EXPECT_FALSE(NimboDisplayDDC::write(i2c, d, 80, 100, Feature::brightness, [] { return true; }));
    // Here the caller's own maximum of 30 is the one exceeded.
    EXPECT_FALSE(NimboDisplayDDC::write(i2c, d, 40, 30, Feature::brightness, [] { return true; }));
    // Value and maximum are both acceptable, so only the callback's false stops this write.
    EXPECT_FALSE(NimboDisplayDDC::write(i2c, d, 40, 50, Feature::brightness, [] { return false; }));
    EXPECT_EQ(monitor(t).setRequests(), 0);
    EXPECT_FALSE(NimboDisplayDDC::hasPhysicalConnection(DisplayInfo{}));
    EXPECT_TRUE(NimboDisplayDDC::hasPhysicalConnection(d));
}
