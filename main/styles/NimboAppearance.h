#pragma once

#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaSizing.h"
#include "main/styles/NimboColor.h"
#include "main/styles/StyleEnumerations.h"

#include <QVariantMap>

#include <optional>

class UserDefaults;

// The background parameters of a cover for every background kind, so that
// switching the kind keeps each setting. Stored as flat keys, both inside a
// style's "appearance" and directly in the settings for the global look.
struct NimboAppearance
{
    // The key of the media asset in a stored appearance dictionary.
    static inline const QString kMediaAssetKey = QStringLiteral("nimboMediaAsset");

    double strength = 0.75;
    double opacity = 0.75;
    NimboColor color = NimboColor::black();
    NimboColor ribbedColor{0.08, 0.25, 0.29};
    int ribbedWidth = 40;
    double ribbedTransparency = 0.75;
    double ribbedTextureStrength = 0.5;
    bool ribbedCondensation = false;
    double ribbedCondensationAmount = 0.65;
    bool ribbedCondensationMotion = false;
    TidalColors tidalColors = colors(TidalPreset::moonlight);
    std::optional<NimboMediaAsset> mediaAsset;
    NimboMediaSizing mediaSizing = NimboMediaSizing::fill;
    bool mediaAudioEnabled = false;
    bool mediaAutoPlay = false;
    double mediaVolume = 0.65;
    std::optional<bool> mediaLoopOverride;

    static constexpr int kMinRibbedWidth = 10;
    static constexpr int kMaxRibbedWidth = 50;

    bool operator==(const NimboAppearance &) const = default;

    // Never fails: each field comes from its key, or its default.
    static NimboAppearance fromSaved(const QVariantMap &saved);
    // Read from everything the store holds, registered defaults included.
    static NimboAppearance fromDefaults(const UserDefaults &defaults);

    QVariantMap saved() const;
    // Writes each key; removes the asset and loop keys when they are unset.
    void save(UserDefaults &defaults) const;

    // Whether the backdrop video plays in a loop.
    bool mediaLoops() const;
};
