#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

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
    // assets are never touched, failures are ignored.
    void removeLocalCopy() const;
};

namespace NimboMediaAssetKind {
QString rawValue(NimboMediaAsset::Kind kind);
std::optional<NimboMediaAsset::Kind> fromRawValue(const QString &name);
} // namespace NimboMediaAssetKind
