#pragma once

#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboStyle.h"

#include <QImage>
#include <QWidget>

#include <optional>

// The background of a style drawn small without running the real cover
// backgrounds: a still frame of the tidal glow, a frosted or ribbed glass
// sketch over a fixed gradient, a solid colour, or for media the miniature
// does not play, a caption (a play symbol on tiles).
class NimboOnboardingArtwork : public QWidget
{
public:
    NimboOnboardingArtwork(NimboStyle style, const NimboAppearance &appearance, std::optional<QImage> tidalImage,
                           double bottomRestoreClearance, bool isThumbnail, QWidget *parent = nullptr);

    NimboStyle style() const { return m_style; }
    const NimboAppearance &nimboAppearance() const { return m_appearance; }
    bool hasTidalImage() const { return m_tidalImage.has_value(); }
    double bottomRestoreClearance() const { return m_bottomRestoreClearance; }
    bool isThumbnail() const { return m_isThumbnail; }

    // Stripe width of the ribbed sketch for a rib width.
    static double stripeWidth(int ribbedWidth);
    // Alpha of the frosted sketch's bars for a frost strength.
    static double barAlpha(double strength);
    // Where the media caption goes; empty when there is no room.
    QRectF captionRect() const;
    // The frames of the clock and text drawn above this view: the media
    // caption is left out where it would run into them.
    void setOverlayFrames(const QList<QRectF> &frames);
    // The caption's drawn frame; empty when it is not drawn.
    QRectF captionFrame() const;
    // Where a thumbnail's play symbol of `size` is drawn; empty when nowhere.
    QRectF playSymbolFrame(QSizeF size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const NimboStyle m_style;
    const NimboAppearance m_appearance;
    const std::optional<QImage> m_tidalImage;
    const double m_bottomRestoreClearance;
    const bool m_isThumbnail;
    bool isClearOfOverlays(const QRectF &frame) const;

    QList<QRectF> m_overlayFrames;
};
