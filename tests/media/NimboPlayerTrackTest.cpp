/*
 * Pins down the identity strings, display text and artwork thumbnails that NimboPlayerTrack
 * derives from raw player data. The static functions are called directly with literal values, so
 * the tests share no state and can run in any order. Pictures come from png(), which encodes a
 * plain red image in memory.
 */
#include "platform/NimboPlayerTrack.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(NimboPlayerTrack, IdentityForms)
{
    EXPECT_EQ(NimboPlayerTrack::primaryIdentity(QStringLiteral("ABC123"), 7), "p:ABC123");
    // All zeros is no persistent id; a database id of 0 neither.
    EXPECT_EQ(NimboPlayerTrack::primaryIdentity(QStringLiteral("0000000000000000"), 42), "d:42");
    EXPECT_EQ(NimboPlayerTrack::primaryIdentity(QStringLiteral("  "), 0), std::nullopt);
    EXPECT_EQ(NimboPlayerTrack::primaryIdentity(std::nullopt, std::nullopt), std::nullopt);

    // The form is milliseconds, then each text behind its own length: 200.5 seconds gives 200500,
    // and "A" gives 1:A. The length prefixes keep different splits of the same letters apart.
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity("A", "B", "C", 200.5), "m:200500:1:A1:B1:C");
    // Half a millisecond is too short to count as a duration, so no identity is made even though
    // the texts are usable.
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity(" Ä ", "B", "C", 0.0005), std::nullopt);
    // The spaces are trimmed first, and the length counts UTF-8 bytes, so the single letter Ä is
    // written as 2.
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity(" Ä ", "B", "C", 1.0), "m:1000:2:Ä1:B1:C");
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity("   ", "B", "C", 10), std::nullopt);
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity(QString(513, 'x'), "B", "C", 10), std::nullopt);
    EXPECT_TRUE(NimboPlayerTrack::metadataIdentity(QString(512, 'x'), "B", "C", 10));
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity("A", "B", "C", 86400.5), std::nullopt);
    EXPECT_EQ(NimboPlayerTrack::metadataIdentity("A", "B", "C", qQNaN()), std::nullopt);
}

TEST(NimboPlayerTrack, TextsAreTrimmedAndCutToTwoHundredCharacters)
{
    EXPECT_EQ(NimboPlayerTrack::text("  Song\n"), "Song");
    EXPECT_EQ(NimboPlayerTrack::text(QString(300, 'a')).size(), 200);
    // A character outside the basic plane counts once and is never split.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // The clef takes two UTF-16 units, so the expected result has 200 characters but a QString
    // size of 201.
    const QString cut = NimboPlayerTrack::text(QString(199, 'a') + clef + clef);
    EXPECT_EQ(cut, QString(199, 'a') + clef);
}

TEST(NimboPlayerTrack, ThumbnailsAreSmallJpegsOfPicturesWithinLimits)
{
    const std::optional<QByteArray> small = NimboPlayerTrack::thumbnail(png(1200, 600));
    ASSERT_TRUE(small);
    QBuffer buffer(const_cast<QByteArray *>(&*small));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    // The longer side is brought down to 512 and the ratio is kept: 600 * 512 / 1200 = 256.
    EXPECT_EQ(reader.size(), QSize(512, 256));

    EXPECT_FALSE(NimboPlayerTrack::thumbnail(QByteArray()));
    EXPECT_FALSE(NimboPlayerTrack::thumbnail("not a picture"));
    EXPECT_FALSE(NimboPlayerTrack::thumbnail(QByteArray(NimboPlayerTrack::maximumArtworkBytes + 1, '\0')));
    // A header that claims 10000 x 10000 pixels is refused before decoding.
    QByteArray huge = png(1, 1);
    // In a PNG the width and height follow the 8-byte signature, the 4-byte chunk length and the
    // 4-byte chunk type, so they start at byte 16. Each is a big-endian 32-bit number, and 0x2710
    // is 10000.
    huge.replace(16, 8, QByteArray::fromHex("0000271000002710"));
    EXPECT_FALSE(NimboPlayerTrack::thumbnail(huge));
}

} // namespace
