/*
 * Converts a cover's background settings to and from a flat key map, and decides whether its video
 * loops. Reading starts from a default-constructed value and replaces the fields whose keys hold
 * something usable, so partial or damaged data still gives a complete appearance. fromDefaults and
 * save reuse the same map conversion for the settings store. Optional fields are left out of the
 * map when unset, which is why save also has to remove keys.
 */
#include "main/styles/NimboAppearance.h"

#include "main/media/NimboYouTubeVideo.h"

#include "main/styles/StyleValues.h"
#include "platform/UserDefaults.h"

namespace {

// These strings are the stored format shared by fromSaved and saved; changing one makes existing
// settings under the old key read as the default.
const QString kFrostStrengthFraction = QStringLiteral("frostStrengthFraction");
// Read as an older form of the strength but not written by saved().
const QString kFrostStrength = QStringLiteral("frostStrength");
const QString kFrostOpacity = QStringLiteral("frostOpacity");
const QString kSolidColor = QStringLiteral("solidNimboColor");
const QString kRibbedColor = QStringLiteral("ribbedNimboColor");
const QString kRibbedWidth = QStringLiteral("ribbedNimboWidth");
const QString kRibbedTransparency = QStringLiteral("ribbedNimboTransparency");
const QString kRibbedTextureStrength = QStringLiteral("ribbedNimboTextureStrength");
const QString kRibbedCondensation = QStringLiteral("ribbedNimboCondensation");
const QString kRibbedCondensationAmount = QStringLiteral("ribbedNimboCondensationAmount");
const QString kRibbedCondensationMotion = QStringLiteral("ribbedNimboCondensationMotion");
const QString kTidalFirst = QStringLiteral("tidalFirstColor");
const QString kTidalSecond = QStringLiteral("tidalSecondColor");
const QString kMediaSizing = QStringLiteral("nimboMediaSizing");
const QString kMediaAudio = QStringLiteral("nimboMediaAudioEnabled");
const QString kMediaAutoPlay = QStringLiteral("nimboMediaAutoPlay");
const QString kMediaVolume = QStringLiteral("nimboMediaVolume");
const QString kMediaLoops = QStringLiteral("nimboMediaLoops");

// The fallback covers both a missing key and a value that is not a number. Callers pass the
// field's current value, so the defaults stay in the struct alone.
double fractionOf(const QVariantMap &saved, const QString &key, double fallback)
{
    const auto n = StyleValues::number(saved.value(key));
    return n ? StyleValues::fraction(*n) : fallback;
}

using StyleValues::boolOf;

} // namespace

NimboAppearance NimboAppearance::fromSaved(const QVariantMap &saved)
{
    NimboAppearance a;
    // The fraction wins when both keys are present, so an old strength left in the store cannot
    // override a newer one.
    if (const auto n = StyleValues::number(saved.value(kFrostStrengthFraction))) {
        a.strength = StyleValues::fraction(*n);
    } else if (const auto legacy = StyleValues::wholeNumber(saved.value(kFrostStrength))) {
        // The old setting had the levels 0 to 2, spread over 0 to 1: 0 gives 0 and 2 gives 1. Any
        // other number keeps the default of 0.75.
        if (*legacy >= 0 && *legacy <= 2)
            a.strength = *legacy / 2;
    }
    a.opacity = fractionOf(saved, kFrostOpacity, a.opacity);
    a.color = NimboColor::fromPropertyList(saved.value(kSolidColor)).value_or(a.color);
    a.ribbedColor = NimboColor::fromPropertyList(saved.value(kRibbedColor)).value_or(a.ribbedColor);
    // Limited to 10 to 50 as a double before the cast to int, so a stored 80 becomes 50 and a huge
    // number cannot overflow.
    if (const auto width = StyleValues::wholeNumber(saved.value(kRibbedWidth)))
        a.ribbedWidth = int(std::clamp<double>(*width, kMinRibbedWidth, kMaxRibbedWidth));
    a.ribbedTransparency = fractionOf(saved, kRibbedTransparency, a.ribbedTransparency);
    a.ribbedTextureStrength = fractionOf(saved, kRibbedTextureStrength, a.ribbedTextureStrength);
    a.ribbedCondensation = boolOf(saved, kRibbedCondensation, false);
    a.ribbedCondensationAmount = fractionOf(saved, kRibbedCondensationAmount, a.ribbedCondensationAmount);
    a.ribbedCondensationMotion = boolOf(saved, kRibbedCondensationMotion, false);
    const auto first = NimboColor::fromPropertyList(saved.value(kTidalFirst));
    const auto second = NimboColor::fromPropertyList(saved.value(kTidalSecond));
    // The two colours are taken as a pair: if either is missing or unreadable, both stay at the
    // default preset, so a stored colour is not mixed with a default one.
    if (first && second)
        a.tidalColors = {*first, *second};
    const QVariant asset = saved.value(NimboAppearance::kMediaAssetKey);
    // Only a byte array is handed to the loader; a value of another type leaves the asset unset.
    if (asset.typeId() == QMetaType::QByteArray)
        a.mediaAsset = NimboMediaAsset::load(asset.toByteArray());
    if (const auto sizing = StyleValues::string(saved.value(kMediaSizing)))
        a.mediaSizing = NimboMediaSizingName::fromRawValue(*sizing).value_or(NimboMediaSizing::fill);
    a.mediaAudioEnabled = boolOf(saved, kMediaAudio, false);
    a.mediaAutoPlay = boolOf(saved, kMediaAutoPlay, false);
    a.mediaVolume = fractionOf(saved, kMediaVolume, a.mediaVolume);
    // Kept optional, because unset differs from false: mediaLoops() then decides from the kind and
    // source of the video.
    a.mediaLoopOverride = StyleValues::boolean(saved.value(kMediaLoops));
    return a;
}

NimboAppearance NimboAppearance::fromDefaults(const UserDefaults &defaults)
{
    // The keys sit at the top level of the store, so the whole dictionary is passed on and
    // unrelated keys are simply not looked up.
    return fromSaved(defaults.dictionaryRepresentation());
}

QVariantMap NimboAppearance::saved() const
{
    QVariantMap s;
    s.insert(kFrostStrengthFraction, strength);
    s.insert(kFrostOpacity, opacity);
    s.insert(kSolidColor, color.propertyList());
    s.insert(kRibbedColor, ribbedColor.propertyList());
    s.insert(kRibbedWidth, qint64(ribbedWidth));
    s.insert(kRibbedTransparency, ribbedTransparency);
    s.insert(kRibbedTextureStrength, ribbedTextureStrength);
    s.insert(kRibbedCondensation, ribbedCondensation);
    s.insert(kRibbedCondensationAmount, ribbedCondensationAmount);
    s.insert(kRibbedCondensationMotion, ribbedCondensationMotion);
    s.insert(kTidalFirst, tidalColors.first.propertyList());
    s.insert(kTidalSecond, tidalColors.second.propertyList());
    if (mediaAsset) {
        // An asset that encodes to nothing gets no key, rather than an empty byte array.
        const QByteArray data = mediaAsset->encoded();
        if (!data.isEmpty())
            s.insert(NimboAppearance::kMediaAssetKey, data);
    }
    s.insert(kMediaSizing, NimboMediaSizingName::rawValue(mediaSizing));
    s.insert(kMediaAudio, mediaAudioEnabled);
    s.insert(kMediaAutoPlay, mediaAutoPlay);
    s.insert(kMediaVolume, mediaVolume);
    if (mediaLoopOverride)
        s.insert(kMediaLoops, *mediaLoopOverride);
    return s;
}

void NimboAppearance::save(UserDefaults &defaults) const
{
    const QVariantMap s = saved();
    // This adds or overwrites keys but cannot clear one that is absent from the map; the two
    // removals below do that for the optional fields.
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        defaults.setValue(it.key(), it.value());
    // Without this, an asset the user had cleared would come back at the next fromDefaults.
    if (!mediaAsset)
        defaults.remove(NimboAppearance::kMediaAssetKey);
    // A leftover value would likewise be read back as an explicit choice and hide the automatic
    // one.
    if (!mediaLoopOverride)
        defaults.remove(kMediaLoops);
}

// The checks run from strictest to weakest: not a video, live, explicit override, then source. A
// local video without an override loops, and an override of false stops it.
bool NimboAppearance::mediaLoops() const
{
    if (!mediaAsset || mediaAsset->kind != NimboMediaAsset::Kind::video)
        return false;
    // Comes before the override, so an override of true cannot make a live video loop. A video not
    // yet identified counts as not live.
    if (mediaAsset->identifiedLive.value_or(false))
        return false;
    if (mediaLoopOverride)
        return *mediaLoopOverride;
    if (!mediaAsset->remoteAddress)
        return true;
    // A remote video loops by default unless its address is recognised as a YouTube link.
    return !NimboYouTubeVideo::link(mediaAsset->remoteAddress->toString(QUrl::FullyEncoded));
}
