/*
 * Cleans up track texts, builds identity strings and shrinks cover pictures. The identity
 * functions return nothing rather than a weak identity, and thumbnail checks sizes before it
 * decodes. The functions keep no state, so they can be called in any order.
 */
#include "platform/NimboPlayerTrack.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

QString NimboPlayerTrack::text(const QString &raw)
{
    QString t = raw.trimmed();
    // Characters, not UTF-16 units: a pair is never split.
    int units = 0;
    // Counts code points but advances in UTF-16 units: 200 emoji outside the basic plane give
    // units = 400.
    for (int count = 0; units < t.size() && count < 200; ++count)
        units += (t.at(units).isHighSurrogate() && units + 1 < t.size()) ? 2 : 1;
    return t.left(units);
}

std::optional<QString> NimboPlayerTrack::primaryIdentity(const std::optional<QString> &persistentID,
                                                         std::optional<qint64> databaseID)
{
    if (persistentID) {
        const QString id = text(*persistentID);
        // An id of zeros only, such as "0000", counts as absent, and the database id is tried
        // next.
        if (!id.isEmpty() && id.count(QLatin1Char('0')) != id.size())
            return QStringLiteral("p:") + id;
    }
    if (databaseID && *databaseID > 0)
        return QStringLiteral("d:") + QString::number(*databaseID);
    return std::nullopt;
}

std::optional<QString> NimboPlayerTrack::metadataIdentity(const QString &title, const QString &artist,
                                                          const QString &album, double duration)
{
    QByteArray parts;
    for (const QString &part : {title, artist, album}) {
        const QByteArray bytes = part.trimmed().toUtf8();
        if (bytes.isEmpty() || bytes.size() > 512)
            return std::nullopt;
        // The byte length before each part keeps the borders clear: "AB", "C" gives 2:AB1:C, while
        // "A", "BC" gives 1:A2:BC.
        parts += QByteArray::number(bytes.size()) + ':' + bytes;
    }
    if (!std::isfinite(duration) || duration < 0.001 || duration > 86400)
        return std::nullopt;
    // Whole milliseconds keep the text form stable: 1.5 seconds with "A", "B", "C" becomes
    // m:1500:1:A1:B1:C.
    const qint64 milliseconds = std::llround(duration * 1000.0);
    return QStringLiteral("m:") + QString::number(milliseconds) + QLatin1Char(':') + QString::fromUtf8(parts);
}

std::optional<QByteArray> NimboPlayerTrack::thumbnail(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > maximumArtworkBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Decoding never allocates more than the largest picture allowed needs.
    reader.setAllocationLimit(int(maximumArtworkPixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1 || qint64(size.width()) * size.height() > maximumArtworkPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > thumbnailSide || image.height() > thumbnailSide)
        image = image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        return std::nullopt;
    return jpeg;
}
