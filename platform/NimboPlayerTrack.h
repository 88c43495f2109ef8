#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Texts, identities and pictures of the track a player plays, as the player
// transports read them. An identity ties a timeline, a seek and a picture to
// one track: "p:" persistent id, "d:" database id, or "m:" metadata.
class NimboPlayerTrack
{
public:
    // Trimmed at both ends, then cut to its first 200 characters.
    static QString text(const QString &raw);
    static std::optional<QString> primaryIdentity(const std::optional<QString> &persistentID,
                                                  std::optional<qint64> databaseID);
    static std::optional<QString> metadataIdentity(const QString &title, const QString &artist, const QString &album,
                                                   double duration);
    // A JPEG of at most 512 pixels a side, or nothing for data that is empty,
    // over 24 MiB, over 64 million pixels or not a picture.
    static std::optional<QByteArray> thumbnail(const QByteArray &data);

    static constexpr qint64 maximumArtworkBytes = 24 * 1024 * 1024;
    static constexpr qint64 maximumArtworkPixels = 64'000'000;
    static constexpr int thumbnailSide = 512;
};
