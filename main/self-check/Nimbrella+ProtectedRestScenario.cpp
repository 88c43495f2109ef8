// Scenario: a protected rest on one display ignores mouse-through, shows the
// cards, clock and text its options allow, refuses a preview and swaps its
// frosted background for ribbed glass when the style changes.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/covers/RibbedGlassView.h"
#include "main/self-check/NimboCoverInspection.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "platform/UserDefaults.h"

#include <QScopeGuard>

namespace {

// Sets the look field by field, so the checks do not depend on the appearance in use before the
// scenario. Opacity 0 and ribbed transparency 1.0 go with the see-through check below, which wants
// a background alpha of 0 where the cover is not opaque.
NimboAppearance protectedRestFixture()
{
    NimboAppearance look;
    look.strength = 0.75;
    look.opacity = 0.0;
    look.color = NimboColor::black();
    look.ribbedColor = NimboColor{0.08, 0.25, 0.29};
    look.ribbedWidth = 40;
    look.ribbedTransparency = 1.0;
    look.ribbedTextureStrength = 0.5;
    look.ribbedCondensation = false;
    look.ribbedCondensationAmount = 0.65;
    look.ribbedCondensationMotion = false;
    look.tidalColors = {NimboColor{37 / 255.0, 53 / 255.0, 80 / 255.0}, NimboColor{89 / 255.0, 101 / 255.0, 112 / 255.0}};
    look.mediaAsset.reset();
    look.mediaSizing = NimboMediaSizing::fill;
    look.mediaAudioEnabled = true;
    look.mediaAutoPlay = false;
    look.mediaVolume = 0.65;
    look.mediaLoopOverride.reset();
    return look;
}

// Four bools in a row are easy to swap: the order is player, agenda, text, clock. The player flag
// sets both the controls and the track info. For example, (false, false, true, true, summary)
// allows text and clock only, with reminders as a summary.
NimboProtectedRestOptions protectedOptions(bool player, bool agenda, bool text, bool clock, NimboReminderVisibility reminders)
{
    NimboProtectedRestOptions options;
    options.showsPlayerControls = player;
    options.showsTrackInfo = player;
    options.showsAgenda = agenda;
    options.showsCustomText = text;
    options.showsClock = clock;
    options.reminders = reminders;
    return options;
}

} // namespace

// Puts up one cover and keeps it for the whole scenario while the options change underneath it;
// the permission getters are read again after each change without a new rest. The numbered steps
// before the cover goes up are the setup, and the numbering starts again with the checks. Without
// a display it fails before any state is touched.
bool Nimbrella::testProtectedRest(const std::optional<NimboDisplay> &display)
{
    if (!display)
        return false;
    using Visibility = NimboReminderVisibility;
    // 1, 2.
    clearNimbos(std::nullopt);
    const NimboAppearance savedAppearance = nimboAppearance;
    const NimboStyle savedStyle = nimboStyle;
    const bool savedMouseThrough = defaults.boolValue(QStringLiteral("allowsMouseThrough"));
    // Holds the two keys the steps overwrite; verifyRestore is not among them and is simply
    // removed at the end.
    const NimboSavedSettings saved(defaults, {QStringLiteral("nimboPlayerEnabled"),
                                              QString::fromLatin1(NimboProtectedRestOptions::kDefaultsKey)});
    // Runs on every return below, including those for a requested stop. The covers go first, so
    // the saved mouse-through, appearance and style are set back with this rest already over.
    const auto restore = qScopeGuard([&] {
        clearNimbos(std::nullopt);
        defaults.remove(QStringLiteral("verifyRestore"));
        saved.restore();
        setMouseThrough(savedMouseThrough);
        setNimboAppearance(savedAppearance);
        setNimboStyle(savedStyle);
    });
    if (NimboPreviewStop::requested(*this))
        return false;
    // The options live in the suite, where a running rest reads them.
    auto setOptions = [this](const NimboProtectedRestOptions &options) { options.save(defaults); };
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3-6.
    defaults.setValue(QStringLiteral("verifyRestore"), true);
    defaults.setValue(QStringLiteral("nimboPlayerEnabled"), true);
    setOptions(protectedOptions(false, false, true, true, Visibility::summary));
    // Switched on deliberately: the cover must still take mouse events, which proves that the
    // protected rest overrides the setting.
    setMouseThrough(true);
    setNimboAppearance(protectedRestFixture());
    setNimboStyle(NimboStyle::frosted);
    // Comes after all the settings, so that the cover starts with the options, look and style in
    // place.
    toggleDisplay(display->identifier);
    // Null when the display got no cover, and turns null by itself if the window is destroyed
    // later; the checks test it before use.
    const QPointer<CoverWindow> cw = covers.value(display->displayID);
    // Frosted glass lets the desktop through where the window manager blurs
    // behind windows; elsewhere the cover is its opaque stand-in.
    auto seeThrough = [&cw] {
        // Frosted without blur behind must be opaque; any other case must be non-opaque with a
        // background alpha of 0. After the later change to ribbed the second rule applies, whether
        // or not blur is offered.
        const bool opaqueFrost = cw->appliedStyle == NimboStyle::frosted && !cw->isBlurBehindOffered();
        return opaqueFrost ? cw->nimboIsOpaque : !cw->nimboIsOpaque && cw->nimboBackground.alpha() == 0;
    };
    // Tests the pointer first, because seeThrough dereferences it.
    auto stillCovers = [&] { return cw && seeThrough() && !cw->ignoresMouseEvents(); };

    if (NimboPreviewStop::requested(*this))
        return false;
    // 1.
    if (!cw || !seeThrough())
        return false;
    // 2, 3.
    if (canPresentNimboPlayer() || canPresentAgenda() || reminderPresentation(true, std::nullopt, true) != Visibility::summary)
        return false;
    // 4.
    if (cw->ignoresMouseEvents() || !cw->playsMediaAudio || !cw->contentView()
        || !NimboCoverInspection::showsFrost(cw))
        return false;
    // 5.
    setOptions(protectedOptions(true, false, true, true, Visibility::summary));
    if (!canPresentNimboPlayer())
        return false;
    // 6.
    screenIsLocked = true;
    // Only recorded here and judged in step 12, where it must be false. The lock flag is thus
    // reset before any return can leave it set.
    const bool lockedPlayer = canPresentNimboPlayer();
    screenIsLocked = false;
    if (NimboPreviewStop::requested(*this))
        return false;
    // 7.
    preview(false, std::nullopt);
    // A refused preview leaves the mode alone and the very same window registered for the display;
    // a replacement cover would fail too.
    if (mode == NimboMode::preview || covers.value(display->displayID) != cw)
        return false;
    // 8.
    setOptions(protectedOptions(false, false, false, false, Visibility::summary));
    if (canPresentNimboPlayer())
        return false;
    // 9.
    std::optional<NimboDisplayStyle> defaultStyle;
    // Stays empty when no style carries the default id; the two calls below then get no style.
    for (const NimboDisplayStyle &style : displayStyles().styles())
        if (style.id == displayStyles().defaultStyleID()) {
            defaultStyle = style;
            break;
        }
    // The options now switch clock and text off, so neither may show, whatever the default style
    // itself enables.
    if (presentedClock(defaultStyle, std::nullopt).enabled || presentedText(defaultStyle, std::nullopt).enabled)
        return false;
    // 10.
    const Visibility stored = reminderVisibility(defaults);
    // With false as the first argument the expected value comes from the stored setting, not from
    // the rest's options: automatic turns into full, any other value is returned as stored.
    if (reminderPresentation(false, std::nullopt, true) != (stored == Visibility::automatic ? Visibility::full : stored))
        return false;
    // 11.
    setOptions(protectedOptions(true, true, false, false, Visibility::full));
    if (!canPresentAgenda() || !canPresentNimboPlayer() || reminderPresentation(true, std::nullopt, true) != Visibility::full
        || !stillCovers())
        return false;
    // 12.
    setOptions(protectedOptions(true, true, false, false, Visibility::afterRest));
    // Changed while the cover is up; the same window has to swap its background view, as the final
    // check on its subviews shows.
    setNimboStyle(NimboStyle::ribbed);
    if (lockedPlayer || !canPresentNimboPlayer() || reminderPresentation(true, std::nullopt, true) != Visibility::afterRest
        || !stillCovers())
        return false;
    // 13, 14.
    return cw->contentView() && !NimboCoverInspection::subviewsOf<RibbedGlassView>(cw).isEmpty()
        && NimboCoverInspection::subviewsOf<CoverFrostView>(cw).isEmpty();
}
