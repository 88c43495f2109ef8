#include "main/media/NimboMediaAsset.h"

#include "main/shell/Localization.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

NimboMediaAsset importedPicture()
{
    return {QUuid::createUuid(), QStringLiteral("beach.heic"), NimboMediaAsset::Kind::image, QStringLiteral("heic"),
            std::nullopt, std::nullopt, std::nullopt};
}

QString writeFile(const QString &path)
{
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
    EXPECT_EQ(d.keys(), QStringList({"displayName", "fileExtension", "id", "kind"}));
    EXPECT_EQ(d.value("id").toString(), picture.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(NimboMediaAsset, DecodingNeedsTheFourRequiredKeysWithTheirTypes)
{
    const QVariantMap good = importedPicture().dictionary();
    auto without = [&](const char *key) { QVariantMap m = good; m.remove(key); return m; };
    auto with = [&](const char *key, const QVariant &v) { QVariantMap m = good; m.insert(key, v); return m; };
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(without("fileExtension")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(without("id")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("kind", "gif")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("id", "abc")));
    EXPECT_FALSE(NimboMediaAsset::fromDictionary(with("displayName", qint64(3))));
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
    NimboMediaAsset stored{QUuid::createUuid(), QStringLiteral("Old name"), NimboMediaAsset::Kind::image,
                           QStringLiteral("jpg"), std::nullopt, std::nullopt, true};
    NimboMediaAsset::setBundledImagePathForTesting(TestSupport::scratchDirectory() + "/missing.jpg");
    EXPECT_FALSE(NimboMediaAsset::rockyMountainStars());
    EXPECT_FALSE(NimboMediaAsset::load(stored.encoded()));

    NimboMediaAsset::setBundledImagePathForTesting(writeFile(TestSupport::scratchDirectory() + "/stars.jpg"));
    const auto loaded = NimboMediaAsset::load(stored.encoded());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id, QUuid::fromString(QLatin1String(NimboMediaAsset::kBundledImageIdentifier)));
    EXPECT_EQ(loaded->displayName, L("落基星空"));
    EXPECT_EQ(loaded, NimboMediaAsset::rockyMountainStars());
    NimboMediaAsset::setBundledImagePathForTesting(QString());
}

TEST(NimboMediaAsset, LocalFileStaysInsideItsOwnFolder)
{
    NimboMediaAsset a = importedPicture();
    EXPECT_TRUE(a.localFilePath().endsWith("/" + a.id.toString(QUuid::WithoutBraces).toUpper() + "/media.heic"));
    a.fileExtension.clear();
    EXPECT_TRUE(a.localFilePath().endsWith("/media"));
    for (const char *bad : {"JPG", "tar.gz", "abcdefghijklmnopq", "../x", "é"}) {
        a.fileExtension = QString::fromUtf8(bad);
        EXPECT_TRUE(a.localFilePath().isEmpty()) << bad;
    }
    a.fileExtension = "jpg";
    a.remoteAddress = QUrl("https://example.org/a.jpg");
    EXPECT_TRUE(a.localFilePath().isEmpty());
}

TEST(NimboMediaAsset, RemovingTheLocalCopyDeletesOnlyThatAssetsFolder)
{
    const NimboMediaAsset a = importedPicture();
    const NimboMediaAsset b = importedPicture();
    writeFile(a.localFilePath());
    writeFile(b.localFilePath());
    a.removeLocalCopy();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(a.localFilePath()).absolutePath()));
    EXPECT_TRUE(QFileInfo::exists(b.localFilePath()));

    const QString stars = writeFile(TestSupport::scratchDirectory() + "/stars.jpg");
    NimboMediaAsset::setBundledImagePathForTesting(stars);
    NimboMediaAsset::rockyMountainStars()->removeLocalCopy();
    EXPECT_TRUE(QFileInfo::exists(stars));
    NimboMediaAsset::setBundledImagePathForTesting(QString());
}

} // namespace
