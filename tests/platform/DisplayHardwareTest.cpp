/*
 * Checks how a display is matched to its kernel devices, with a directory tree in a scratch folder
 * taking the place of sysfs. The fixture writes connectors with EDIDs and gives some of them an
 * I2C adapter, and the first test asks which adapter belongs to a display. The second adds two
 * backlight devices to the same tree and checks which one serves the built-in panel, with writes
 * caught by a callback. Both classes under test get their paths from the test, so no real display
 * is needed.
 */
#include "platform/DisplaySystem.h"
#include "platform/fake/FakeDisplayHardware.h"
#include "platform/linux/DrmI2CBus.h"
#include "platform/linux/SysfsBacklight.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    // QFile creates the file but not its directories, so these have to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A sysfs-like tree: connectors with EDIDs and DDC links to i2c adapters.
class SysfsTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::scratchDirectory();
        QDir().mkpath(root + "/devices/i2c-4");
        QDir().mkpath(root + "/devices/i2c-5");
        QDir().mkpath(root + "/devices/i2c-9");
        connector("card0-HDMI-A-1", FakeDisplayHardware::edid(1), "i2c-4");
        connector("card0-DP-1", FakeDisplayHardware::edid(2), QString());
        // This connector has no ddc link; its adapter is a subdirectory instead, so both ways of
        // finding the number are covered.
        QDir().mkpath(root + "/drm/card0-DP-1/i2c-9");
        // Twins without serial numbers.
        connector("card0-DP-2", FakeDisplayHardware::edid(3), "i2c-5");
        connector("card0-DP-3", FakeDisplayHardware::edid(3), QString());
        connector("card0-eDP-1", FakeDisplayHardware::edid(4), QString());
    }
    void connector(const QString &name, const QByteArray &edid, const QString &ddc)
    {
        writeFile(root + "/drm/" + name + "/edid", edid);
        if (!ddc.isEmpty())
            QFile::link(root + "/devices/" + ddc, root + "/drm/" + name + "/ddc");
    }
    DisplayInfo display(quint16 product, const QString &connectorName)
    {
        DisplayInfo d;
        d.edid = FakeDisplayHardware::edid(product);
        d.connector = connectorName;
        return d;
    }
    QString root;
};

} // namespace

TEST_F(SysfsTree, FindsTheAdapterOfTheDisplaysOwnConnector)
{
    DrmI2CBus bus(root + "/drm", root + "/dev");
    EXPECT_EQ(bus.buses(display(1, "HDMI-1")), QList<int>{4});
    EXPECT_EQ(bus.buses(display(2, "DP-1")), QList<int>{9});
    // DP-2 and DP-3 carry the same EDID, so the connector name must decide. DP-3 has no adapter
    // and must not get its twin's 5, and without a name neither twin can be chosen.
    EXPECT_EQ(bus.buses(display(3, "DP-2")), QList<int>{5});
    EXPECT_EQ(bus.buses(display(3, "DP-3")), QList<int>{});
    EXPECT_EQ(bus.buses(display(3, "")), QList<int>{});
    // The connector exists but its EDID is for product 1, so a matching name alone is not enough.
    EXPECT_EQ(bus.buses(display(99, "HDMI-1")), QList<int>{});
    EXPECT_EQ(bus.buses(DisplayInfo{}), QList<int>{});
    EXPECT_EQ(bus.open(4), nullptr); // no device node in the tree
    // The card number, the "A" and the dashes do not count. This is how HDMI-1 above finds
    // card0-HDMI-A-1.
    EXPECT_EQ(DrmI2CBus::normalizedConnector("card1-HDMI-A-2"), DrmI2CBus::normalizedConnector("HDMI2"));
}

TEST_F(SysfsTree, BacklightPrefersTheDeviceOfThePanelAndWritesThroughTheWriter)
{
    writeFile(root + "/backlight/acpi_video0/type", "firmware\n");
    writeFile(root + "/backlight/acpi_video0/brightness", "10\n");
    writeFile(root + "/backlight/acpi_video0/max_brightness", "20\n");
    writeFile(root + "/backlight/intel_backlight/type", "raw\n");
    writeFile(root + "/backlight/intel_backlight/brightness", "300\n");
    writeFile(root + "/backlight/intel_backlight/max_brightness", "1000\n");
    QList<std::tuple<QString, QString, quint32>> writes;
    SysfsBacklight backlight(root + "/backlight", [&](const QString &s, const QString &d, quint32 v) {
        writes.append({s, d, v});
        return true;
    });
    DisplayInfo panel;
    panel.builtIn = true;
    panel.connector = "eDP-1";
    // Neither device is linked to a connector yet, so the type decides, and firmware goes before
    // raw. Its 10 of 20 reads as 0.5.
    EXPECT_EQ(backlight.deviceFor(panel), QStringLiteral("acpi_video0"));
    EXPECT_DOUBLE_EQ(*backlight.brightness(panel), 0.5);
    // A link to the panel's own connector outweighs the type, and 300 of 1000 now reads as 0.3.
    // The same object must notice the new link, so its earlier choice cannot be kept for good.
    QFile::link(root + "/drm/card0-eDP-1", root + "/backlight/intel_backlight/device");
    EXPECT_EQ(backlight.deviceFor(panel), QStringLiteral("intel_backlight"));
    EXPECT_DOUBLE_EQ(*backlight.brightness(panel), 0.3);
    // The fraction is scaled by max_brightness: 0.425 of 1000 reaches the writer as 425.
    EXPECT_TRUE(backlight.setBrightness(panel, 0.425));
    EXPECT_EQ(writes, (QList<std::tuple<QString, QString, quint32>>{{"backlight", "intel_backlight", 425}}));
    // Above the full 1.0 the call is refused, not cut down to the maximum.
    EXPECT_FALSE(backlight.setBrightness(panel, 1.5));
    // The connector still matches, but a display that is not built in has no backlight to read.
    panel.builtIn = false;
    EXPECT_EQ(backlight.brightness(panel), std::nullopt);
}
