#pragma once

#include "main/styles/NimboColor.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <optional>

class Clock;

// The tidal glow background: two soft bands of light drifting over a dark
// navy ground. Each frame is a 192 × 112 software image stretched over the
// view as it is painted; every glow view of the process shares one 24 fps
// timer and a per-tick frame cache keyed by palette, so covers with equal
// colours render once.
class TidalGlowView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 192;
    static constexpr int kFrameHeight = 112;
    static constexpr int kTickMilliseconds = 42; // 1/24 s

    struct Palette
    {
        std::array<double, 3> first{};
        std::array<double, 3> second{};
        bool operator==(const Palette &) const = default;
    };

    TidalGlowView(const NimboColor &first, const NimboColor &second, Clock &clock, QWidget *parent = nullptr);
    ~TidalGlowView() override;

    // The ground of the glow, also the cover window's background.
    static QColor backgroundColor() { return QColor(8, 14, 29); }
    // A colour as a palette triple on a 0…255 scale, its brightest component
    // held at 0.55 of full scale.
    static std::array<double, 3> lightComponents(const NimboColor &color);
    // The frame at `seconds` for a palette; null only when no image can be made.
    static QImage frame(const Palette &palette, double seconds);

    const Palette &palette() const { return m_palette; }
    QImage frame(double seconds) const { return frame(m_palette, seconds); }
    QImage currentFrame();
    // The current frame with its rows stretched to the view's width.
    QImage wideFrame();

    bool isAnimating() const { return m_isAnimating; }
    bool renderingEnabled() const { return m_renderingEnabled; }
    void setRenderingEnabled(bool enabled) { m_renderingEnabled = enabled; }
    // Joins or leaves the shared animation for the current state.
    void updateAnimation();

    // Shared animation facts, for owners and tests.
    static bool isTimerRunning();
    static int renderCount();
    static int activeViewCount();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Palette m_palette;
    Clock &m_clock;
    std::optional<QImage> m_stillFrame;
    QImage m_stillWide;
    bool m_isAnimating = false;
    bool m_renderingEnabled = true;
};

size_t qHash(const TidalGlowView::Palette &palette, size_t seed = 0);
