#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

class QObject;

#include <functional>
#include <optional>

// A picture or video used as a cover backdrop: the value record that styles
// and the global cover look keep, with its stored (keyed) form.
struct NimboMediaAsset
{
    enum class Kind { image, video };

    QUuid id;
    QString displayName;
    Kind kind = Kind::image;
    QString fileExtension;
    std::optional<QUrl> remoteAddress;
    std::optional<bool> identifiedLive;
    std::optional<bool> bundledLake;

    // Equal when all seven fields are equal.
    bool operator==(const NimboMediaAsset &other) const = default;

    static constexpr const char *kBundledImageIdentifier = "25BE5114-C225-47B9-9F6B-A89660973B62";

    bool isRemote() const { return remoteAddress.has_value(); }
    // A video that is not known to be a live stream.
    bool supportsLooping() const { return kind == Kind::video && !identifiedLive.value_or(false); }

    // The open panels' filters: pictures and videos together first, then
    // each alone; only pictures an installed reader decodes and videos the
    // installed decoders play (no videos filter when there are none).
    static QStringList openPanelFilters();

    enum class ImportError { unsupportedFile, invalidRemoteURL, youtubePage, unplayableRemote, remoteTimeout };
    static QString description(ImportError error);

    // A typed address checked for remote playback: https, a host, no user
    // name or password, and not on the online-video service.
    static std::optional<QUrl> parseRemoteURL(const QString &text, ImportError *error = nullptr);
    // The remote address of a video, checked again; nothing otherwise.
    std::optional<QUrl> validatedRemoteURL() const;

    // An online-video link as an asset with a new identifier.
    static std::optional<NimboMediaAsset> youTubeAsset(const QString &text);
    // The typed link trimmed; an empty entry gives the sample link.
    static QString videoLink(const QString &text);
    static constexpr const char *kSampleVideoLink = "https://youtu.be/aqz-KE-bpKQ";

    // The first picture of a file with its orientation applied, its longer
    // side at most 6144 pixels; a null image when it cannot be read.
    static QImage decodeImage(const QString &path);
    static constexpr int kMaxDecodedSide = 6144;

    // Process-wide caches of decoded pictures and blurred backdrops, keyed by
    // file location; entries may vanish at any time.
    static QImage cachedImage(const QString &path);
    static void cacheImage(const QString &path, const QImage &image);
    static QImage cachedBackdrop(const QString &path);
    static void cacheBackdrop(const QString &path, const QImage &image);

    // The soft copy of a picture laid behind it when it is fitted: at most
    // kBackdropSide pixels on its longer side, blurred twice with a box about
    // an eighth of that side wide, opaque on black.
    static constexpr int kBackdropSide = 256;
    static QSize backdropSize(QSize picture);
    static QSize backdropKernel(QSize bitmap);
    static QImage blurredBackdrop(const QImage &picture);
    // Builds (or takes from the cache) the backdrop of the picture at `path`
    // off the main thread, one at a time, and hands it to `completion` on the
    // main thread while `receiver` lives; a null image when building failed.
    static void prepareBackdrop(const QImage &picture, const QString &path, QObject *receiver,
                                std::function<void(QImage)> completion);
    static void waitForBackdropsForTesting();

    // The keyed form: "id", "displayName", "kind", "fileExtension" always,
    // "remoteAddress", "identifiedLive", "bundledLake" only when present.
    QVariantMap dictionary() const;
    // Needs the first four keys with the right types and a known kind; the
    // optional keys must have the right type when present; other keys are ignored.
    static std::optional<NimboMediaAsset> fromDictionary(const QVariantMap &dictionary);

    // The keyed form as a binary property list, as owners store it.
    QByteArray encoded() const;
    // The stored bytes back into a record, without any check of the file or address.
    static std::optional<NimboMediaAsset> decode(const QByteArray &data);

    // A stored asset turned back into one that can be shown: none for absent or
    // undecodable bytes; a built-in picture comes back as the current one.
    static std::optional<NimboMediaAsset> load(const std::optional<QByteArray> &data);

    // The built-in night-sky picture, or none when the resource is missing.
    static std::optional<NimboMediaAsset> rockyMountainStars();
    // Location of the built-in picture's resource, empty when it is missing.
    static QString bundledImagePath();
    // Tests point the built-in picture elsewhere; an empty path restores the default.
    static void setBundledImagePathForTesting(const QString &path);

    // Where an imported file lives; empty for remote assets and for
    // extensions that could leave the asset's folder.
    QString localFilePath() const;
    // The folder that holds imported media.
    static QString mediaFolder();
    // Deletes the folder of an imported file; the built-in picture and remote
    // assets are never touched, failures are ignored. A folder that is a
    // symbolic link or lies outside the media folder is left alone.
    void removeLocalCopy() const;
};

namespace NimboMediaAssetKind {
QString rawValue(NimboMediaAsset::Kind kind);
std::optional<NimboMediaAsset::Kind> fromRawValue(const QString &name);
} // namespace NimboMediaAssetKind
