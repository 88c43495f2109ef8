#include "main/covers/TidalGlowView.h"

#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "platform/Clock.h"

#include <QHash>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct SharedAnimation
{
    QList<QPointer<TidalGlowView>> activeViews;
    QHash<TidalGlowView::Palette, QImage> frames;
    // The frames stretched to each view size of this tick: covers of equal
    // size and colours share one scaling.
    QHash<std::pair<TidalGlowView::Palette, QSize>, QImage> scaled;
    std::unique_ptr<ClockTimer> timer;
    Clock *clock = nullptr;
    double animationStarted = 0;
    double frameTime = 0;
    int renders = 0;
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
    s.scaled.clear();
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
    s.frames.clear();
    s.scaled.clear();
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

} // namespace

size_t qHash(const TidalGlowView::Palette &p, size_t seed)
{
    return qHashMulti(seed, p.first[0], p.first[1], p.first[2], p.second[0], p.second[1], p.second[2]);
}

size_t qHash(const std::pair<TidalGlowView::Palette, QSize> &key, size_t seed)
{
    return qHashMulti(seed, key.first, key.second.width(), key.second.height());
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
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    shared().renders += 1;
    const double phi = t * 2 * M_PI / 30;
    std::array<double, kFrameWidth> y1{}, y2{}, s2{};
    for (int c = 0; c < kFrameWidth; ++c) {
        const double x = double(c) / (kFrameWidth - 1);
        y1[c] = 0.6 + 0.16 * std::sin(phi) + 0.15 * std::sin(4.9 * x - 0.71 * phi + 0.7);
        y2[c] = 0.4 + 0.2 * std::sin(phi - 0.75) + 0.13 * std::sin(6.8 * x - 0.56 * phi - 1.1);
        s2[c] = 0.71 + 0.21 * std::sin(4.2 * x + 0.48 * phi + 0.5);
    }
    const double w1 = 0.47 + 0.05 * std::sin(phi + 0.5);
    const double w2 = 0.32 + 0.04 * std::sin(phi - 0.7);
    auto channel = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    for (int r = 0; r < kFrameHeight; ++r) {
        const double y = double(r) / (kFrameHeight - 1);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(r));
        for (int c = 0; c < kFrameWidth; ++c) {
            const double d1 = std::max(0.0, 1 - std::abs(y - y1[c]) / w1);
            const double d2 = std::max(0.0, 1 - std::abs(y - y2[c]) / w2);
            const double a = d1 * d1 * (3 - 2 * d1);
            const double b = d2 * d2 * (3 - 2 * d2) * s2[c];
            line[c] = qRgb(channel(8 + palette.first[0] * a + palette.second[0] * b),
                           channel(14 + palette.first[1] * a + palette.second[1] * b),
                           channel(29 + palette.first[2] * a + palette.second[2] * b));
        }
    }
    return image;
}

QImage TidalGlowView::currentFrame()
{
    if (m_isAnimating) {
        SharedAnimation &s = shared();
        auto it = s.frames.constFind(m_palette);
        if (it != s.frames.constEnd())
            return *it;
        QImage image = frame(m_palette, s.frameTime);
        s.frames.insert(m_palette, image);
        return image;
    }
    if (!m_stillFrame)
        m_stillFrame = frame(m_palette, 0);
    return *m_stillFrame;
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

QImage TidalGlowView::stretchedFrame()
{
    const QImage image = currentFrame();
    if (image.isNull() || size().isEmpty())
        return image;
    const auto stretch = [&] { return image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation); };
    if (!m_isAnimating) {
        if (m_stillStretched.size() != size())
            m_stillStretched = stretch();
        return m_stillStretched;
    }
    SharedAnimation &s = shared();
    const auto key = std::make_pair(m_palette, size());
    auto it = s.scaled.constFind(key);
    if (it != s.scaled.constEnd())
        return *it;
    const QImage result = stretch();
    s.scaled.insert(key, result);
    return result;
}

void TidalGlowView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QImage image = stretchedFrame();
    if (image.isNull()) {
        painter.fillRect(event->rect(), backgroundColor());
        return;
    }
    painter.drawImage(event->rect(), image, event->rect());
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
