#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/updates/NimboUpdates.h"
#include "platform/fake/FakeUpdateFramework.h"
#include "platform/UpdateInstallation.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A real Ed25519 public key.
const char *const kKey = "VHxzAKc8QdA/iOq4vAkLOCLxI1AZ4Y4szT4D2vx4ND4=";
const char *const kFeed = "https://updates.example.org/nimbrella/feed.xml";

QString k(const char *name)
{
    return QString::fromLatin1(name);
}

QVariantMap validInformation()
{
    QVariantMap information = NimboApplicationBundle::buildInformation();
    information.insert(k(NimboUpdates::kFeedAddressKey), QString::fromLatin1(kFeed));
    information.insert(k(NimboUpdates::kPublicKeyKey), QString::fromLatin1(kKey));
    return information;
}

// 32 little-endian bytes of y, with the top (sign) bit as given.
QByteArray littleEndian(std::initializer_list<std::pair<int, unsigned char>> bytes, unsigned char fill = 0)
{
    QByteArray key(32, char(fill));
    for (const auto &[index, value] : bytes)
        key[index] = char(value);
    return key;
}

QByteArray pMinus(int n, bool signBit = false)
{
    // p = 2^255 - 19: ed ff ... ff 7f; p - n for small n changes byte 0 only.
    QByteArray key = littleEndian({{0, static_cast<unsigned char>(0xed - n)}, {31, 0x7f}}, 0xff);
    if (signBit)
        key[31] = char(0xff);
    return key;
}

// A folder the test user owns and may write, inside one it may write.
QString ownFolder()
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/installed");
    QDir().mkpath(path);
    QFile marker(path + QLatin1Char('/') + QLatin1String(UpdateInstallation::kMarker));
    EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
    return path;
}

// A folder someone else owns.
QString foreignFolder()
{
    if (geteuid() != 0)
        return QStringLiteral("/usr");
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/foreign");
    QDir().mkpath(path);
    EXPECT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    return path;
}

class UpdatesTest : public ::testing::Test
{
protected:
    std::unique_ptr<NimboUpdates> make(QVariantMap information = validInformation(), QString path = QString())
    {
        if (path.isNull())
            path = ownFolder();
        auto updates = std::make_unique<NimboUpdates>(NimboApplicationBundle{path, information},
                                                      [this] { return interruptible; }, &framework);
        updates->onChange = [this] { ++changes; };
        return updates;
    }

    FakeUpdateFramework framework;
    bool interruptible = true;
    int changes = 0;
};

} // namespace

TEST(UpdateAddresses, OnlyPlainHttpsAddressesPass)
{
    const struct { const char *text; bool accepted; } cases[] = {
        {"https://updates.example.org/feed.xml", true},
        {"HTTPS://updates.example.org/feed.xml", true},
        {"https://updates.example.org:443/feed.xml", true},
        {"https://updates.example.org", true}, // a bare host is an address; the feed rule refuses it
        {"https://updates.example.org/feed.xml ", false},
        {" https://updates.example.org/feed.xml", false},
        {"https://updates.example.org/feed.xml\n", false},
        {"http://updates.example.org/feed.xml", false},
        {"https://updates.example.org/feed.xml#latest", false},
        {"https://updates.example.org/feed.xml#", false},
        {"https://owner@updates.example.org/feed.xml", false},
        {"https://owner:secret@updates.example.org/feed.xml", false},
        {"https://@updates.example.org/feed.xml", false},
        {"https://updates.example.org:8443/feed.xml", false},
        {"https:///feed.xml", false},
        {"updates.example.org/feed.xml", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NimboUpdates::httpsAddress(QString::fromLatin1(c.text)).has_value(), c.accepted) << c.text;
    EXPECT_FALSE(NimboUpdates::httpsAddress(QVariant()).has_value());
    EXPECT_FALSE(NimboUpdates::httpsAddress(QVariant(QUrl(QString::fromLatin1(kFeed)))).has_value());
}

TEST(UpdateKeys, OnlyCanonicalPointEncodingsPass)
{
    const struct { const char *name; QByteArray key; bool accepted; } cases[] = {
        {"31 bytes", QByteArray(31, 0x22), false},
        {"33 bytes", QByteArray(33, 0x22), false},
        {"all zero", QByteArray(32, 0), false},
        {"y = 1", littleEndian({{0, 1}}), false},
        {"y = 1 with the sign bit", littleEndian({{0, 1}, {31, 0x80}}), false},
        {"y = 2", littleEndian({{0, 2}}), true},
        {"y = p - 2", pMinus(2), true},
        {"y = p - 2 with the sign bit", pMinus(2, true), true},
        {"y = p - 1", pMinus(1), false},
        {"y = p", pMinus(0), false},
        {"y = 2^255 - 1", littleEndian({{31, 0x7f}}, 0xff), false},
        {"a real key", QByteArray::fromBase64(kKey), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NimboUpdates::isCanonicalEd25519Key(c.key), c.accepted) << c.name;
    EXPECT_TRUE(NimboUpdates::isAcceptedEd25519Key(QByteArray::fromBase64(kKey)));
    EXPECT_FALSE(NimboUpdates::isAcceptedEd25519Key(QByteArray(31, 0x22)));
}

TEST(UpdateFeed, EveryPartOfTheSettingsMustHold)
{
    const QString wrappedKey = QString::fromLatin1(kKey).insert(20, QLatin1Char('\n'));
    const QString unpaddedKey = QString::fromLatin1(kKey).chopped(1);
    const QByteArray pMinusOne = pMinus(1);
    const struct { const char *name; QString key; QVariant value; bool valid; } cases[] = {
        {"complete", {}, {}, true},
        {"root path", k(NimboUpdates::kFeedAddressKey), QStringLiteral("https://updates.example.org/"), true},
        {"empty path", k(NimboUpdates::kFeedAddressKey), QStringLiteral("https://updates.example.org"), false},
        {"query", k(NimboUpdates::kFeedAddressKey), QStringLiteral("https://updates.example.org/feed.xml?beta=1"), false},
        {"http", k(NimboUpdates::kFeedAddressKey), QStringLiteral("http://updates.example.org/feed.xml"), false},
        {"no feed", k(NimboUpdates::kFeedAddressKey), QVariant(), false},
        {"no key", k(NimboUpdates::kPublicKeyKey), QVariant(), false},
        {"key as data", k(NimboUpdates::kPublicKeyKey), QByteArray::fromBase64(kKey), false},
        {"key wrapped over two lines", k(NimboUpdates::kPublicKeyKey), wrappedKey, false},
        {"key without padding", k(NimboUpdates::kPublicKeyKey), unpaddedKey, false},
        {"key of 33 bytes", k(NimboUpdates::kPublicKeyKey), QString::fromLatin1(QByteArray(33, 0x22).toBase64()), false},
        {"key p - 1", k(NimboUpdates::kPublicKeyKey), QString::fromLatin1(pMinusOne.toBase64()), false},
        {"automatic checks on", k(NimboUpdates::kAutomaticChecksKey), true, false},
        {"automatic checks as number", k(NimboUpdates::kAutomaticChecksKey), 0, false},
        {"automatic updates not allowed", k(NimboUpdates::kAllowsAutomaticUpdatesKey), false, false},
        {"automatic updates as text", k(NimboUpdates::kAllowsAutomaticUpdatesKey), QStringLiteral("true"), false},
        {"updates without asking", k(NimboUpdates::kUpdatesWithoutAskingKey), true, false},
        {"no verification before extraction", k(NimboUpdates::kVerifiesBeforeExtractionKey), false, false},
        {"unsigned feed", k(NimboUpdates::kRequiresSignedFeedKey), false, false},
        {"signed feed as number", k(NimboUpdates::kRequiresSignedFeedKey), 1, false},
    };
    for (const auto &c : cases) {
        QVariantMap information = validInformation();
        if (!c.key.isEmpty()) {
            if (c.value.isValid())
                information.insert(c.key, c.value);
            else
                information.remove(c.key);
        }
        const std::optional<QUrl> feed = NimboUpdates::validatedFeed(information);
        EXPECT_EQ(feed.has_value(), c.valid) << c.name;
    }
    for (const char *name : {NimboUpdates::kAutomaticChecksKey, NimboUpdates::kAllowsAutomaticUpdatesKey,
                             NimboUpdates::kUpdatesWithoutAskingKey, NimboUpdates::kVerifiesBeforeExtractionKey,
                             NimboUpdates::kRequiresSignedFeedKey}) {
        QVariantMap information = validInformation();
        information.remove(k(name));
        EXPECT_FALSE(NimboUpdates::validatedFeed(information)) << "missing " << name;
    }
    EXPECT_EQ(NimboUpdates::validatedFeed(validInformation())->toString(), QString::fromLatin1(kFeed));
}

TEST(UpdateFeed, TheDefaultBuildIsUnconfigured)
{
    // Packagers set the feed and key; a plain build carries neither.
    const QVariantMap information = NimboApplicationBundle::buildInformation();
    EXPECT_FALSE(NimboUpdates::validatedFeed(information));
    EXPECT_EQ(information.value(k(NimboUpdates::kRequiresSignedFeedKey)).typeId(), QMetaType::Bool);
}

TEST_F(UpdatesTest, StartsOnceAndOnlyWithAFeed)
{
    auto unconfigured = make(NimboApplicationBundle::buildInformation());
    EXPECT_FALSE(unconfigured->isConfigured());
    EXPECT_EQ(unconfigured->channel, NimboUpdates::Channel::direct);
    unconfigured->start();
    EXPECT_TRUE(framework.calls.isEmpty());
    EXPECT_EQ(unconfigured->updater(), nullptr);
    EXPECT_FALSE(unconfigured->checkForUpdates());

    auto updates = make();
    ASSERT_TRUE(updates->isConfigured());
    updates->start();
    updates->start();
    EXPECT_EQ(framework.calls, QStringList{QStringLiteral("start")});
    EXPECT_EQ(updates->updater(), &framework);
    EXPECT_EQ(framework.delegate->feedAddress(), QString::fromLatin1(kFeed));
    EXPECT_EQ(framework.host.bundlePath, updates->bundle.path);
    EXPECT_EQ(changes, 1);
}

TEST_F(UpdatesTest, AFailedStartLeavesNoUpdaterAndADisabledCheck)
{
    framework.startFailure = QStringLiteral("no framework");
    auto updates = make();
    updates->start();
    EXPECT_EQ(updates->updater(), nullptr);
    EXPECT_TRUE(updates->isConfigured());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(updates->checkForUpdates());
    EXPECT_FALSE(updates->automaticallyDownloadsUpdates());
    updates->setAutomaticallyDownloadsUpdates(true);
    EXPECT_EQ(framework.calls, QStringList{QStringLiteral("start")});
    EXPECT_EQ(changes, 1);
}


TEST_F(UpdatesTest, AnInstallationOfAnotherUserGetsNoAutomaticDownloads)
{
    framework.changeAutomaticDownloads(true);
    auto updates = make(validInformation(), foreignFolder());
    EXPECT_FALSE(updates->canInstallWithoutAuthorization());
    updates->start();
    EXPECT_EQ(framework.calls, (QStringList{QStringLiteral("start"), QStringLiteral("automaticDownloads=off"),
                                            QStringLiteral("automaticChecks=off")}));
    EXPECT_EQ(changes, 2);

    // Switching them on changes nothing and tells nobody.
    framework.calls.clear();
    QCoreApplication::processEvents();
    changes = 0;
    updates->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(framework.calls.isEmpty());
    EXPECT_EQ(changes, 0);
    // Off is always written, downloads first.
    updates->setAutomaticallyDownloadsUpdates(false);
    EXPECT_EQ(framework.calls, (QStringList{QStringLiteral("automaticDownloads=off"), QStringLiteral("automaticChecks=off")}));
    EXPECT_EQ(changes, 1);
}

TEST_F(UpdatesTest, TheAutomaticSwitchTurnsChecksAndDownloadsTogether)
{
    auto updates = make();
    EXPECT_TRUE(updates->canInstallWithoutAuthorization());
    updates->setAutomaticallyDownloadsUpdates(true); // no updater yet
    EXPECT_TRUE(framework.calls.isEmpty());
    updates->start();
    framework.calls.clear();
    changes = 0;

    updates->setAutomaticallyDownloadsUpdates(true);
    EXPECT_EQ(framework.calls, (QStringList{QStringLiteral("automaticChecks=on"), QStringLiteral("automaticDownloads=on")}));
    EXPECT_TRUE(updates->automaticallyDownloadsUpdates());
    EXPECT_EQ(changes, 1);

    // Not allowed by the framework: nothing changes.
    framework.allowsAutomatic = false;
    updates->setAutomaticallyDownloadsUpdates(false);
    framework.calls.clear();
    changes = 0;
    updates->setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(framework.calls.isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST_F(UpdatesTest, ObservedPropertiesNotifyLaterOnTheMainThread)
{
    auto updates = make();
    updates->start();
    changes = 0;
    framework.setCanCheckForUpdates(false);
    framework.changeAutomaticDownloads(true);
    EXPECT_EQ(changes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
}

TEST_F(UpdatesTest, InterruptionPolicyNotifiesOnFirstAnswerAndOnChangesOnly)
{
    auto updates = make();
    updates->refreshInterruptionPolicy();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(updates->lastAllowsInterruption, true);
    updates->refreshInterruptionPolicy();
    EXPECT_EQ(changes, 1);
    interruptible = false;
    updates->refreshInterruptionPolicy();
    updates->refreshInterruptionPolicy();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(updates->lastAllowsInterruption, false);

    // A first answer of no is an answer as well.
    auto other = make();
    changes = 0;
    other->refreshInterruptionPolicy();
    EXPECT_EQ(changes, 1);
}

TEST_F(UpdatesTest, UserChecksRunAPendingRelaunchFirst)
{
    auto updates = make();
    updates->start();
    framework.calls.clear();
    changes = 0;

    interruptible = false;
    int relaunches = 0;
    EXPECT_TRUE(framework.delegate->shouldPostponeRelaunch({}, [&relaunches] { ++relaunches; }));
    EXPECT_TRUE(bool(updates->pendingRelaunch));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(updates->checkForUpdates()); // still not allowed to interrupt
    EXPECT_EQ(relaunches, 0);

    interruptible = true;
    EXPECT_TRUE(updates->checkForUpdates());
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(bool(updates->pendingRelaunch));
    EXPECT_TRUE(framework.calls.isEmpty());

    EXPECT_TRUE(updates->checkForUpdates());
    EXPECT_EQ(framework.calls, QStringList{QStringLiteral("checkForUpdates")});
    framework.setCanCheckForUpdates(false);
    EXPECT_FALSE(updates->checkForUpdates());
    EXPECT_EQ(framework.calls.size(), 1);

    // Allowed to interrupt: the relaunch is not held back.
    EXPECT_FALSE(framework.delegate->shouldPostponeRelaunch({}, [&relaunches] { ++relaunches; }));
    EXPECT_FALSE(bool(updates->pendingRelaunch));
}

TEST_F(UpdatesTest, ChecksRunOnlyWhileTheUserMayBeInterrupted)
{
    auto updates = make();
    EXPECT_FALSE(updates->mayCheckForUpdates());
    interruptible = false;
    const std::optional<UpdateError> refusal = updates->mayCheckForUpdates();
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->isCancellation());
}

TEST_F(UpdatesTest, UpdatesProceedOnlyWhenSignedSecureAndInstallable)
{
    using S = UpdateItem::SignatureStatus;
    const QUrl https(QStringLiteral("https://updates.example.org/Nimbrella-2.0.tar.xz"));
    const QUrl http(QStringLiteral("http://updates.example.org/Nimbrella-2.0.tar.xz"));
    const QUrl capitals(QStringLiteral("HTTPS://updates.example.org/Nimbrella-2.0.tar.xz"));
    const QString app = QString::fromLatin1(UpdateItem::kApplicationInstallation);
    const QString own = ownFolder(), foreign = foreignFolder();
    const struct {
        const char *name; UpdateItem item; bool interruptible; QString path; std::optional<int> code; bool cancelled;
    } cases[] = {
        {"verified application", {S::verified, false, https, app}, true, own, {}, false},
        {"scheme in capitals", {S::verified, false, capitals, app}, true, own, {}, false},
        {"user busy", {S::verified, false, https, app}, false, own, {}, true},
        {"unsigned", {S::missing, false, https, app}, true, own, 3, false},
        {"bad signature before http", {S::invalid, false, http, app}, true, own, 3, false},
        {"plain http", {S::verified, false, http, app}, true, own, 2, false},
        {"no download address", {S::verified, false, std::nullopt, app}, true, own, 2, false},
        {"package installer", {S::verified, false, https, QStringLiteral("package")}, true, own, 4, false},
        {"not installable here", {S::verified, false, https, app}, true, foreign, 1, false},
        {"information only over http", {S::verified, true, http, QString()}, true, own, {}, false},
        {"information only, not installable", {S::verified, true, http, QString()}, true, foreign, 1, false},
    };
    for (const auto &c : cases) {
        interruptible = c.interruptible;
        auto updates = make(validInformation(), c.path);
        const std::optional<UpdateError> refusal = updates->mayProceed(c.item);
        if (!c.code && !c.cancelled) {
            EXPECT_FALSE(refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_EQ(refusal->isCancellation(), c.cancelled) << c.name;
        if (c.code) {
            EXPECT_EQ(refusal->domain, QStringLiteral("Nimbrella.Updates")) << c.name;
            EXPECT_EQ(refusal->code, *c.code) << c.name;
            EXPECT_EQ(refusal->localizedDescription, NimboUpdates::refusal(NimboUpdates::RefusalCode(*c.code)).localizedDescription);
        }
    }
    EXPECT_EQ(NimboUpdates::refusal(NimboUpdates::manualInstallation).localizedDescription, L("此更新需要手动安装。"));
}

TEST_F(UpdatesTest, AFinishedCycleRecordsFailuresButNotCancellations)
{
    NimboDiagnostics &log = NimboDiagnostics::shared();
    auto updates = make();
    updates->pendingRelaunch = [] {};
    log.record(NimboDiagnostics::Event::appStarted);
    updates->cycleFinished(UpdateError::cancellation());
    EXPECT_EQ(log.entries().last().event, NimboDiagnostics::Event::appStarted);
    EXPECT_FALSE(bool(updates->pendingRelaunch));
    EXPECT_EQ(changes, 1);

    updates->cycleFinished(NimboUpdates::refusal(NimboUpdates::insecureDownload));
    const NimboDiagnostics::Entry entry = log.entries().last();
    EXPECT_EQ(entry.event, NimboDiagnostics::Event::updateError);
    EXPECT_FALSE(entry.statusCode);
    updates->cycleFinished(std::nullopt);
    EXPECT_EQ(log.entries().last().event, NimboDiagnostics::Event::updateError);
    EXPECT_EQ(changes, 3);
}

TEST_F(UpdatesTest, InstallationRightsNeedOwnerAndWritableFolders)
{
    EXPECT_TRUE(make(validInformation(), ownFolder())->canInstallWithoutAuthorization());
    EXPECT_FALSE(make(validInformation(), foreignFolder())->canInstallWithoutAuthorization());
    EXPECT_FALSE(make(validInformation(), ownFolder() + QStringLiteral("/missing"))->canInstallWithoutAuthorization());
    EXPECT_FALSE(make(validInformation(), QStringLiteral(""))->canInstallWithoutAuthorization());
    // A folder that is not a whole installation of its own (a prefix such
    // as ~/.local) is never replaced.
    const QString shared = TestSupport::scratchDirectory() + QStringLiteral("/shared-prefix");
    QDir().mkpath(shared + QStringLiteral("/bin"));
    EXPECT_FALSE(make(validInformation(), shared)->canInstallWithoutAuthorization());
    // A system package is refused with the package manager named.
    interruptible = true;
    UpdateItem item{UpdateItem::SignatureStatus::verified, false,
                    QUrl(QStringLiteral("https://updates.example.org/a.tar.xz")),
                    QString::fromLatin1(UpdateItem::kApplicationInstallation)};
    const std::optional<UpdateError> system = make(validInformation(), QStringLiteral("/usr"))->mayProceed(item);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->code, 1);
    EXPECT_EQ(system->localizedDescription, L("此安装由系统的软件包管理器更新，请通过它安装新版本。"));
    const std::optional<UpdateError> other = make(validInformation(), shared)->mayProceed(item);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->localizedDescription, L("请下载新版并手动替换岚帷。当前安装位置无法由岚帷安全更新。"));
}
