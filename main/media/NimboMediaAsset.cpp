#include "main/media/NimboMediaAsset.h"

#include "platform/PropertyList.h"

#include "main/shell/Localization.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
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
    QString path;
};

BundledImageOverride &bundledOverride()
{
    static BundledImageOverride o;
    return o;
}

std::optional<QUuid> strictUuid(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

QString uuidText(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

namespace NimboMediaAssetKind {

QString rawValue(NimboMediaAsset::Kind kind)
{
    return kind == NimboMediaAsset::Kind::video ? QStringLiteral("video") : QStringLiteral("image");
}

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

std::optional<NimboMediaAsset> NimboMediaAsset::load(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    const auto asset = decode(*data);
    if (!asset)
        return std::nullopt;
    if (asset->bundledLake.value_or(false))
        return rockyMountainStars();
    // Whether a file is still reachable and a remote address still passes the
    // address check is decided by the media import code.
    return asset;
}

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
    if (bundledLake.value_or(false))
        return;
    const QString path = localFilePath();
    if (path.isEmpty())
        return;
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
}
