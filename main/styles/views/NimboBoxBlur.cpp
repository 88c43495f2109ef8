#include "main/styles/views/NimboBoxBlur.h"

#include <algorithm>
#include <cmath>

namespace {

// One box pass over an 8-bit plane along rows (running sums, O(1) per pixel).
void boxRows(std::vector<quint8> &plane, int w, int h, int r)
{
    std::vector<quint8> line(static_cast<size_t>(w));
    const int window = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        quint8 *row = plane.data() + size_t(y) * size_t(w);
        std::copy(row, row + w, line.begin());
        int sum = 0;
        for (int i = 0; i <= r && i < w; ++i)
            sum += line[size_t(i)];
        for (int x = 0; x < w; ++x) {
            row[x] = quint8(sum / window);
            if (x + r + 1 < w)
                sum += line[size_t(x + r + 1)];
            if (x - r >= 0)
                sum -= line[size_t(x - r)];
        }
    }
}

// The same down the columns, a whole row of sums at a time to stay in cache;
// `source` holds the plane as it was, its storage kept for the next pass.
void boxColumns(std::vector<quint8> &plane, std::vector<quint8> &source, int w, int h, int r)
{
    source.assign(plane.begin(), plane.end());
    std::vector<int> sum(static_cast<size_t>(w), 0);
    const int window = 2 * r + 1;
    auto rowAt = [&](int y) { return source.data() + size_t(y) * size_t(w); };
    for (int y = 0; y <= r && y < h; ++y) {
        const quint8 *row = rowAt(y);
        for (int x = 0; x < w; ++x)
            sum[size_t(x)] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        quint8 *out = plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = quint8(sum[size_t(x)] / window);
        if (y + r + 1 < h) {
            const quint8 *in = rowAt(y + r + 1);
            for (int x = 0; x < w; ++x)
                sum[size_t(x)] += in[x];
        }
        if (y - r >= 0) {
            const quint8 *in = rowAt(y - r);
            for (int x = 0; x < w; ++x)
                sum[size_t(x)] -= in[x];
        }
    }
}

int boxRadius(double radius)
{
    // Three box passes of width w have variance 3 (w^2 - 1) / 12 = sigma^2.
    const double sigma = radius / 2;
    return std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

} // namespace

void NimboBoxBlur::blurPlane(std::vector<quint8> &plane, int w, int h, double radius)
{
    if (radius <= 0.5 || w <= 0 || h <= 0)
        return;
    const int r = boxRadius(radius);
    // A shadow is blurred anew as a seconds clock ticks: one copy of the
    // plane serves the three passes.
    std::vector<quint8> source;
    source.reserve(plane.size());
    for (int pass = 0; pass < 3; ++pass) {
        boxRows(plane, w, h, r);
        boxColumns(plane, source, w, h, r);
    }
}

QImage NimboBoxBlur::blurred(const QImage &image, double radius)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    if (source.isNull() || radius <= 0.5)
        return source;
    // Each channel on a plane grown by the blur's reach, the border pixels
    // repeated into the margin.
    const int reach = 3 * boxRadius(radius) + 1;
    const int w = source.width(), h = source.height();
    const int pw = w + 2 * reach, ph = h + 2 * reach;
    std::vector<quint8> planes[3];
    for (auto &plane : planes)
        plane.resize(size_t(pw) * size_t(ph));
    for (int y = 0; y < ph; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(std::clamp(y - reach, 0, h - 1)));
        for (int x = 0; x < pw; ++x) {
            const QRgb pixel = row[std::clamp(x - reach, 0, w - 1)];
            const size_t at = size_t(y) * size_t(pw) + size_t(x);
            planes[0][at] = quint8(qRed(pixel));
            planes[1][at] = quint8(qGreen(pixel));
            planes[2][at] = quint8(qBlue(pixel));
        }
    }
    for (auto &plane : planes)
        blurPlane(plane, pw, ph, radius);
    QImage result(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y + reach) * size_t(pw) + size_t(x + reach);
            row[x] = qRgb(planes[0][at], planes[1][at], planes[2][at]);
        }
    }
    return result;
}
