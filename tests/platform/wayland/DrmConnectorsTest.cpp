/*
 * Builds a small copy of the kernel's DRM folder tree in a scratch directory and checks which
 * connectors DrmConnectors::facts reads from it, so the result does not depend on the machine's
 * own screens.
 */
#include "platform/linux/DrmConnectors.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A failed assertion leaves only this function, not the test that called it. The file is closed on
// return, so its content is complete before facts reads it.
void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// Connected connectors by their output names, with EDID where the file has
// one; cards themselves, disconnected connectors and a second card's twin
// name are left out.
TEST(DrmConnectors, ConnectedConnectorsByOutputNameWithTheirEdid)
{
    const QString root = TestSupport::scratchDirectory();
    const QByteArray edid(256, '\x5a');
    write(root + "/card0/dev", "226:0\n");
    write(root + "/card0-DP-1/status", "connected\n");
    write(root + "/card0-DP-1/edid", edid);
    write(root + "/card0-HDMI-A-1/status", "disconnected\n");
    write(root + "/card0-HDMI-A-1/edid", edid);
    write(root + "/card0-eDP-1/status", "connected\n");
    // An empty file, as opposed to card1-DP-2, which has none; both must give an empty EDID.
    write(root + "/card0-eDP-1/edid", "");
    write(root + "/card1-DP-1/status", "connected\n");
    // Differs from card0's bytes, so the EDID check below shows which of the two DP-1 connectors
    // was kept.
    write(root + "/card1-DP-1/edid", QByteArray(128, '\x11'));
    write(root + "/card1-DP-2/status", "connected\n");

    const auto facts = DrmConnectors::facts(root);
    // The name is the folder's without the card: card0-eDP-1 becomes eDP-1.
    EXPECT_EQ(QSet<QString>(facts.keyBegin(), facts.keyEnd()), (QSet<QString>{"DP-1", "eDP-1", "DP-2"}));
    EXPECT_EQ(facts.value("DP-1").edid, edid);
    EXPECT_EQ(facts.value("DP-1").connector, QStringLiteral("DP-1"));
    EXPECT_TRUE(facts.value("eDP-1").edid.isEmpty());
    EXPECT_TRUE(facts.value("DP-2").edid.isEmpty()) << "no edid file";
    EXPECT_EQ(facts.value("DP-1").id, 0u) << "numbered from the output name by the display system";
    EXPECT_TRUE(DrmConnectors::facts(root + "/missing").isEmpty());
}
