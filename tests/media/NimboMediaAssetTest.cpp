/*
 * Checks how a media reference is stored, read back, tied to a file or an address and removed,
 * then the rule by which media fill a viewport, and last the name filters of the file panels. Most
 * asset tests start from a picture with a new identifier and write its file just when one is
 * needed, so they don't meet in the media folder. The path of the built-in picture is shared by
 * the process, so tests that set it clear it again. The filter tests work as a pair: one starts
 * this program a second time with other plug-ins, the other writes the answer to a file.
 */
#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaSizing.h"

#include "main/shell/Localization.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <limits>

#include <gtest/gtest.h>

namespace {

// Each call makes a new identifier, and with it a folder of its own, so two pictures never share
// files. No file is written: localFilePath() names a place that doesn't exist until a test fills
// it.
NimboMediaAsset importedPicture()
{
    return {QUuid::createUuid(), QStringLiteral("beach.heic"), NimboMediaAsset::Kind::image, QStringLiteral("heic"),
            std::nullopt, std::nullopt, std::nullopt};
}

// Gives the path back so that a call can stand inside another. The single letter is no valid
// picture, which is enough here, because loading asks whether the file can be reached and not what
// it holds.
QString writeFile(const QString &path)
{
    // QFile creates the file but not the folders above it, so they have to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

TEST(NimboMediaAsset, EncodedFormRoundTripsAndLeavesAbsentFieldsOut)
{
    NimboMediaAsset remote{QUuid::createUuid(), QStringLiteral("example.org"), NimboMediaAsset::Kind::video,
                           QString(), QUrl(QStringLiteral("https://example.org/live.m3u8")), true, std::nullopt};
    EXPECT_EQ(NimboMediaAsset::decode(remote.encoded()), remote);
    const NimboMediaAsset picture = importedPicture();
    EXPECT_EQ(NimboMediaAsset::decode(picture.encoded()), picture);
    const QVariantMap d = picture.dictionary();
    // A QVariantMap keeps its keys sorted, so the list can be compared in alphabetical order. The
    // three optional fields are missing altogether and not stored as empty values.
    EXPECT_EQ(d.keys(), QStringList({"displayName", "fileExtension", "id", "kind"}));
    EXPECT_EQ(d.value("id").toString(), picture.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(NimboMediaAsset, DecodingNeedsTheFourRequiredKeysWithTheirTypes)
{
    const QVariantMap good = importedPicture().dictionary();
    // Both helpers change a copy of the valid dictionary, so each case below differs from it in
    // exactly one key and a refusal can be put down to that key.
    auto without = [&](const char *key) { QVariantMap m = good; m.remove(key); return m; };
    auto with = [&](const char *key, const QVariant &v) { QVariantMap m = good; m.insert(key, v); return m; };
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(without("fileExtension")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(without("id")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("kind", "gif")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("id", "abc")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("displayName", qint64(3))));
    // An optional key may be missing, but when it is present it must have the right type. An
    // unknown key, as in the next case, is ignored.
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("bundledLake", "yes")));
    const auto extra = NimboMediaAsset::fromDictionary(with("somethingNew", qint64(1)));
    ASSERT_TRUE(extra);
    EXPECT_FALSE(extra->identifiedLive);
    EXPECT_FALSE(extra->bundledLake);
    EXPECT_FALSE(NimboMediaAsset::decode(QByteArray("not a plist")));
    EXPECT_FALSE(NimboMediaAsset::load(std::nullopt));
}

TEST(NimboMediaAsset, StoredBuiltInPictureLoadsAsTheCurrentOne)
{
    // The last field marks the built-in picture. The identifier and the name are deliberately not
    // the current ones, to show that loading replaces both.
    NimboMediaAsset stored{QUuid::createUuid(), QStringLiteral("Old name"), NimboMediaAsset::Kind::image,
                           QStringLiteral("jpg"), std::nullopt, std::nullopt, true};
    // With the picture's file missing there is no built-in asset, and a stored reference to it
    // loads as nothing instead of as a broken entry.
    NimboMediaAsset::setBundledImagePathForTesting(TestSupport::scratchDirectory() + "/missing.jpg");
    EXPECT_FALSE(NimboMediaAsset::rockyMountainStars());
    EXPECT_FALSE(NimboMediaAsset::load(stored.encoded()));

    NimboMediaAsset::setBundledImagePathForTesting(writeFile(TestSupport::scratchDirectory() + "/stars.jpg"));
    const auto loaded = NimboMediaAsset::load(stored.encoded());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id, QUuid::fromString(QLatin1String(NimboMediaAsset::kBundledImageIdentifier)));
    EXPECT_EQ(loaded->displayName, L("落基星空"));
    EXPECT_EQ(loaded, NimboMediaAsset::rockyMountainStars());
    // The path is set through a static function and would outlive this test, so it is cleared for
    // the tests that follow.
    NimboMediaAsset::setBundledImagePathForTesting(QString());
}

TEST(NimboMediaAsset, LocalFileStaysInsideItsOwnFolder)
{
    NimboMediaAsset a = importedPicture();
    // The folder is named after the identifier in upper case without braces, and the file is
    // always called media. The display name "beach.heic" plays no part in the path.
    EXPECT_TRUE(a.localFilePath().endsWith("/" + a.id.toString(QUuid::WithoutBraces).toUpper() + "/media.heic"));
    a.fileExtension.clear();
    EXPECT_TRUE(a.localFilePath().endsWith("/media"));
    // The extension becomes part of a path, so a bad one gives no path at all: upper case, a dot,
    // seventeen letters, a way out of the folder and a letter outside ASCII are each refused. An
    // empty extension is valid and leaves out the dot.
    for (const char *bad : {"JPG", "tar.gz", "abcdefghijklmnopq", "../x", "é"}) {
        a.fileExtension = QString::fromUtf8(bad);
        EXPECT_TRUE(a.localFilePath().isEmpty()) << bad;
    }
    a.fileExtension = "jpg";
    // The extension is valid again here, so it is the remote address alone that leaves the asset
    // without a local file.
    a.remoteAddress = QUrl("https://example.org/a.jpg");
    EXPECT_TRUE(a.localFilePath().isEmpty());
}

TEST(NimboMediaAsset, RemovingTheLocalCopyDeletesOnlyThatAssetsFolder)
{
    const NimboMediaAsset a = importedPicture();
    const NimboMediaAsset b = importedPicture();
    // Both files have to exist before the removal, or the check that the second one stays would
    // prove nothing.
    writeFile(a.localFilePath());
    writeFile(b.localFilePath());
    a.removeLocalCopy();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(a.localFilePath()).absolutePath()));
    EXPECT_TRUE(QFileInfo::exists(b.localFilePath()));

    const QString stars = writeFile(TestSupport::scratchDirectory() + "/stars.jpg");
    NimboMediaAsset::setBundledImagePathForTesting(stars);
    // The built-in picture has no copy of its own in the media folder, so removing it must leave
    // the shared file alone.
    NimboMediaAsset::rockyMountainStars()->removeLocalCopy();
    EXPECT_TRUE(QFileInfo::exists(stars));
    NimboMediaAsset::setBundledImagePathForTesting(QString());
}

TEST(NimboMediaAsset, IdentifierMustBeTheCanonicalUpperCaseText)
{
    const NimboMediaAsset a = importedPicture();
    QVariantMap map = a.dictionary();
    EXPECT_TRUE(NimboMediaAsset::fromDictionary(map));
    // The identifier names the asset's folder, so only one spelling is accepted. Lower case and
    // braces would be read by QUuid as the same identifier, yet they are refused like the path and
    // the text ending in G.
    for (const QString &id : {map.value("id").toString().toLower(), "{" + map.value("id").toString() + "}",
                              QStringLiteral("../../etc"), QStringLiteral("00000000-0000-0000-0000-00000000000G")}) {
        map.insert("id", id);
        EXPECT_FALSE(NimboMediaAsset::fromDictionary(map)) << id.toStdString();
    }
}

TEST(NimboMediaAsset, LoadingNeedsAReachableFileOrACheckedAddress)
{
    const NimboMediaAsset picture = importedPicture();
    // A picture without its file doesn't load, though its encoded form is valid. The same bytes
    // load once the file is there and stop loading when it is removed, so the answer depends on
    // the disk at that moment.
    EXPECT_FALSE(NimboMediaAsset::load(picture.encoded()));
    writeFile(picture.localFilePath());
    EXPECT_EQ(NimboMediaAsset::load(picture.encoded()), picture);
    picture.removeLocalCopy();
    EXPECT_FALSE(NimboMediaAsset::load(picture.encoded()));

    NimboMediaAsset remote{QUuid::createUuid(), "cdn.example", NimboMediaAsset::Kind::video, QString(),
                           QUrl("https://cdn.example/live.m3u8"), true, std::nullopt};
    EXPECT_EQ(NimboMediaAsset::load(remote.encoded()), remote);
    // Stored addresses are checked again on loading: plain http is refused even though the asset
    // encodes without complaint, and so is an https address stored as an image.
    remote.remoteAddress = QUrl("http://cdn.example/live.m3u8");
    EXPECT_FALSE(NimboMediaAsset::load(remote.encoded()));
    remote.remoteAddress = QUrl("https://cdn.example/a.jpg");
    remote.kind = NimboMediaAsset::Kind::image;
    EXPECT_FALSE(NimboMediaAsset::load(remote.encoded()));

    // The watch page of an online-video link is on the service's domain,
    // which the address check refuses, yet it loads as it was stored.
    const auto link = NimboMediaAsset::youTubeAsset("https://youtu.be/aqz-KE-bpKQ");
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->validatedRemoteURL());
    EXPECT_EQ(NimboMediaAsset::load(link->encoded()), link);
}

TEST(NimboMediaAsset, OnlineVideoLinkAssets)
{
    // The link is reduced to its video identifier: the spaces around it and the si parameter are
    // dropped, and the short address becomes the watch page.
    const auto asset = NimboMediaAsset::youTubeAsset(" https://youtu.be/aqz-KE-bpKQ?si=abc ");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->displayName, QStringLiteral("YouTube · aqz-KE-bpKQ"));
    EXPECT_EQ(asset->kind, NimboMediaAsset::Kind::video);
    EXPECT_TRUE(asset->fileExtension.isEmpty());
    EXPECT_EQ(asset->remoteAddress, QUrl("https://www.youtube.com/watch?v=aqz-KE-bpKQ"));
    // The field is an optional, so this checks that it isn't set at all. A stored false would fail
    // here, because a set optional counts as true.
    EXPECT_FALSE(asset->identifiedLive);
    EXPECT_TRUE(asset->supportsLooping());
    EXPECT_NE(asset->id, NimboMediaAsset::youTubeAsset("https://youtu.be/aqz-KE-bpKQ")->id);

    const auto live = NimboMediaAsset::youTubeAsset("https://www.youtube.com/live/aqz-KE-bpKQ");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->identifiedLive, true);
    EXPECT_FALSE(live->supportsLooping());
    // The known host is only the beginning of this one, so the host must be compared as a whole
    // and not by its start.
    EXPECT_FALSE(NimboMediaAsset::youTubeAsset("https://youtu.be.example/aqz-KE-bpKQ"));
    EXPECT_FALSE(importedPicture().supportsLooping());

    // Blank input is replaced by the sample link, which must itself make a valid asset. Other text
    // is just trimmed.
    EXPECT_EQ(NimboMediaAsset::videoLink("  \n"), QLatin1String(NimboMediaAsset::kSampleVideoLink));
    EXPECT_TRUE(NimboMediaAsset::youTubeAsset(NimboMediaAsset::videoLink("")));
    EXPECT_EQ(NimboMediaAsset::videoLink(" https://youtu.be/x \n"), "https://youtu.be/x");
}

TEST(NimboMediaAsset, RemoteAddressCheck)
{
    using E = NimboMediaAsset::ImportError;
    const struct
    {
        const char *text;
        std::optional<E> error;
    } cases[] = {
        {"https://cdn.example/v.mp4", std::nullopt},
        {"  https://cdn.example/v.mp4\n", std::nullopt},
        {"HTTPS://CDN.example/v.mp4", std::nullopt},
        {"http://cdn.example/v.mp4", E::invalidRemoteURL},
        {"https://user@cdn.example/v.mp4", E::invalidRemoteURL},
        {"https://user:pw@cdn.example/v.mp4", E::invalidRemoteURL},
        {"file:///etc/passwd", E::invalidRemoteURL},
        {"https://.../v.mp4", E::invalidRemoteURL},
        {"cdn.example/v.mp4", E::invalidRemoteURL},
        {"", E::invalidRemoteURL},
        {"https://youtu.be/channel/x", E::youtubePage},
        {"https://gaming.youtube.com/v.mp4", E::youtubePage},
        {"https://www.youtube-nocookie.com./x", E::youtubePage},
        {"http://youtube.com/", E::youtubePage},
        {"https://notyoutube.com/v.mp4", std::nullopt},
    };
    for (const auto &c : cases) {
        // Starts with a value that no case expects, so a refusal that forgets to set the error is
        // noticed.
        E error = E::remoteTimeout;
        const auto url = NimboMediaAsset::parseRemoteURL(QString::fromUtf8(c.text), &error);
        if (!c.error) {
            EXPECT_TRUE(url) << c.text;
        } else {
            EXPECT_FALSE(url) << c.text;
            EXPECT_EQ(error, *c.error) << c.text;
        }
    }
}

TEST(NimboMediaAsset, RemovalNeverLeavesTheMediaFolderNorFollowsLinks)
{
    // An asset folder that is a symbolic link to somewhere else.
    const QString outside = TestSupport::scratchDirectory() + "/outside";
    writeFile(outside + "/keep.txt");
    NimboMediaAsset linked = importedPicture();
    const QString linkedFolder = QFileInfo(linked.localFilePath()).absolutePath();
    // The media folder must exist before a link can be made in it. The asset's own folder must
    // not, because the link takes its place.
    QDir().mkpath(NimboMediaAsset::mediaFolder());
    ASSERT_TRUE(QFile::link(outside, linkedFolder));
    // The path looks like that of any asset, but following it would delete the files of the folder
    // outside.
    linked.removeLocalCopy();
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));

    // A link inside a real asset folder goes with the folder, its target stays.
    NimboMediaAsset real = importedPicture();
    writeFile(real.localFilePath());
    ASSERT_TRUE(QFile::link(outside, QFileInfo(real.localFilePath()).absolutePath() + "/escape"));
    real.removeLocalCopy();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(real.localFilePath()).absolutePath()));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    // Removes the link itself, if it is still there, and not the folder it points to.
    QFile::remove(linkedFolder);
}

// Fill and fit don't depend on the shapes. Adaptive fills when little would be cut off: 880×1000
// in a 1000×1000 viewport shows 0.88 of the picture and fills, 879×1000 shows 0.879 and doesn't.
// Equal shapes fill, while 4:3 in 16:9 would show just 0.75. An empty or infinite size never
// fills.
TEST(NimboMediaSizing, FillRule)
{
    using S = NimboMediaSizing;
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        S sizing;
        QSizeF media, viewport;
        bool fills;
    } cases[] = {
        {S::fill, {1080, 1920}, {2560, 1440}, true},
        {S::fit, {1920, 1080}, {1920, 1080}, false},
        {S::adaptive, {1920, 1080}, {2560, 1440}, true},
        {S::adaptive, {1080, 1920}, {2560, 1440}, false},
        {S::adaptive, {1440, 1080}, {1920, 1080}, false},
        {S::adaptive, {880, 1000}, {1000, 1000}, true},
        {S::adaptive, {879, 1000}, {1000, 1000}, false},
        {S::adaptive, {0, 1080}, {1920, 1080}, false},
        {S::adaptive, {inf, 1080}, {1920, 1080}, false},
        {S::adaptive, {1920, 1080}, {1920, 0}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mediaSizingFills(c.sizing, c.media, c.viewport), c.fills)
            << NimboMediaSizingName::rawValue(c.sizing).toStdString() << " " << c.media.width() << "x"
            << c.media.height();
}

} // namespace

namespace {

// Carries the output path to the second process, and its presence tells that process to write the
// file.
constexpr char kFiltersFileVariable[] = "NIMBRELLA_TEST_PANEL_FILTERS";

// The patterns of a name filter "Title (*.a *.b)".
QStringList filterPatterns(const QString &filter)
{
    // Searching from the end lets the title hold parentheses of its own. For "Title (*.a *.b)" the
    // bracket is at 6, the rest is "*.a *.b)", and chopped(1) takes off the closing bracket before
    // the split.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    return filter.mid(open + 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The panels' filters as another process finds them, whose media framework
// sees only the plug-ins in `pluginFolder`.
QStringList filtersWithPlugins(const QString &pluginFolder)
{
    const QString scratch = TestSupport::scratchDirectory();
    const QString output = scratch + QStringLiteral("/filters");
    // GStreamer sets up its plug-ins once for a process, so another set of them can't be tried in
    // this one.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kFiltersFileVariable), output);
    env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), pluginFolder);
    // A registry file of its own keeps the child from using the user's cached list of plug-ins,
    // and from overwriting it. The two variables removed below could add further plug-in folders
    // to the one given.
    env.insert(QStringLiteral("GST_REGISTRY_1_0"), scratch + QStringLiteral("/registry.bin"));
    env.remove(QStringLiteral("GST_PLUGIN_PATH_1_0"));
    env.remove(QStringLiteral("GST_PLUGIN_PATH"));
    child.setProcessEnvironment(env);
    // Starts this same program again, limited to the one test that writes the filters.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NimboMediaAssetPanels.WriteTheirFilters")});
    // A child that hangs is ended after a minute and waited for. The empty list returned then, as
    // when the file can't be read, fails the caller's check for three filters.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Run as a second process by the test below, never on its own.
TEST(NimboMediaAssetPanels, WriteTheirFilters)
{
    // In an ordinary run the variable isn't set and the test is skipped. Set, it names the file to
    // write, with one filter on each line, as the reading side splits it.
    const QString output = qEnvironmentVariable(kFiltersFileVariable);
    if (output.isEmpty())
        GTEST_SKIP() << "the other process of OfferTheVideosTheDecodersPlay";
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(NimboMediaAsset::openPanelFilters().join(QLatin1Char('\n')).toUtf8());
}

// The panels offer the videos the installed decoders play, and only those:
// without the H.264 decoder an MP4 or QuickTime file is not offered, which
// would only be refused once chosen; WebM is offered either way.
TEST(NimboMediaAssetPanels, OfferTheVideosTheDecodersPlay)
{
    const QStringList filters = NimboMediaAsset::openPanelFilters();
    ASSERT_EQ(filters.size(), 3) << filters.join(QLatin1Char('|')).toStdString();
    // The last filter is the one for videos. The first one covers videos together with other
    // media, so each pattern has to appear in both.
    const QStringList videos = filterPatterns(filters.last());
    for (const char *pattern : {"*.mp4", "*.m4v", "*.mov", "*.webm"}) {
        EXPECT_TRUE(videos.contains(QLatin1String(pattern))) << pattern << " in " << filters.last().toStdString();
        EXPECT_TRUE(filterPatterns(filters.first()).contains(QLatin1String(pattern))) << pattern;
    }

    // The same plug-ins less the one with the H.264 decoder.
    const QDir installed(QStringLiteral(NIMBRELLA_GSTREAMER_PLUGINS_DIR));
    // Makes sure that there is something to leave out: without this file the reduced folder would
    // equal the installed one.
    ASSERT_TRUE(installed.exists(QStringLiteral("libgstlibav.so"))) << "gstreamer1.0-libav is installed";
    const QString folder = TestSupport::scratchDirectory() + QStringLiteral("/plugins");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Links are enough, as the child just loads the plug-ins. All of them are kept but one, so a
    // change in the filters can only come from that one.
    for (const QString &plugin : installed.entryList({QStringLiteral("*.so")}, QDir::Files))
        if (plugin != QLatin1String("libgstlibav.so"))
            ASSERT_TRUE(QFile::link(installed.filePath(plugin), folder + QLatin1Char('/') + plugin));
    const QStringList without = filtersWithPlugins(folder);
    ASSERT_EQ(without.size(), 3) << without.join(QLatin1Char('|')).toStdString();
    // The whole list is compared, so WebM must remain and nothing else may. The combined filter is
    // then checked too, since the refused patterns could linger there.
    EXPECT_EQ(filterPatterns(without.last()), QStringList{QStringLiteral("*.webm")}) << without.last().toStdString();
    for (const char *pattern : {"*.mp4", "*.m4v", "*.mov"})
        EXPECT_FALSE(filterPatterns(without.first()).contains(QLatin1String(pattern))) << pattern;
}
