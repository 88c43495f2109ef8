#include "platform/fake/FakeDisplaySystem.h"
#include "platform/linux/EdidIdentity.h"
#include "platform/linux/QScreenDisplaySystem.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

namespace {

QByteArray edid(const char vendor[3], quint16 product, quint32 serial, const QByteArray &name,
               const QByteArray &serialText = {})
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
    if (!serialText.isEmpty()) {
        b[72 + 3] = char(0xFF);
        const QByteArray serialLine = serialText + '\n';
        memcpy(b.data() + 72 + 5, serialLine.constData(), size_t(std::min<qsizetype>(13, serialLine.size())));
    }
    return b;
}

// The offscreen platform's screens, changed at run time as monitors would be
// plugged in and out; the original set returns at the end.
class OffscreenScreens
{
public:
    OffscreenScreens()
    {
        // The offscreen integration hands these out as plain resources that
        // take its native interface.
        m_native = QGuiApplication::platformNativeInterface();
        if (QGuiApplication::platformName() != QLatin1String("offscreen") || !m_native)
            return;
        m_get = reinterpret_cast<Get>(m_native->nativeResourceForIntegration("configuration"));
        m_set = reinterpret_cast<Set>(m_native->nativeResourceForIntegration("setConfiguration"));
        if (m_get)
            m_original = m_get(m_native);
    }
    ~OffscreenScreens()
    {
        if (available())
            m_set(m_original, m_native);
    }
    bool available() const { return m_get && m_set; }
    // Screens named in order, side by side, 1280 × 1024 each.
    void set(const QStringList &names)
    {
        QJsonObject config = m_original;
        QJsonArray screens;
        int x = 0;
        for (const QString &name : names) {
            screens.append(QJsonObject{{"name", name}, {"x", x}, {"y", 0}, {"width", 1280}, {"height", 1024},
                                       {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}});
            x += 1280;
        }
        config.insert(QStringLiteral("screens"), screens);
        m_set(config, m_native);
    }

private:
    using Get = QJsonObject (*)(QPlatformNativeInterface *);
    using Set = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    QPlatformNativeInterface *m_native = nullptr;
    Get m_get = nullptr;
    Set m_set = nullptr;
    QJsonObject m_original;
};

// Identifiers by screen name after the display system has followed a change.
QHash<QString, QString> identifiersAfterChange(QScreenDisplaySystem &displays, OffscreenScreens &screens,
                                               const QStringList &names)
{
    QSignalSpy changed(&displays, &DisplaySystem::displaysChanged);
    screens.set(names);
    if (changed.isEmpty())
        changed.wait(1000);
    QHash<QString, QString> ids;
    for (const DisplayInfo &d : displays.displays())
        ids.insert(d.screenName, d.identifier);
    return ids;
}

} // namespace

TEST(EdidIdentity, ParsesVendorProductSerialAndName)
{
    const auto id = EdidIdentity::parse(edid("DEL", 0x40F5, 12345, "DELL U2720Q", "CN0F4K2"));
    ASSERT_TRUE(id.valid);
    EXPECT_EQ(id.vendor, QStringLiteral("DEL"));
    EXPECT_EQ(id.product, 0x40F5);
    EXPECT_EQ(id.serial, 12345u);
    EXPECT_EQ(id.monitorName, QStringLiteral("DELL U2720Q"));
    EXPECT_EQ(id.serialText, QStringLiteral("CN0F4K2"));
    EXPECT_TRUE(EdidIdentity::parse(edid("DEL", 0x40F5, 12345, "DELL U2720Q")).serialText.isEmpty());
    EXPECT_FALSE(EdidIdentity::parse(QByteArray(128, 'x')).valid);
    EXPECT_FALSE(EdidIdentity::parse(QByteArray()).valid);
}

TEST(EdidIdentity, UuidIsStableAndConnectorSeparatesTwins)
{
    const auto a = EdidIdentity::parse(edid("GSM", 1, 0, "LG"));
    EXPECT_EQ(a.uuid(), EdidIdentity::parse(edid("GSM", 1, 0, "LG")).uuid());
    EXPECT_NE(a.uuid(), EdidIdentity::parse(edid("GSM", 1, 7, "LG")).uuid());
    EXPECT_NE(a.uuid(QStringLiteral("DP-1")), a.uuid(QStringLiteral("DP-2")));
    EXPECT_NE(EdidIdentity::parse(edid("GSM", 1, 0, "LG", "A1")).uuid(), EdidIdentity::parse(edid("GSM", 1, 0, "LG", "A2")).uuid());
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
    // Without EDID the screen's name identifies the display; without a name
    // (the default offscreen screen) only the numeric id is left.
    const QString name = QGuiApplication::primaryScreen()->name();
    EXPECT_EQ(list.first().identifier, name.isEmpty() ? QStringLiteral("display-%1").arg(list.first().id)
                                                       : QScreenDisplaySystem::nameIdentifier(name));
    EXPECT_EQ(DisplaySystem::screenFor(list.first()), QGuiApplication::primaryScreen());
}

// Identities as monitors come and go, through the display system's own
// rebuild on screen changes: a twin keeps its identifier while the other
// twin is unplugged and plugged in again.
TEST(QScreenDisplaySystem, IdentitiesStayWhileOtherDisplaysComeAndGo)
{
    OffscreenScreens screens;
    if (!screens.available())
        GTEST_SKIP() << "needs the offscreen platform";
    const QByteArray twin = edid("GSM", 0x5B7F, 0, "LG ULTRAFINE");
    const QHash<QString, QScreenDisplaySystem::OutputFacts> facts{
        {"DP-1", {11, "DP-1", twin}},
        {"DP-2", {12, "DP-2", twin}},
        {"HDMI-1", {13, "HDMI-1", edid("DEL", 0x40F5, 0x01010101, "DELL P2419H", "7X9K2")}},
        {"HDMI-2", {14, "HDMI-2", edid("DEL", 0x40F5, 0x01010101, "DELL P2419H", "5Q1L8")}},
    };
    QScreenDisplaySystem displays([&facts] { return facts; });

    const QList<QStringList> steps{
        {"DP-1", "DP-2", "HDMI-1", "HDMI-2", "VIRTUAL-1"},
        {"DP-2", "HDMI-2", "VIRTUAL-1"},
        {"DP-1", "DP-2", "HDMI-1", "HDMI-2", "VIRTUAL-1"},
        {"DP-1", "HDMI-1"},
        {"DP-2", "DP-1", "HDMI-2", "HDMI-1", "VIRTUAL-1"},
    };
    QHash<QString, QString> first; // the identifier each screen got when first seen
    for (const QStringList &connected : steps) {
        const auto ids = identifiersAfterChange(displays, screens, connected);
        ASSERT_EQ(ids.size(), connected.size());
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "identifiers must be distinct";
        for (const QString &name : connected) {
            const QString id = ids.value(name);
            EXPECT_FALSE(id.startsWith(QLatin1String("display-"))) << name.toStdString();
            if (!first.contains(name))
                first.insert(name, id);
            EXPECT_EQ(id, first.value(name)) << name.toStdString() << " with " << connected.join(u' ').toStdString();
        }
    }
    // The serial text names a monitor wherever it is plugged in; a monitor
    // without EDID is known by its output name.
    EXPECT_EQ(first.value("HDMI-1"), EdidIdentity::parse(facts.value("HDMI-1").edid).uuid());
    EXPECT_EQ(first.value("VIRTUAL-1"), QScreenDisplaySystem::nameIdentifier(QStringLiteral("VIRTUAL-1")));
}

// A display without EDID or RandR id (virtual outputs, some docks and VMs)
// keeps its number from one run of the program to the next: names that
// share a model are told apart by it, so it must not be seeded per process.
TEST(QScreenDisplaySystem, ANumberFromTheOutputNameIsTheSameInEveryRun)
{
    OffscreenScreens screens;
    if (!screens.available())
        GTEST_SKIP() << "needs the offscreen platform";
    QScreenDisplaySystem displays([] { return QHash<QString, QScreenDisplaySystem::OutputFacts>(); });
    identifiersAfterChange(displays, screens, {"HEADLESS-1", "HEADLESS-2"});
    // Values of the digest itself, fixed for good: another run gives the same.
    const QHash<QString, quint32> expected{{"HEADLESS-1", 1883534328u}, {"HEADLESS-2", 1625554805u}};
    ASSERT_EQ(displays.displays().size(), 2);
    for (const DisplayInfo &d : displays.displays()) {
        EXPECT_EQ(d.id, expected.value(d.screenName)) << d.screenName.toStdString();
        EXPECT_EQ(d.identifier, QScreenDisplaySystem::nameIdentifier(d.screenName));
    }
}
