#include "main/covers/TidalGlowView.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/Clock.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// ---- Stretching ---------------------------------------------------------------
//
// Bilinear, pixel centres aligned as QImage::scaled does it. The frame's rows
// are stretched to the view's width first (a small image, shared by covers of
// that width), then each painted band of lines mixes two of those rows: a few
// vector instructions per pixel, written once into a small strip that is
// copied into the backing store. Buffers are kept and refilled, since fresh
// large allocations cost page faults on every frame.

struct Tap
{
    int index = 0;  // the first of two samples
    int weight = 0; // of the second, 0…256
};

std::vector<Tap> taps(int samples, int pixels)
{
    std::vector<Tap> result(std::max(0, pixels));
    for (int i = 0; i < pixels; ++i) {
        const double p = (i + 0.5) * samples / pixels - 0.5;
        if (p >= samples - 1)
            result[i] = Tap{samples - 1, 0};
        else if (p > 0)
            result[i] = Tap{int(p), int(std::lround((p - int(p)) * 256))};
    }
    return result;
}

// What each pixel of a view of one size mixes.
struct Stretch
{
    explicit Stretch(QSize size) : lines(taps(TidalGlowView::kFrameHeight, size.height()))
    {
        const std::vector<Tap> columns = taps(TidalGlowView::kFrameWidth, size.width());
        for (const Tap &t : columns) {
            firstColumn.push_back(t.index);
            secondColumn.push_back(t.weight ? t.index + 1 : t.index);
            columnWeights.insert(columnWeights.end(), 4, quint16(t.weight));
        }
    }
    std::vector<Tap> lines;
    std::vector<int> firstColumn, secondColumn;
    std::vector<quint16> columnWeights; // one per byte
};

// The mixing loops work byte by byte in blocks of 32, which the compiler turns
// into vector instructions at any optimisation level (the buffers never
// overlap); they are also built for AVX2, picked at load time where the
// processor has it.
#if defined(__x86_64__)
#define WITH_AVX2_CLONE [[gnu::target_clones("avx2", "default")]]
#else
#define WITH_AVX2_CLONE
#endif

// out[i] = a[i] + (b[i] − a[i])·weights[i]/256.
WITH_AVX2_CLONE
void mixBytes(const uchar *__restrict a, const uchar *__restrict b, const quint16 *__restrict weights, uchar *__restrict out,
              int bytes)
{
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        for (int k = 0; k < 32; ++k)
            out[i + k] = uchar((a[i + k] * (256 - weights[i + k]) + b[i + k] * weights[i + k]) >> 8);
    }
    for (; i < bytes; ++i)
        out[i] = uchar((a[i] * (256 - weights[i]) + b[i] * weights[i]) >> 8);
}

// Line k of `out` (k < `lines`) = a + (b − a)·weights[k]/128: the lines
// between two rows of the frame, made together so each pair of rows is read
// and widened once.
WITH_AVX2_CLONE
void mixBand(const uchar *__restrict a, const uchar *__restrict b, const qint16 *__restrict weights, int lines,
             uchar *__restrict out, qsizetype stride, int bytes)
{
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        qint16 base[32], step[32];
        for (int k = 0; k < 32; ++k) {
            base[k] = a[i + k];
            step[k] = qint16(b[i + k] - a[i + k]);
        }
        for (int line = 0; line < lines; ++line) {
            const qint16 w = weights[line];
            uchar *o = out + line * stride + i;
            // |step·w| ≤ 255·128 fits 16 bits.
            for (int k = 0; k < 32; ++k)
                o[k] = uchar(base[k] + (qint16(step[k] * w) >> 7));
        }
    }
    for (; i < bytes; ++i) {
        for (int line = 0; line < lines; ++line)
            out[line * stride + i] = uchar(a[i] + (((b[i] - a[i]) * weights[line]) >> 7));
    }
}

// ---- Shared animation ------------------------------------------------------------

struct Cached
{
    QImage image;
    int tick = -1;
};

struct SharedAnimation
{
    QList<QPointer<TidalGlowView>> activeViews;
    // This tick's frames by palette, and their rows stretched to a view width
    // by palette and width: covers of equal colours (and width) share them.
    // Entries unused for a tick are dropped.
    QHash<TidalGlowView::Palette, Cached> frames;
    QHash<std::pair<TidalGlowView::Palette, int>, Cached> wideFrames;
    int tick = 0;
    std::unique_ptr<ClockTimer> timer;
    Clock *clock = nullptr;
    double animationStarted = 0;
    double frameTime = 0;
    int renders = 0;
    // Scratch for painting, which happens on one thread, a view at a time.
    QHash<std::pair<int, int>, std::shared_ptr<const Stretch>> stretches;
    std::vector<QRgb> firstSamples, secondSamples;
    QImage strip;
};

SharedAnimation &shared()
{
    static SharedAnimation state;
    return state;
}

void stopTimer()
{
    SharedAnimation &s = shared();
    s.timer.reset();
    s.clock = nullptr;
    s.frames.clear();
    s.wideFrames.clear();
}

void tick()
{
    SharedAnimation &s = shared();
    s.activeViews.removeAll(nullptr);
    if (s.activeViews.isEmpty()) {
        stopTimer();
        return;
    }
    s.frameTime = s.clock->uptime() - s.animationStarted;
    const auto unused = [&](const auto &entry) { return entry.value().tick < s.tick; };
    s.frames.removeIf(unused);
    s.wideFrames.removeIf(unused);
    s.tick += 1;
    for (const auto &view : std::as_const(s.activeViews))
        view->update();
}

void startTimerIfNeeded(Clock &clock)
{
    SharedAnimation &s = shared();
    if (s.timer)
        return;
    s.clock = &clock;
    s.animationStarted = clock.uptime();
    s.frameTime = 0;
    s.timer = clock.createTimer();
    s.timer->setSingleShot(false);
    QObject::connect(s.timer.get(), &ClockTimer::timeout, [] { tick(); });
    s.timer->start(TidalGlowView::kTickMilliseconds);
}

std::shared_ptr<const Stretch> stretchFor(QSize size)
{
    auto &stretches = shared().stretches;
    const auto key = std::make_pair(size.width(), size.height());
    auto it = stretches.constFind(key);
    if (it != stretches.constEnd())
        return *it;
    if (stretches.size() >= 8)
        stretches.clear();
    auto stretch = std::make_shared<const Stretch>(size);
    stretches.insert(key, stretch);
    return stretch;
}

// Fills `image` (reused when it has the size) with the frame at `t`.
void renderFrame(const TidalGlowView::Palette &palette, double t, QImage &image)
{
    if (image.size() != QSize(TidalGlowView::kFrameWidth, TidalGlowView::kFrameHeight) || image.format() != QImage::Format_RGB32)
        image = QImage(TidalGlowView::kFrameWidth, TidalGlowView::kFrameHeight, QImage::Format_RGB32);
    if (image.isNull())
        return;
    shared().renders += 1;
    constexpr int W = TidalGlowView::kFrameWidth, H = TidalGlowView::kFrameHeight;
    const double phi = t * 2 * M_PI / 30;
    std::array<double, W> y1{}, y2{}, s2{};
    for (int c = 0; c < W; ++c) {
        const double x = double(c) / (W - 1);
        y1[c] = 0.6 + 0.16 * std::sin(phi) + 0.15 * std::sin(4.9 * x - 0.71 * phi + 0.7);
        y2[c] = 0.4 + 0.2 * std::sin(phi - 0.75) + 0.13 * std::sin(6.8 * x - 0.56 * phi - 1.1);
        s2[c] = 0.71 + 0.21 * std::sin(4.2 * x + 0.48 * phi + 0.5);
    }
    const double w1 = 0.47 + 0.05 * std::sin(phi + 0.5);
    const double w2 = 0.32 + 0.04 * std::sin(phi - 0.7);
    auto channel = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    for (int r = 0; r < H; ++r) {
        const double y = double(r) / (H - 1);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(r));
        for (int c = 0; c < W; ++c) {
            const double d1 = std::max(0.0, 1 - std::abs(y - y1[c]) / w1);
            const double d2 = std::max(0.0, 1 - std::abs(y - y2[c]) / w2);
            const double a = d1 * d1 * (3 - 2 * d1);
            const double b = d2 * d2 * (3 - 2 * d2) * s2[c];
            line[c] = qRgb(channel(8 + palette.first[0] * a + palette.second[0] * b),
                           channel(14 + palette.first[1] * a + palette.second[1] * b),
                           channel(29 + palette.first[2] * a + palette.second[2] * b));
        }
    }
}

// Fills `wide` (reused when it has the size) with `frame`'s rows stretched to
// the width of `stretch`: each row's two samples per pixel gathered, then mixed.
void stretchRows(const QImage &frame, const Stretch &stretch, QImage &wide)
{
    const int width = int(stretch.firstColumn.size());
    if (frame.isNull() || width == 0) {
        wide = QImage();
        return;
    }
    if (wide.width() != width || wide.height() != frame.height() || wide.format() != QImage::Format_RGB32)
        wide = QImage(width, frame.height(), QImage::Format_RGB32);
    if (wide.isNull())
        return;
    SharedAnimation &s = shared();
    s.firstSamples.resize(width);
    s.secondSamples.resize(width);
    QRgb *first = s.firstSamples.data(), *second = s.secondSamples.data();
    const int *firstColumn = stretch.firstColumn.data(), *secondColumn = stretch.secondColumn.data();
    for (int r = 0; r < frame.height(); ++r) {
        const auto *in = reinterpret_cast<const QRgb *>(frame.constScanLine(r));
        for (int x = 0; x < width; ++x) {
            first[x] = in[firstColumn[x]];
            second[x] = in[secondColumn[x]];
        }
        mixBytes(reinterpret_cast<const uchar *>(first), reinterpret_cast<const uchar *>(second), stretch.columnWeights.data(),
                 wide.scanLine(r), 4 * width);
    }
}

} // namespace

size_t qHash(const TidalGlowView::Palette &p, size_t seed)
{
    return qHashMulti(seed, p.first[0], p.first[1], p.first[2], p.second[0], p.second[1], p.second[2]);
}

TidalGlowView::TidalGlowView(const NimboColor &first, const NimboColor &second, Clock &clock, QWidget *parent)
    : QWidget(parent), m_palette{lightComponents(first), lightComponents(second)}, m_clock(clock)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &TidalGlowView::updateAnimation);
}

TidalGlowView::~TidalGlowView()
{
    SharedAnimation &s = shared();
    s.activeViews.removeAll(this);
    s.activeViews.removeAll(nullptr);
    if (m_isAnimating && s.activeViews.isEmpty())
        stopTimer();
}

std::array<double, 3> TidalGlowView::lightComponents(const NimboColor &c)
{
    if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue))
        return {0, 0, 0};
    const double m = std::max({c.red, c.green, c.blue});
    const double k = 140.25 / std::max(0.55, m);
    return {k * c.red, k * c.green, k * c.blue};
}

QImage TidalGlowView::frame(const Palette &palette, double t)
{
    QImage image;
    renderFrame(palette, t, image);
    return image;
}

QImage TidalGlowView::currentFrame()
{
    if (!m_isAnimating) {
        if (!m_stillFrame)
            m_stillFrame = frame(m_palette, 0);
        return *m_stillFrame;
    }
    SharedAnimation &s = shared();
    Cached &cached = s.frames[m_palette];
    if (cached.tick != s.tick) {
        renderFrame(m_palette, s.frameTime, cached.image);
        cached.tick = s.tick;
    }
    return cached.image;
}

QImage TidalGlowView::wideFrame()
{
    if (!m_isAnimating) {
        if (m_stillWide.width() != width())
            stretchRows(currentFrame(), *stretchFor(size()), m_stillWide);
        return m_stillWide;
    }
    SharedAnimation &s = shared();
    Cached &cached = s.wideFrames[std::make_pair(m_palette, width())];
    if (cached.tick != s.tick) {
        stretchRows(currentFrame(), *stretchFor(size()), cached.image);
        cached.tick = s.tick;
    }
    return cached.image;
}

void TidalGlowView::updateAnimation()
{
    const bool should = m_renderingEnabled && window() && window()->isVisible() && isVisible()
        && !NimboAccessibilityDisplayOptions::shared().shouldReduceMotion();
    if (should == m_isAnimating)
        return;
    m_isAnimating = should;
    SharedAnimation &s = shared();
    if (!should) {
        s.activeViews.removeAll(this);
        s.activeViews.removeAll(nullptr);
        if (s.activeViews.isEmpty())
            stopTimer();
    } else {
        s.activeViews.append(this);
        startTimerIfNeeded(m_clock);
    }
    update();
}

bool TidalGlowView::isTimerRunning() { return shared().timer != nullptr; }
int TidalGlowView::renderCount() { return shared().renders; }
int TidalGlowView::activeViewCount()
{
    shared().activeViews.removeAll(nullptr);
    return int(shared().activeViews.size());
}

// Only the painted rectangle is made, a band of lines at a time (those
// between two rows of the frame), and copied straight into the backing store:
// no full-size image is made or copied.
void TidalGlowView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect() & rect();
    const QImage wide = wideFrame();
    SharedAnimation &s = shared();
    constexpr int kBandLines = 32;
    if (!wide.isNull() && (s.strip.width() < dirty.width() || s.strip.height() < kBandLines))
        s.strip = QImage(QSize(dirty.width(), kBandLines).expandedTo(s.strip.size()), QImage::Format_RGB32);
    if (wide.isNull() || s.strip.isNull() || dirty.isEmpty()) {
        painter.fillRect(event->rect(), backgroundColor());
        return;
    }
    const std::shared_ptr<const Stretch> stretch = stretchFor(size());
    const auto row = [&](int index) { return wide.constScanLine(index) + 4 * dirty.left(); };
    qint16 weights[kBandLines];
    for (int y = dirty.top(); y <= dirty.bottom();) {
        const int index = stretch->lines[y].index;
        int count = 0;
        for (; y + count <= dirty.bottom() && count < kBandLines && stretch->lines[y + count].index == index; ++count)
            weights[count] = qint16((stretch->lines[y + count].weight + 1) / 2);
        mixBand(row(index), row(std::min(index + 1, wide.height() - 1)), weights, count, s.strip.bits(), s.strip.bytesPerLine(),
                4 * dirty.width());
        painter.drawImage(QPoint(dirty.left(), y), s.strip, QRect(0, 0, dirty.width(), count));
        y += count;
    }
}

void TidalGlowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void TidalGlowView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}
