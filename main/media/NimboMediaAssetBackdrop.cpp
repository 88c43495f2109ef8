/*
 * Makes the small, soft copy of a picture that lies behind it when it is fitted. A request runs on
 * a single background thread, which takes the result from the cache or scales the picture onto
 * black, blurs it twice and stores it under its path. The finished image then goes back through
 * the application's event loop, where the receiver is checked before the completion runs. The
 * sizes are worked out first, because the blur relies on odd kernels and on equally sized bitmaps.
 */
#include "main/media/NimboMediaAsset.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

// Box kernels have to be odd so that they centre on a pixel: 256 gives 255, 171 stays 171, and 2
// or less gives 1.
int largestOddNotAbove(int n) { return n % 2 == 1 ? n : std::max(1, n - 1); }

// One box pass along one axis of an RGB32 picture, the edge pixels repeated
// beyond the border. `step` walks along a line, `lineStep` from line to line.
void boxPass(const QRgb *source, QRgb *target, int length, int lines, qsizetype step, qsizetype lineStep,
             int kernel)
{
    // With an odd kernel the window from -r to r holds exactly `kernel` pixels; an even one would
    // sum one pixel more than the division below accounts for.
    const int r = kernel / 2;
    for (int line = 0; line < lines; ++line) {
        const QRgb *in = source + line * lineStep;
        QRgb *out = target + line * lineStep;
        // Clamping repeats the border pixel: for kernel 33, r is 16 and the first window counts
        // pixel 0 seventeen times.
        const auto at = [&](int i) { return in[std::clamp(i, 0, length - 1) * step]; };
        int red = 0, green = 0, blue = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb p = at(i);
            red += qRed(p), green += qGreen(p), blue += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            const int half = kernel / 2;
            out[i * step] = qRgb((red + half) / kernel, (green + half) / kernel, (blue + half) / kernel);
            // The window slides by one pixel, dropping i - r and taking in i + r + 1, so the work
            // per pixel does not grow with the kernel.
            const QRgb leaving = at(i - r), entering = at(i + r + 1);
            red += qRed(entering) - qRed(leaving);
            green += qGreen(entering) - qGreen(leaving);
            blue += qBlue(entering) - qBlue(leaving);
        }
    }
}

// A kw × kh box filter as a row pass and a column pass.
void boxFilter(const QImage &source, QImage &target, QSize kernel)
{
    QImage between(source.size(), QImage::Format_RGB32);
    // The passes count in pixels, not bytes. This one stride serves all three bitmaps, so `target`
    // must have the size and 32-bit format of `source`.
    const qsizetype line = source.bytesPerLine() / qsizetype(sizeof(QRgb));
    boxPass(reinterpret_cast<const QRgb *>(source.constBits()), reinterpret_cast<QRgb *>(between.bits()),
            source.width(), source.height(), 1, line, kernel.width());
    // The column pass swaps the roles: a line is now a column, its pixels lie one stride apart,
    // and neighbouring lines lie one pixel apart.
    boxPass(reinterpret_cast<const QRgb *>(between.constBits()), reinterpret_cast<QRgb *>(target.bits()),
            source.height(), source.width(), line, 1, kernel.height());
}

QThreadPool &backdropQueue()
{
    // One at a time: a second request for the same picture then finds the
    // first one's result in the cache.
    static QThreadPool *queue = [] {
        // The pool is never deleted, so no static destructor waits for running jobs at exit.
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setObjectName(QStringLiteral("Nimbrella.MediaBackdrop"));
        pool->setThreadPriority(QThread::LowPriority);
        return pool;
    }();
    return *queue;
}

} // namespace

QSize NimboMediaAsset::backdropSize(QSize picture)
{
    const int longer = std::max(picture.width(), picture.height());
    if (longer <= 0)
        return {};
    // Never enlarges: 6144 × 4096 becomes 256 × 171, while 200 × 100 stays as it is. The lower
    // bound of 1 keeps a very flat picture from rounding to no height.
    const double s = std::min(1.0, double(kBackdropSide) / longer);
    return {std::max(1, int(std::lround(picture.width() * s))), std::max(1, int(std::lround(picture.height() * s)))};
}

QSize NimboMediaAsset::backdropKernel(QSize bitmap)
{
    // Setting the lowest bit makes the kernel odd: 256 × 171 gives 32, then 33 for both axes. An
    // axis shorter than that gets its own largest odd length, and a kernel of 1 leaves the axis
    // unblurred.
    const int k = (std::max(bitmap.width(), bitmap.height()) / 8) | 1;
    return {std::min(largestOddNotAbove(bitmap.width()), k), std::min(largestOddNotAbove(bitmap.height()), k)};
}

QImage NimboMediaAsset::blurredBackdrop(const QImage &picture)
{
    const QSize size = backdropSize(picture.size());
    if (size.isEmpty())
        return {};
    QImage bitmap(size, QImage::Format_RGB32);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::black);
    {
        // The inner scope ends the painter before the blur reads the bitmap's pixels.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(), size), picture);
    }
    QImage scratch(size, QImage::Format_RGB32);
    if (scratch.isNull())
        return {};
    scratch.fill(Qt::black);
    const QSize kernel = backdropKernel(size);
    boxFilter(bitmap, scratch, kernel);
    // The second pass writes back into `bitmap`, which is why that one is returned and not
    // `scratch`.
    boxFilter(scratch, bitmap, kernel);
    return bitmap;
}

void NimboMediaAsset::prepareBackdrop(const QImage &picture, const QString &path, QObject *receiver,
                                      std::function<void(QImage)> completion)
{
    // The guard is only passed along on the worker and is tested on the main thread.
    QPointer<QObject> guard(receiver);
    backdropQueue().start([picture, path, guard, completion = std::move(completion)] {
        QImage result = cachedBackdrop(path);
        if (result.isNull()) {
            result = blurredBackdrop(picture);
            cacheBackdrop(path, result);
        }
        // Posted to the application, never to the receiver: the receiver may
        // be deleted on the main thread between any check here and the post.
        QObject *context = QCoreApplication::instance();
        // Without an application there is nowhere to deliver: the completion is not called, though
        // the cache has been filled by then.
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [guard, result, completion] {
                if (guard)
                    completion(result);
            },
            Qt::QueuedConnection);
    });
}

// Waits for the jobs only. Their completions are queued events and still need the main event loop
// to run.
void NimboMediaAsset::waitForBackdropsForTesting() { backdropQueue().waitForDone(); }
