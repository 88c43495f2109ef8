// Scenario: the random rest appearance picks from its pool, skips the last
// pick, never decides what a preview shows, keeps its pick for the whole
// rest and picks again for the next one, without touching the global style.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboRandomAppearance.h"
#include "platform/UserDefaults.h"

// Gives each possible source of a background its own style, so that a wrong one shows at once: the
// global style is frosted, the default display style tidal glow, and the random pool solid, later
// ribbed. The pure choice rules are checked first, then two previews, then two rests. The checks
// run in an inner lambda, so the cleanup after it happens whichever of them fails.
bool Nimbrella::testRandomRestAppearance()
{
    clearNimbos(std::nullopt);
    const NimboStyle savedStyle = nimboStyle;
    const bool hasMedia = nimboAppearance.mediaAsset.has_value();
    const std::optional<QUuid> savedDefault = displayStyles().defaultStyleID();
    NimboDisplayStyle fixture(QStringLiteral("Preview fixture"));
    // A fresh id, so that the removal at the end takes out this fixture and no other style.
    fixture.id = QUuid::createUuid();
    fixture.background = NimboStyle::tidalGlow;
    fixture.usesLegacyRandomBackground = false;
    fixture.appearance = NimboAppearance();
    fixture.appearance.ribbedColor = NimboColor{0.08, 0.25, 0.29};
    fixture.appearance.tidalColors = {NimboColor{37 / 255.0, 53 / 255.0, 80 / 255.0}, NimboColor{89 / 255.0, 101 / 255.0, 112 / 255.0}};
    fixture.clock.enabled = false;
    fixture.clock.style = NimboClockStyle::digital;

    auto selection = [](QSet<NimboStyle> styles) {
        NimboRandomAppearance random;
        random.enabled = true;
        random.usesAllStyles = false;
        random.selectedStyles = std::move(styles);
        return random;
    };
    auto shownBackground = [this] {
        // Previews and rests keep their override in separate fields; without one the global style
        // is what shows.
        const std::optional<NimboStyle> shown = mode == NimboMode::preview ? coverLook.previewAppearance : coverLook.sessionAppearance;
        return shown.value_or(nimboStyle);
    };
    auto everyCoverShows = [this](NimboStyle style) {
        // The test for empty is needed because all_of is true for an empty range.
        return !covers.isEmpty()
            && std::all_of(covers.cbegin(), covers.cend(), [style](const CoverWindow *cover) { return cover->appliedStyle == style; });
    };

    auto run = [&]() -> bool {
        // 1-3.
        if (NimboRandomAppearance::availableStyles(false).contains(NimboStyle::media))
            return false;
        // A pool of media alone has nothing to offer without a media file, so the choice falls
        // back to the style passed in, frosted.
        if (selection({NimboStyle::media}).choose(NimboStyle::frosted, false, std::nullopt) != NimboStyle::frosted)
            return false;
        // With solid as the last pick, the pool of solid and ribbed leaves only ribbed, which
        // makes the outcome certain despite the random choice.
        if (selection({NimboStyle::solid, NimboStyle::ribbed}).choose(NimboStyle::frosted, hasMedia, NimboStyle::solid)
            != NimboStyle::ribbed)
            return false;
        // 4.
        setNimboStyle(NimboStyle::frosted);
        // A pool of one makes the random pick predictable; the later steps rely on that.
        selection({NimboStyle::solid}).save(defaults);
        refreshNimboOptions();
        displayStyles().save(fixture);
        displayStyles().setDefault(fixture.id);
        // 5.
        preview(false, NimboAppearanceDraft{NimboStyle::frosted, nimboAppearance});
        // The draft names frosted outright and must win over both the tidal glow default and the
        // solid pool.
        if (!everyCoverShows(NimboStyle::frosted))
            return false;
        // 6.
        finishPreview();
        preview(false, std::nullopt);
        // Without a draft the default style decides. Solid here would mean that the random pool
        // had reached the preview.
        if (!everyCoverShows(NimboStyle::tidalGlow))
            return false;
        // 7.
        finishPreview();
        // Takes the fixture out of the default's place before the rest starts.
        displayStyles().setDefault(savedDefault);
        toggleCover();
        if (covers.isEmpty() || (operationMode != OperationMode::blackScreen && shownBackground() != NimboStyle::solid))
            return false;
        // 8.
        selection({NimboStyle::ribbed}).save(defaults);
        // The pool changes to ribbed in mid-rest and the windows are updated, yet the running rest
        // must keep solid.
        refreshNimboOptions();
        updateWindows(false, false);
        if (operationMode != OperationMode::blackScreen && shownBackground() != NimboStyle::solid)
            return false;
        // 9.
        clearNimbos(std::nullopt);
        // A new rest picks again, now from the ribbed pool.
        toggleCover();
        if (covers.isEmpty() || operationMode == OperationMode::blackScreen || shownBackground() != NimboStyle::ribbed)
            return false;
        return nimboStyle == NimboStyle::frosted;
    };
    const bool passed = run();
    clearNimbos(std::nullopt);
    displayStyles().setDefault(savedDefault);
    displayStyles().remove(fixture.id);
    // Forgets the last pick, so that it does not influence which style a later rest skips.
    coverLook.previousRandomAppearance.reset();
    defaults.remove(QString::fromLatin1(NimboRandomAppearance::kDefaultsKey));
    setNimboStyle(savedStyle);
    return passed;
}
