/*
 * Checks the blurred backdrop made from a picture: the arithmetic of its size and kernel, the blur
 * itself, its cache, and the size limit of decoding. Sizes, blur and decoding are tested by direct
 * calls that return their result. A prepared backdrop arrives through a callback instead, so that
 * test waits for the build and then processes events before it looks.
 */
#include "main/media/NimboMediaAsset.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(NimboMediaBackdrop, SizeAndKernel)
{
    // The longer side is limited to 256 and small pictures are not enlarged: 6000x4000 gives 4000
    // * 256 / 6000 = 170.67, so 171 rows. A side stays at least 1, where 3x5000 would give a width
    // of 0.15. Kernels are odd and follow the longer side, capped by their own: 256x20 gets 33 and
    // 19.
    const struct
    {
        QSize picture, bitmap, kernel;
    } cases[] = {
        {{6000, 4000}, {256, 171}, {33, 33}},
        {{100, 50}, {100, 50}, {13, 13}},
        {{1, 1}, {1, 1}, {1, 1}},
        {{2560, 200}, {256, 20}, {33, 19}},
        {{3, 5000}, {1, 256}, {1, 33}},
    };
    for (const auto &c : cases) {
        const QSize bitmap = NimboMediaAsset::backdropSize(c.picture);
        EXPECT_EQ(bitmap, c.bitmap) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(NimboMediaAsset::backdropKernel(bitmap), c.kernel) << bitmap.width() << "x" << bitmap.height();
    }
}

TEST(NimboMediaBackdrop, BlurSpreadsLightAndKeepsEdgesBright)
{
    // A uniform picture stays uniform up to its border (edges are extended,
    // not faded into black), and a bright dot spreads into a soft patch.
    QImage grey(600, 400, QImage::Format_RGB32);
    grey.fill(QColor(120, 130, 140));
    const QImage flat = NimboMediaAsset::blurredBackdrop(grey);
    ASSERT_EQ(flat.size(), QSize(256, 171));
    EXPECT_FALSE(flat.hasAlphaChannel());
    for (const QPoint p : {QPoint(0, 0), QPoint(255, 170), QPoint(128, 85)})
        EXPECT_EQ(flat.pixelColor(p), QColor(120, 130, 140));

    QImage dot(100, 50, QImage::Format_RGB32);
    dot.fill(Qt::black);
    for (int y = 23; y <= 27; ++y)
        for (int x = 48; x <= 52; ++x)
            dot.setPixelColor(x, y, Qt::white);
    const QImage soft = NimboMediaAsset::blurredBackdrop(dot);
    EXPECT_LT(qRed(soft.pixel(50, 25)), 255);
    EXPECT_GT(qRed(soft.pixel(50, 25)), 0);
    // Column 60 lies 8 past the dot's edge at 52, further than the 6 that one centred kernel of 13
    // reaches. Column 80 lies 28 past it and stays black.
    EXPECT_GT(qRed(soft.pixel(60, 25)), 0);
    EXPECT_EQ(qRed(soft.pixel(80, 25)), 0);
}

TEST(NimboMediaBackdrop, PreparedOnceAndDroppedWithTheAsset)
{
    NimboMediaAsset asset{QUuid::createUuid(), "p.png", NimboMediaAsset::Kind::image, "png", std::nullopt,
                          std::nullopt, std::nullopt};
    const QString path = asset.localFilePath();
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QDir().mkpath(QFileInfo(path).absolutePath());
    picture.save(path);

    QObject receiver;
    QList<QImage> results;
    for (int i = 0; i < 2; ++i)
        NimboMediaAsset::prepareBackdrop(picture, path, &receiver, [&](QImage image) { results.append(image); });
    NimboMediaAsset::waitForBackdropsForTesting();
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].size(), QSize(256, 85));
    // Equal cache keys mean that both callbacks got the same image data, not two separate builds.
    EXPECT_EQ(results[0].cacheKey(), results[1].cacheKey());

    asset.removeLocalCopy();
    EXPECT_TRUE(NimboMediaAsset::cachedBackdrop(path).isNull());

    // A receiver gone before the backdrop is ready gets nothing.
    auto *gone = new QObject;
    bool called = false;
    // The cache was emptied above, so this request cannot be answered from the earlier backdrop.
    NimboMediaAsset::prepareBackdrop(picture, path, gone, [&](QImage) { called = true; });
    delete gone;
    NimboMediaAsset::waitForBackdropsForTesting();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(NimboMediaBackdrop, DecodingBoundsTheLongerSide)
{
    const QString dir = TestSupport::scratchDirectory();
    // 10 * 6144 / 6500 is 9.45, hence 9 rows; the small picture below keeps its size.
    QImage wide(6500, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(dir + "/wide.png"));
    EXPECT_EQ(NimboMediaAsset::decodeImage(dir + "/wide.png").size(), QSize(6144, 9));

    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(dir + "/small.jpg"));
    EXPECT_EQ(NimboMediaAsset::decodeImage(dir + "/small.jpg").size(), QSize(40, 30));

    QFile text(dir + "/text.png");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    EXPECT_TRUE(NimboMediaAsset::decodeImage(dir + "/text.png").isNull());
    EXPECT_TRUE(NimboMediaAsset::decodeImage(dir + "/missing.png").isNull());
}

} // namespace
