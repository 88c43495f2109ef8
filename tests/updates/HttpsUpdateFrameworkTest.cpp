/*
 * Drives the update cycle end to end against a loopback HTTPS feed: a fixture builds a small
 * installation on disk, points the updater at the feed and replaces relaunching, terminating and
 * alerts with recorders. A test publishes an archive and its signed feed, starts a check, answers
 * the offer and then waits until the framework accepts a new check. The outcome is read from the
 * files under the prefix, the shared diagnostics log and the requests the feed has seen. Client
 * and server run on the same thread, so waits have to spin the event loop. The plain tests at the
 * end call the feed parser, the installation rule and the archive extractor directly and need no
 * network.
 */
#include "LocalUpdateFeed.h"

#include "main/shell/NimboDiagnostics.h"
#include "main/updates/NimboUpdateOfferContent.h"
#include "main/updates/NimboUpdateUserDriver.h"
#include "main/updates/NimboUpdates.h"
#include "platform/UpdateArchive.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateInstallation.h"
#include "platform/fake/FakeUpdateUserInterface.h"
#include "platform/linux/HttpsUpdateFramework.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Entry = LocalUpdateFeed::Entry;

// Run as a program, the script writes the path it was called by into `relaunched` at the top of
// its installation, one level above `bin`. The file therefore shows both that the installed
// launcher is executable and which path started it.
const QString kLauncherScript = QStringLiteral("#!/bin/sh\necho \"$0\" > \"$(dirname \"$0\")/../relaunched\"\n");

// The version string goes into the marker and into lib/nimbrella/version, so reading either one
// tells which tree is in place. A symlink's target is relative to the link's own folder, while a
// hard link's target is a name counted from the archive root. "./" has to stay first, because the
// test with hostile entries inserts them from index 1.
QList<Entry> installationTree(const QByteArray &version)
{
    return {{QStringLiteral("./"), {}, Entry::directory, 0755},
            {QStringLiteral("bin/"), {}, Entry::directory, 0755},
            {QStringLiteral("bin/nimbrella"), kLauncherScript.toUtf8(), Entry::file, 0755},
            {QStringLiteral("lib/nimbrella/version"), version},
            {QStringLiteral("lib/nimbrella/current"), "version", Entry::symlink},
            // A hard link to a file and one to a link, both staying inside.
            {QStringLiteral("lib/nimbrella/version-copy"), "lib/nimbrella/version", Entry::hardlink},
            {QStringLiteral("lib/nimbrella/current-copy"), "lib/nimbrella/current", Entry::hardlink},
            {QString::fromLatin1(UpdateInstallation::kMarker), version}};
}

QByteArray feedDocument(const QUrl &archive, const QByteArray &signature, const QString &version = QStringLiteral("200"))
{
    // The three values go in through one multi-argument `arg` call, so a percent sequence inside
    // the address is not taken for another placeholder. With the default version 200 the first
    // item is newer than the installed 100, and the second, 50, is older. An empty signature
    // leaves the attribute present but empty.
    return QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:nimbrella="urn:local.prototype.nimbrella:update-feed"><channel>
  <item>
    <nimbrella:version>%1</nimbrella:version>
    <nimbrella:displayVersion>2.0</nimbrella:displayVersion>
    <pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
    <description nimbrella:format="markdown">## New
- Faster covers</description>
    <enclosure url="%2" length="1" nimbrella:signature="%3" nimbrella:installationType="application"/>
  </item>
  <item>
    <nimbrella:version>50</nimbrella:version>
    <enclosure url="%2" nimbrella:installationType="application"/>
  </item>
</channel></rss>)")
        .arg(version, archive.toString(), QString::fromLatin1(signature.toBase64()))
        .toUtf8();
}

// Fixture that owns both ends of the update. The order is fixed: SetUp has to bind the feed before
// `startUpdates` or `publish` can ask for an address, and `startUpdates` has to run before
// anything uses `updates`.
class HttpsUpdateFrameworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so no test goes on with a feed that
        // has no address.
        if (!feed.listen())
            GTEST_SKIP() << "a loopback feed on port 443 needs root or CAP_NET_BIND_SERVICE";
        prefix = TestSupport::scratchDirectory() + QStringLiteral("/Nimbrella");
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        // The marker makes the folder count as a dedicated installation that may be replaced. Its
        // content "old" is what later checks look for to see that nothing was touched.
        writeFile(prefix + QLatin1Char('/') + QLatin1String(UpdateInstallation::kMarker), "old");
        writeFile(prefix + QStringLiteral("/bin/nimbrella"), "old launcher");
        framework.extraCertificates = feed.certificates();
        // Both callbacks only record. Otherwise a successful update would start another program
        // and end the test process.
        framework.relaunch = [this](const QString &launcher) { relaunched << launcher; };
        framework.terminate = [this] { ++terminations; };
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        // ASSERT_TRUE leaves only this helper, so the calling test goes on after a failed open,
        // with the failure recorded.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readFile(const QString &path)
    {
        // A missing file reads as empty, so comparing with "old" or "2.0" fails for a missing file
        // as it does for a wrong one.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void startUpdates()
    {
        // Starts from the real build information and overrides just the feed address, the public
        // key and the installed version. The key has to come from this fixture's feed, since each
        // LocalUpdateFeed generates its own.
        QVariantMap information = NimboApplicationBundle::buildInformation();
        information.insert(QString::fromLatin1(NimboUpdates::kFeedAddressKey), feed.address(QStringLiteral("/feed.xml")).toString());
        information.insert(QString::fromLatin1(NimboUpdates::kPublicKeyKey), feed.publicKey());
        information.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("100"));
        updates = std::make_unique<NimboUpdates>(NimboApplicationBundle{prefix, information}, [] { return true; }, &framework);
        // Has to be set before `start`. The interface's ownership passes to the caller, and
        // `standard` stays behind as a plain pointer for looking at calls and sending replies,
        // valid only as long as that interface lives.
        updates->makeStandardInterface = [this] {
            auto fake = std::make_unique<FakeUpdateUserInterface>();
            standard = fake.get();
            return fake;
        };
        updates->start();
        ASSERT_NE(updates->updater(), nullptr) << framework.errorString().toStdString();
        // Collects the alert's text in place of a modal dialog, which would wait for a click
        // nobody makes.
        updates->userDriver()->runModal = [this](QMessageBox *alert) { alerts << alert->text(); };
    }

    // Serves a release whose archive holds `entries`, signed with `signature`
    // (the right one when empty).
    void publish(const QList<Entry> &entries, std::optional<QByteArray> signature = std::nullopt)
    {
        // An absent signature means the archive is signed properly. An empty QByteArray counts as
        // given and reaches the feed as it is, which is how a test publishes an unsigned item. The
        // signature covers the compressed bytes exactly as served.
        const QByteArray archive = LocalUpdateFeed::tarball(entries);
        feed.serve(QStringLiteral("/Nimbrella-2.0.tar.gz"), archive);
        feed.serveSignedFeed(QStringLiteral("/feed.xml"),
                             feedDocument(feed.address(QStringLiteral("/Nimbrella-2.0.tar.gz")),
                                          signature.value_or(feed.sign(archive))));
    }

    // A check the user starts, the offer answered with "Download and Install".
    void checkAndInstall()
    {
        // Returns right after the click, while the download is still to come. Callers wait for
        // "readyToInstall" or for the end of the cycle before they look at results.
        ASSERT_TRUE(updates->checkForUpdates());
        NimboUpdateUserDriver *driver = updates->userDriver();
        // `qWaitFor` keeps the event loop running, which the feed needs as well to answer the
        // request being waited for.
        ASSERT_TRUE(QTest::qWaitFor([driver] { return driver->offer() != nullptr; }, 10000));
        driver->offer()->content()->installButton()->click();
    }

    bool waitForCycleEnd()
    {
        // Takes the framework's readiness for another check as the end of the current one, so a
        // check has to be under way before the call. Gives false after 15 seconds.
        return QTest::qWaitFor([this] { return framework.canCheckForUpdates(); }, 15000);
    }

    // The log is shared by the whole process and must not be empty here. Tests record `appStarted`
    // just before a check, so that an `updateError` found last comes from that check and not from
    // an earlier one.
    NimboDiagnostics::Event lastEvent() const { return NimboDiagnostics::shared().entries().last().event; }

    LocalUpdateFeed feed;
    HttpsUpdateFramework framework;
    // Declared after `feed` and `framework` and so destroyed before them, which matters because it
    // holds a pointer to the framework.
    std::unique_ptr<NimboUpdates> updates;
    FakeUpdateUserInterface *standard = nullptr;
    QString prefix;
    QStringList relaunched;
    QStringList alerts;
    int terminations = 0;
};

} // namespace

TEST_F(HttpsUpdateFrameworkTest, ASignedUpdateIsOfferedInstalledAndRelaunchedIntoTheNewVersion)
{
    publish(installationTree("2.0"));
    startUpdates();
    checkAndInstall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return standard->calls.contains(QStringLiteral("readyToInstall")); }, 15000))
        << standard->calls.join(QLatin1Char(',')).toStdString() << alerts.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(readFile(prefix + QStringLiteral("/nimbrella-installation")), "old") << "nothing replaced before the answer";
    standard->reply(UpdateChoice::install);

    // The new tree is in place, the old one kept beside it, and the program
    // relaunches through the new launcher and ends.
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(readFile(prefix + QStringLiteral("/nimbrella-installation")), "2.0");
    // Reads through the symlink `current` to `version`, so it passes only if the link was unpacked
    // with a target that works.
    EXPECT_EQ(readFile(prefix + QStringLiteral("/lib/nimbrella/current")), "2.0");
    EXPECT_EQ(readFile(prefix + QStringLiteral(".previous/nimbrella-installation")), "old");
    EXPECT_EQ(relaunched, QStringList{prefix + QStringLiteral("/bin/nimbrella")});
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(QFileInfo(prefix).permissions() & QFile::WriteOther);
    // Really runs the launcher that the recorder was handed. Exit code 0 and the path in
    // `relaunched` show that its content and execute permission survived unpacking; `trimmed`
    // drops the newline that echo adds.
    EXPECT_EQ(QProcess::execute(relaunched.value(0), {}), 0);
    EXPECT_EQ(readFile(prefix + QStringLiteral("/relaunched")).trimmed(), relaunched.value(0).toUtf8());
    EXPECT_TRUE(feed.requested.contains(QStringLiteral("/feed.xml.sig")));

    // The relaunched program's start removes the previous tree.
    HttpsUpdateFramework next;
    NimboUpdates relaunchedUpdates(updates->bundle, [] { return true; }, &next);
    relaunchedUpdates.makeStandardInterface = [] { return std::make_unique<FakeUpdateUserInterface>(); };
    relaunchedUpdates.start();
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral(".previous")));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/bin/nimbrella")));
}

TEST_F(HttpsUpdateFrameworkTest, UnsignedOrWronglySignedArchivesAreRefusedAndRecorded)
{
    startUpdates();
    // An item without a signature is refused before it is offered.
    publish(installationTree("2.0"), QByteArray());
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::appStarted);
    ASSERT_TRUE(updates->checkForUpdates());
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(lastEvent(), NimboDiagnostics::Event::updateError);
    EXPECT_EQ(alerts, QStringList{NimboUpdates::refusal(NimboUpdates::unverifiedSignature).localizedDescription});
    // The archive was never requested, so the refusal rests on the feed item alone. This has to be
    // asserted before the second half, because `requested` keeps growing through the test.
    EXPECT_FALSE(feed.requested.contains(QStringLiteral("/Nimbrella-2.0.tar.gz")));

    // One whose signature belongs to something else is downloaded, checked
    // and dropped before anything is unpacked.
    publish(installationTree("2.0"), feed.sign("something else"));
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::appStarted);
    alerts.clear();
    checkAndInstall();
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(lastEvent(), NimboDiagnostics::Event::updateError);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(feed.requested.contains(QStringLiteral("/Nimbrella-2.0.tar.gz")));
    EXPECT_FALSE(standard->calls.contains(QStringLiteral("extracting"))) << "unpacked before the check";
    EXPECT_EQ(readFile(prefix + QStringLiteral("/nimbrella-installation")), "old");
    EXPECT_TRUE(relaunched.isEmpty());
}

TEST_F(HttpsUpdateFrameworkTest, ArchivesReachingOutsideTheirFolderInstallNothing)
{
    const QString outside = TestSupport::scratchDirectory() + QStringLiteral("/escaped");
    // Each case adds one or two entries to an otherwise good tree. For "link through a link",
    // lib/a/x points to ../.. and so to the top; lib/y reads a/x/.., which as text is lib/a, but
    // followed through x is the folder above the top. For "hard link to a link", ../../x seen from
    // lib/a/b is lib/x, yet the same text seen from the top climbs out. Names are repeated in
    // every assertion to tell the cases apart.
    const struct {
        const char *name;
        QList<Entry> entries;
    } cases[] = {
        {"dot-dot name", {{QStringLiteral("bin/../../escaped"), "x"}}},
        {"absolute name", {{outside, "x"}}},
        {"absolute link", {{QStringLiteral("lib/outside"), "/etc", Entry::symlink}}},
        {"link climbing out", {{QStringLiteral("lib/outside"), "../../..", Entry::symlink}}},
        // Each stays inside when read alone; through the first, the second leaves.
        {"link through a link",
         {{QStringLiteral("lib/a/x"), "../..", Entry::symlink}, {QStringLiteral("lib/y"), "a/x/..", Entry::symlink}}},
        {"link through a later link",
         {{QStringLiteral("lib/y"), "a/x/..", Entry::symlink}, {QStringLiteral("lib/a/x"), "../..", Entry::symlink}}},
        // The link stays inside where it is; its hard link at the top does not.
        {"hard link to a link",
         {{QStringLiteral("lib/a/b/l"), "../../x", Entry::symlink}, {QStringLiteral("top"), "lib/a/b/l", Entry::hardlink}}},
        {"hard link to a link through a link",
         {{QStringLiteral("lib/d"), "a/b", Entry::symlink},
          {QStringLiteral("lib/a/b/l"), "../../x", Entry::symlink},
          {QStringLiteral("top"), "lib/d/l", Entry::hardlink}}},
        {"hard link through a link leading out", {{QStringLiteral("lib/up"), "../..", Entry::symlink},
                                                  {QStringLiteral("top"), "lib/up/escaped", Entry::hardlink}}},
        // Two GiB of holes and four bytes, against a bound of one GiB.
        {"sparse file past the size bound", {{QStringLiteral("lib/big"), "tail", Entry::sparse, 0644, qint64(2) << 30}}},
    };
    startUpdates();
    for (const auto &c : cases) {
        QList<Entry> entries = installationTree("2.0");
        // Puts the case's entries after "./" in their own order, at index 1 and then 2. That order
        // is the whole difference between the two link-through-link cases.
        for (qsizetype i = 0; i < c.entries.size(); ++i)
            entries.insert(1 + i, c.entries[i]);
        // Signed correctly, so the signature check passes and the refusal has to come from
        // unpacking.
        publish(entries);
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::appStarted);
        TestSupport::ExpectWarning unpacking(QStringLiteral("Update not unpacked"));
        checkAndInstall();
        ASSERT_TRUE(waitForCycleEnd()) << c.name;
        EXPECT_EQ(lastEvent(), NimboDiagnostics::Event::updateError) << c.name;
        EXPECT_EQ(readFile(prefix + QStringLiteral("/nimbrella-installation")), "old") << c.name;
        EXPECT_FALSE(QFileInfo::exists(outside)) << c.name;
        // No unpacked tree is left behind.
        const QStringList leftovers = QDir(QFileInfo(prefix).absolutePath())
                                          .entryList({QStringLiteral(".Nimbrella.update-*")}, QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << c.name;
    }
}

TEST_F(HttpsUpdateFrameworkTest, FeedsMustBeSignedAndReachedOverHttpsOnly)
{
    startUpdates();
    // A feed whose detached signature does not match.
    publish(installationTree("2.0"));
    // Replaces the matching signature that `publish` has just served, so it has to come after it.
    // The key is right and the signed bytes are not.
    feed.serve(QStringLiteral("/feed.xml.sig"), feed.sign("another feed").toBase64());
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::appStarted);
    ASSERT_TRUE(updates->checkForUpdates());
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(lastEvent(), NimboDiagnostics::Event::updateError);
    EXPECT_EQ(updates->userDriver()->offer(), nullptr);

    // A redirect to plain http is not followed.
    publish(installationTree("2.0"));
    // The server looks at redirects before bodies, so this one wins over the feed just published
    // under the same path.
    feed.redirect(QStringLiteral("/feed.xml"), QUrl(QStringLiteral("http://127.0.0.1:1/feed.xml")));
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::appStarted);
    ASSERT_TRUE(updates->checkForUpdates());
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(lastEvent(), NimboDiagnostics::Event::updateError);
}

TEST_F(HttpsUpdateFrameworkTest, NothingNewerMeansUpToDate)
{
    publish(installationTree("0.5"));
    // Replaces the feed from `publish` with one offering 99, below the installed 100. The feed
    // itself is signed properly; the item's signature is only filler of the right length, since an
    // item that isn't newer is not downloaded.
    feed.serveSignedFeed(QStringLiteral("/feed.xml"),
                         feedDocument(feed.address(QStringLiteral("/a.tar.gz")), QByteArray(64, 'x'), QStringLiteral("99")));
    startUpdates();
    NimboDiagnostics::shared().record(NimboDiagnostics::Event::appStarted);
    ASSERT_TRUE(updates->checkForUpdates());
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(alerts.size(), 1);
    // The marker event is still the last one, so being up to date told the user once but recorded
    // no error.
    EXPECT_EQ(lastEvent(), NimboDiagnostics::Event::appStarted);
}

TEST(UpdateFeedDocument, ReadsItemsAndPicksTheNewest)
{
    const QByteArray signature = QByteArray(64, 's').toBase64();
    // The namespace is bound to the prefix `n` here and to `nimbrella` in the other feed, so the
    // parser has to go by the namespace and not by the prefix. The third item lacks a version; the
    // fourth has neither an enclosure nor the information-only mark.
    const QByteArray document = R"(<rss xmlns:n="urn:local.prototype.nimbrella:update-feed"><channel>
<item><n:version>1.10</n:version><n:informationOnly/></item>
<item><n:version>1.9</n:version><enclosure url="https://e.org/a" n:signature=")" + signature + R"(" n:installationType="application"/>
<n:critical/><n:fullReleaseNotes>https://e.org/c</n:fullReleaseNotes></item>
<item><n:displayVersion>no version</n:displayVersion></item>
<item><n:version>3</n:version></item>
</channel></rss>)";
    const std::optional<QList<UpdateItem>> items = UpdateFeed::parse(document);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2) << "items without a version or a download are dropped";
    EXPECT_TRUE((*items)[0].informationOnly);
    EXPECT_EQ((*items)[1].edSignature, QByteArray(64, 's'));
    EXPECT_TRUE((*items)[1].critical);
    // That item gives no display version, so its version stands in.
    EXPECT_EQ((*items)[1].displayVersion, QStringLiteral("1.9"));
    // Parts compare as numbers: 1.10 beats 1.9 because 10 is greater than 9, where a text
    // comparison would say the opposite. Naming 1.10 as the third argument leaves it out and 1.9
    // is next. An installed 1.10 gets nothing, since an equal version is not newer.
    EXPECT_EQ(UpdateFeed::newest(*items, QStringLiteral("1.2"))->version, QStringLiteral("1.10"));
    EXPECT_EQ(UpdateFeed::newest(*items, QStringLiteral("1.2"), QStringLiteral("1.10"))->version, QStringLiteral("1.9"));
    EXPECT_FALSE(UpdateFeed::newest(*items, QStringLiteral("1.10")));

    EXPECT_FALSE(UpdateFeed::parse("<html/>"));
    EXPECT_FALSE(UpdateFeed::parse("<rss><channel><item>"));
    EXPECT_FALSE(UpdateFeed::parse(QByteArray(UpdateFeed::kMaximumBytes + 1, ' ')));
    EXPECT_LT(UpdateFeed::compareVersions(QStringLiteral("1.9"), QStringLiteral("1.10")), 0);
    EXPECT_EQ(UpdateFeed::compareVersions(QStringLiteral("2"), QStringLiteral("2.0")), 0);
}

TEST(UpdateInstallationRule, OnlyAWholeInstallationOfTheUsersOwnIsReplaced)
{
    const QString root = TestSupport::scratchDirectory();
    const QString dedicated = root + QStringLiteral("/Nimbrella");
    QDir().mkpath(dedicated);
    // Opening for writing creates the marker empty, and the temporary closes it at once. Its
    // presence is enough; the content plays no part in the rule.
    QFile(dedicated + QLatin1Char('/') + QLatin1String(UpdateInstallation::kMarker)).open(QIODevice::WriteOnly);
    QDir().mkpath(root + QStringLiteral("/prefix/bin"));
    QFile::link(dedicated, root + QStringLiteral("/link"));
    EXPECT_EQ(UpdateInstallation::refusal(dedicated), std::nullopt);
    EXPECT_EQ(UpdateInstallation::refusal(root + QStringLiteral("/prefix")), UpdateInstallation::Refusal::notDedicated);
    // The link leads to a folder that is accepted under its own name, yet it is refused, so the
    // rule looks at the path itself and does not follow it.
    EXPECT_EQ(UpdateInstallation::refusal(root + QStringLiteral("/link")), UpdateInstallation::Refusal::notFound);
    EXPECT_EQ(UpdateInstallation::refusal(root + QStringLiteral("/missing")), UpdateInstallation::Refusal::notFound);

    // A previous tree without the marker is never removed.
    QDir().mkpath(root + QStringLiteral("/prefix.previous/data"));
    // Takes the installation's path and works on the sibling with ".previous" appended.
    UpdateInstallation::removePrevious(root + QStringLiteral("/prefix"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/prefix.previous/data")));
}

// A name longer than the system takes is refused as such, not as a name
// leaving the folder, and the message shows its start, not kilobytes of it.
TEST(UpdateArchiveNames, ANameTooLongIsRefusedAsTooLongAndShortenedInTheMessage)
{
    // 500 parts of 9 characters and 499 slashes make 4999 bytes; "/x" brings the entry to 5001. No
    // single part comes near 255, so only the limit on the whole name applies.
    const QString deep = QStringList(QList<QString>(500, QStringLiteral("abcdefghi"))).join(QLatin1Char('/'));
    // Messages keep the first 80 characters of the name: "lib/" leaves room for 76 more, and
    // "lib/../../" for 70. The last case has a part of 200 bytes, under the limit of 255, so it is
    // refused for leaving the folder and not for its length.
    const struct
    {
        const char *name;
        QString entry;
        QString refusal;
    } cases[] = {
        {"a path of 5000 bytes", deep + QStringLiteral("/x"),
         QStringLiteral("entry name too long (5001 bytes, at most 4095): %1...").arg(deep.left(80))},
        {"a part of 300 bytes", QStringLiteral("lib/") + QString(300, QLatin1Char('n')),
         QStringLiteral("entry name too long (a part of 300 bytes, at most 255): lib/%1...").arg(QString(76, QLatin1Char('n')))},
        {"leaving the folder", QStringLiteral("lib/../../") + QString(200, QLatin1Char('e')),
         QStringLiteral("entry outside the folder: lib/../../%1...").arg(QString(70, QLatin1Char('e')))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::scratchDirectory();
        const QString archive = folder + QStringLiteral("/update.tar.gz");
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(LocalUpdateFeed::tarball({{QStringLiteral("bin/nimbrella"), "new"}, {c.entry, "x"}}));
        // Closing flushes the archive to disk before `extract` opens it by path.
        file.close();
        const QString into = folder + QStringLiteral("/into");
        ASSERT_TRUE(QDir().mkpath(into));
        QString error;
        EXPECT_FALSE(UpdateArchive::extract(archive, into, &error));
        EXPECT_EQ(error, c.refusal);
    }
}
