/*
 * Turns media assets into stored records and back, and manages the files and pictures behind them.
 * A record passes through decode() and fromDictionary(), which refuse a malformed one as a whole,
 * and load() then checks that its picture, address or local file is still usable. Local paths are
 * built from the identifier and extension alone, and removeLocalCopy() relies on that when it
 * deletes a folder. Decoded pictures sit in two shared caches keyed by path, and one mutex guards
 * both.
 */
#include "main/media/NimboMediaAsset.h"

#include "main/media/NimboMediaPlayback.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/shell/Localization.h"
#include "main/shell/ReadableFileTypes.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"

#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

namespace {

// A stored asset is a flat record; anything larger or deeper is not one.
constexpr qsizetype kMaxEncodedBytes = 64 * 1024;
constexpr int kMaxEncodedDepth = 4;
constexpr qsizetype kMaxEncodedNodes = 64;

struct BundledImageOverride
{
    QMutex mutex;
    // Empty means that bundledImagePath() takes the picture from the resources folder.
    QString path;
};

BundledImageOverride &bundledOverride()
{
    static BundledImageOverride o;
    return o;
}

// Used for the stored identifier, for the folder name and for the comparison in strictUuid(), so a
// change of form would refuse existing records and miss their folders.
QString uuidText(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

// The identifier names a folder that removal deletes: only the canonical
// upper-case form is taken, so no other spelling can reach another folder.
std::optional<QUuid> strictUuid(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    const QUuid uuid = QUuid::fromString(text);
    // QUuid::fromString also takes braces and lower case, and gives a null UUID for text it cannot
    // parse. Comparing the text written back refuses these: "abcdef12-…" would return as
    // "ABCDEF12-…".
    if (uuidText(uuid) != text)
        return std::nullopt;
    return uuid;
}

// The limits are in bytes, as cacheInsert() gives each picture its pixel size as cost. A 4000 x
// 3000 picture at 4 bytes a pixel costs 48,000,000, so two fit in the 134,217,728 of `images` and
// a third pushes out the least recently used.
struct PictureCaches
{
    QMutex mutex;
    QCache<QString, QImage> images{128 * 1024 * 1024};
    QCache<QString, QImage> backdrops{8 * 1024 * 1024};
};

PictureCaches &pictureCaches()
{
    static PictureCaches caches;
    return caches;
}

QImage cacheLookup(QCache<QString, QImage> &cache, const QString &path)
{
    // Even a lookup needs the lock, because QCache::object() reorders the entries. The picture is
    // copied before the lock is released, since a later insert may delete the cached object.
    QMutexLocker lock(&pictureCaches().mutex);
    const QImage *image = cache.object(path);
    return image ? *image : QImage();
}

void cacheInsert(QCache<QString, QImage> &cache, const QString &path, const QImage &image)
{
    if (path.isEmpty() || image.isNull())
        return;
    QMutexLocker lock(&pictureCaches().mutex);
    // The cache owns the new QImage and deletes it at once if its cost exceeds the whole limit, so
    // a lookup right after an insert can still miss.
    cache.insert(path, new QImage(image), qMax<qsizetype>(1, image.bytesPerLine() * image.height()));
}

} // namespace

namespace NimboMediaAssetKind {

QString rawValue(NimboMediaAsset::Kind kind)
{
    return kind == NimboMediaAsset::Kind::video ? QStringLiteral("video") : QStringLiteral("image");
}

// Takes exactly the words that rawValue() writes; another word makes fromDictionary() refuse the
// record.
std::optional<NimboMediaAsset::Kind> fromRawValue(const QString &name)
{
    if (name == QLatin1String("image"))
        return NimboMediaAsset::Kind::image;
    if (name == QLatin1String("video"))
        return NimboMediaAsset::Kind::video;
    return std::nullopt;
}

} // namespace NimboMediaAssetKind

QVariantMap NimboMediaAsset::dictionary() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), uuidText(id));
    map.insert(QStringLiteral("displayName"), displayName);
    map.insert(QStringLiteral("kind"), NimboMediaAssetKind::rawValue(kind));
    map.insert(QStringLiteral("fileExtension"), fileExtension);
    // Optional fields are left out when unset, so that reading the record back keeps "unset" apart
    // from "false".
    if (remoteAddress)
        map.insert(QStringLiteral("remoteAddress"), remoteAddress->toString(QUrl::FullyEncoded));
    if (identifiedLive)
        map.insert(QStringLiteral("identifiedLive"), *identifiedLive);
    if (bundledLake)
        map.insert(QStringLiteral("bundledLake"), *bundledLake);
    return map;
}

std::optional<NimboMediaAsset> NimboMediaAsset::fromDictionary(const QVariantMap &dictionary)
{
    NimboMediaAsset asset;
    const auto id = strictUuid(dictionary.value(QStringLiteral("id")));
    const QVariant name = dictionary.value(QStringLiteral("displayName"));
    const QVariant kind = dictionary.value(QStringLiteral("kind"));
    const QVariant extension = dictionary.value(QStringLiteral("fileExtension"));
    // Types are compared, not converted, so a number is not taken for a name. A missing key gives
    // an invalid QVariant and fails the same test.
    if (!id || name.typeId() != QMetaType::QString || kind.typeId() != QMetaType::QString
        || extension.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto parsedKind = NimboMediaAssetKind::fromRawValue(kind.toString());
    if (!parsedKind)
        return std::nullopt;
    asset.id = *id;
    asset.displayName = name.toString();
    asset.kind = *parsedKind;
    asset.fileExtension = extension.toString();

    // An absent address is fine and leaves the asset without one, but an address that is present
    // and unusable refuses the whole record.
    if (dictionary.contains(QStringLiteral("remoteAddress"))) {
        const QVariant address = dictionary.value(QStringLiteral("remoteAddress"));
        if (address.typeId() != QMetaType::QString)
            return std::nullopt;
        const QUrl url(address.toString(), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        asset.remoteAddress = url;
    }
    for (const auto &[key, field] : {std::pair{QStringLiteral("identifiedLive"), &asset.identifiedLive},
                                     std::pair{QStringLiteral("bundledLake"), &asset.bundledLake}}) {
        if (!dictionary.contains(key))
            continue;
        const QVariant flag = dictionary.value(key);
        if (flag.typeId() != QMetaType::Bool)
            return std::nullopt;
        *field = flag.toBool();
    }
    return asset;
}

QByteArray NimboMediaAsset::encoded() const
{
    return PropertyList::encode(dictionary(), PropertyList::Format::Binary);
}

std::optional<NimboMediaAsset> NimboMediaAsset::decode(const QByteArray &data)
{
    const PropertyList::DecodeResult result =
        PropertyList::decode(data, kMaxEncodedBytes, kMaxEncodedDepth, kMaxEncodedNodes);
    if (!result.ok() || result.value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return fromDictionary(result.value.toMap());
}

// The bundled picture is rebuilt from rockyMountainStars(), so the other fields of its record are
// dropped. YouTube links are tried before validatedRemoteURL(), because parseRemoteURL() refuses
// that service's hosts and would lose them.
std::optional<NimboMediaAsset> NimboMediaAsset::load(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    const auto asset = decode(*data);
    if (!asset)
        return std::nullopt;
    if (asset->bundledLake.value_or(false))
        return rockyMountainStars();
    if (asset->isRemote()) {
        if (asset->kind == Kind::video && NimboYouTubeVideo::link(asset->remoteAddress->toString(QUrl::FullyEncoded)))
            return asset;
        return asset->validatedRemoteURL() ? asset : std::nullopt;
    }
    const QString path = asset->localFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return asset;
}

QStringList NimboMediaAsset::openPanelFilters()
{
    const QStringList pictures = ReadableFileTypes::imagePatterns(
        {QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/heic"),
         QStringLiteral("image/heif"), QStringLiteral("image/webp")});
    // Only videos the installed decoders play: an MP4 offered without an
    // H.264 decoder would be picked and then refused.
    const QStringList videos = ReadableFileTypes::patterns(NimboMediaPlayback::playableVideoTypes());
    QStringList filters{ReadableFileTypes::nameFilter(L("图片和视频"), pictures + videos),
                        ReadableFileTypes::nameFilter(L("图片"), pictures)};
    // Without a playable video type this filter would have no patterns, so it is left out.
    if (!videos.isEmpty())
        filters << ReadableFileTypes::nameFilter(L("视频"), videos);
    return filters;
}

QString NimboMediaAsset::description(ImportError error)
{
    switch (error) {
    case ImportError::unsupportedFile: return L("无法打开此媒体。请选择可播放的视频或可读取的图片。");
    case ImportError::invalidRemoteURL: return L("请输入可直接播放的 HTTPS 视频地址。");
    case ImportError::youtubePage: return L("这个链接无法识别，请粘贴一条 YouTube 视频链接。");
    case ImportError::unplayableRemote: return L("无法播放此视频链接。请检查地址或网络后重试。");
    case ImportError::remoteTimeout: return L("视频加载超时。请检查网络后重试。");
    }
    return {};
}

// `error` may be null and is written only on failure. The dots around the host are stripped for
// the checks alone: "youtube.com." is compared as "youtube.com", while the returned URL stays as
// entered. The service host is tested before the scheme, so a YouTube address with http is
// reported as youtubePage, not as invalidRemoteURL.
std::optional<QUrl> NimboMediaAsset::parseRemoteURL(const QString &text, ImportError *error)
{
    const auto fail = [error](ImportError e) -> std::optional<QUrl> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    // 1-2.
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    QString host = url.host().toLower();
    while (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (trimmed.isEmpty() || !url.isValid() || host.isEmpty())
        return fail(ImportError::invalidRemoteURL);
    // 3.
    if (NimboYouTubeVideo::isServiceHost(host))
        return fail(ImportError::youtubePage);
    // 4.
    if (url.scheme().toLower() != QLatin1String("https") || !url.userInfo().isEmpty()
        || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || url.isRelative())
        return fail(ImportError::invalidRemoteURL);
    return url;
}

std::optional<QUrl> NimboMediaAsset::validatedRemoteURL() const
{
    if (kind != Kind::video || !remoteAddress)
        return std::nullopt;
    return parseRemoteURL(remoteAddress->toString(QUrl::FullyEncoded));
}

std::optional<NimboMediaAsset> NimboMediaAsset::youTubeAsset(const QString &text)
{
    const auto video = NimboYouTubeVideo::link(text);
    if (!video)
        return std::nullopt;
    NimboMediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.displayName = QStringLiteral("YouTube · ") + video->id;
    asset.kind = Kind::video;
    asset.remoteAddress = video->watchURL();
    // A link not marked live leaves the flag unset rather than false, so the record makes no
    // statement about it.
    if (video->isLiveLink)
        asset.identifiedLive = true;
    return asset;
}

QString NimboMediaAsset::videoLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(kSampleVideoLink) : trimmed;
}

QImage NimboMediaAsset::decodeImage(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    // Room for the largest picture we keep plus a camera original above it;
    // a file claiming more is refused rather than decoded.
    reader.setAllocationLimit(768);
    // Scaling while reading avoids holding the full picture. The size can be invalid when the
    // format does not report it up front, so the side is tested again after reading. The box is
    // square, so a quarter turn from the orientation data cannot push a side past the limit.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxDecodedSide)
        reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (std::max(image.width(), image.height()) > kMaxDecodedSide)
        image = image.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A null image means a miss. The path must be spelled as localFilePath() gives it, or
// removeLocalCopy() will not find the entry.
QImage NimboMediaAsset::cachedImage(const QString &path) { return cacheLookup(pictureCaches().images, path); }
void NimboMediaAsset::cacheImage(const QString &path, const QImage &image)
{
    cacheInsert(pictureCaches().images, path, image);
}
QImage NimboMediaAsset::cachedBackdrop(const QString &path) { return cacheLookup(pictureCaches().backdrops, path); }
void NimboMediaAsset::cacheBackdrop(const QString &path, const QImage &image)
{
    cacheInsert(pictureCaches().backdrops, path, image);
}

// The identifier is fixed, so repeated calls describe the same asset; there is none when the
// picture file is missing.
std::optional<NimboMediaAsset> NimboMediaAsset::rockyMountainStars()
{
    if (bundledImagePath().isEmpty())
        return std::nullopt;
    NimboMediaAsset asset;
    asset.id = QUuid::fromString(QLatin1String(kBundledImageIdentifier));
    asset.displayName = L("落基星空");
    asset.kind = Kind::image;
    asset.fileExtension = QStringLiteral("jpg");
    asset.bundledLake = true;
    return asset;
}

QString NimboMediaAsset::bundledImagePath()
{
    QString path;
    {
        BundledImageOverride &o = bundledOverride();
        QMutexLocker lock(&o.mutex);
        path = o.path;
    }
    if (path.isEmpty())
        path = AppPaths::resources() + QStringLiteral("/NimbrellaRockyMountainStars.jpg");
    // An override that names no file gives an empty path; it does not fall back to the picture in
    // the resources folder.
    return QFileInfo(path).isFile() ? path : QString();
}

void NimboMediaAsset::setBundledImagePathForTesting(const QString &path)
{
    BundledImageOverride &o = bundledOverride();
    QMutexLocker lock(&o.mutex);
    o.path = path;
}

QString NimboMediaAsset::mediaFolder()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Media");
}

// Gives an empty path for a remote asset or an unacceptable extension. The extension may come from
// a stored record and becomes part of a path, so only up to 16 lower-case ASCII letters and digits
// pass, which keeps out '/' and '.'. "mp4" gives "media.mp4" in the identifier's folder, an empty
// extension gives "media", and "JPG" is refused.
QString NimboMediaAsset::localFilePath() const
{
    if (bundledLake.value_or(false))
        return bundledImagePath();
    if (remoteAddress)
        return {};
    const QByteArray extension = fileExtension.toUtf8();
    if (extension.size() >= 17)
        return {};
    for (char c : extension)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return {};
    const QString file = extension.isEmpty() ? QStringLiteral("media") : QStringLiteral("media.") + fileExtension;
    return mediaFolder() + QLatin1Char('/') + uuidText(id) + QLatin1Char('/') + file;
}

void NimboMediaAsset::removeLocalCopy() const
{
    // This must come first: localFilePath() would return the bundled picture, whose folder does
    // not belong to the asset.
    if (bundledLake.value_or(false))
        return;
    const QString path = localFilePath();
    if (path.isEmpty())
        return;
    {
        PictureCaches &caches = pictureCaches();
        // The entries go before the folder checks, so a picture leaves the caches even if its
        // folder is already gone. The lock ends with this block and is not held during the disk
        // work.
        QMutexLocker lock(&caches.mutex);
        caches.images.remove(path);
        caches.backdrops.remove(path);
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isSymLink() || !folder.isDir())
        return;
    // Both sides are resolved, so a media folder that is itself reached through a link still
    // matches. Only a direct child of it may be deleted, and an empty result means that the media
    // folder does not exist.
    const QString mediaRoot = QFileInfo(mediaFolder()).canonicalFilePath();
    if (mediaRoot.isEmpty() || QFileInfo(folder.canonicalFilePath()).absolutePath() != mediaRoot)
        return;
    // Entries that are symbolic links are removed, never followed.
    QDir(folder.canonicalFilePath()).removeRecursively();
}
