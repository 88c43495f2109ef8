/*
 * Drives the live controller through previews, covers, looks, overlays, display scopes and
 * shortcuts, and stores what it observes as pass or fail fields for allPassed() to join. A step
 * changes the controller or its defaults, then reads back the covers, the panel or the saved
 * settings. The steps build on each other: the title check needs an open preview, which the next
 * step closes; blackCover() puts up the covers that the background, text and clock steps work on;
 * textAndClock() leaves the saved clock for clockDateEditing(). Most steps remove the keys they
 * set, so the following ones start from the defaults.
 */
#include "main/self-check/NimboPreviewChecks.h"

#include "main/Nimbrella.h"
#include "main/cards/NimboBatteryIndicator.h"
#include "main/covers/CoverWindow.h"
#include "main/covers/RibbedGlassView.h"
#include "main/covers/TidalGlowView.h"
#include "main/rest/NimboBattery.h"
#include "main/styles/NimboEnum.h"
#include "main/styles/views/NimboClockView.h"
#include "main/styles/views/NimboTextView.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestorePanel.h"
#include "main/self-check/NimboCoverInspection.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboPreviewWatchdog.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/shell/menu/RightClickNimboScope.h"
#include "platform/DisplaySystem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>

#include <cstdio>

namespace {

const QString kSelectedDisplaysKey = QStringLiteral("selectedDisplayIdentifiers");
const QString kRightClickScope = QStringLiteral("rightClickNimboScope");
const QString kRightClickDisplays = QStringLiteral("rightClickDisplayIdentifiers");

// Builds a list of variants: a variant made from the QStringList itself would carry another type
// id than the empty QVariantList the steps store for "no display".
QVariantList previewIdentifierList(const QStringList &identifiers)
{
    QVariantList list;
    for (const QString &id : identifiers)
        list << id;
    return list;
}

} // namespace

// A result counts only if it is listed here. The two registration counts, registeredDigits and
// registered, are left out, and previewTitleOK enters through manualPreviewClose. Two entries come
// from the baseline, taken before the checks changed anything they describe.
bool NimboPreviewResults::allPassed(const NimboPreviewBaseline &baseline) const
{
    const bool fields[] = {batteryIndicator, tidalGlow, tidalPalette, recoveryButton, customText, clock,
                           clockDateEditing, rightClickScope, allDisplayShortcut, reminderDefault, meetingMode,
                           presentationProtection, restReconnect, brightnessAutomation, restScenes, modeShortcuts,
                           randomRest, scheduledRest, restAutomation, workDisplay, reminderQueue, protectedRest,
                           onboardingLaunchPolicy, shortRest, displayStyleMenu, styleContentSamples,
                           stylePositionPreview, playerStyleSession, youTubeCover, baseline.frosted, black,
                           manualPreviewClose, manualRestore, remainedCovered, focusUnchanged, layoutUnchanged,
                           selectedDisplayOnly, emptySelection, numberedDefaults, independent, clearPersists,
                           resetWorks, baseline.mouseThroughWasOff, blockingModeWorks, customVisuals};
    return std::all_of(std::begin(fields), std::end(fields), [](bool field) { return field; });
}

NimboPreviewChecks::NimboPreviewChecks(Nimbrella &controller, const NimboPreviewBaseline &baseline,
                                       NimboPreviewResults &results)
    : c(controller)
    , m_baseline(baseline)
    , r(results)
{
}

QList<NimboDisplay> NimboPreviewChecks::connected() const { return NimboDisplay::connected(c.platform().displays()); }

std::optional<NimboDisplay> NimboPreviewChecks::firstDisplay() const
{
    const QList<NimboDisplay> displays = connected();
    return displays.isEmpty() ? std::nullopt : std::optional(displays.first());
}

// With one display connected this is the same as firstDisplay(), so a step using both still runs
// but cannot tell the two apart.
std::optional<NimboDisplay> NimboPreviewChecks::lastDisplay() const
{
    const QList<NimboDisplay> displays = connected();
    return displays.isEmpty() ? std::nullopt : std::optional(displays.last());
}

QList<QRectF> NimboPreviewChecks::displayFrames(const QList<NimboDisplay> &displays) const
{
    QList<QRectF> frames;
    for (const NimboDisplay &display : displays)
        frames << QRectF(display.frame());
    return frames;
}

// ---- Cover look, restore button, text and clock -------------------------------------

void NimboPreviewChecks::previewTitleAndBattery()
{
    // 1.
    RestoreButton *button = c.restoreButton();
    // Needs the preview to be open on the screens of the baseline already; nothing here opens it.
    r.previewTitleOK = c.mode == Nimbrella::NimboMode::preview && c.matchesScreens(m_baseline.framesBefore) && button
        && button->text() == L("关闭预览");
    // 2.1 The card of 68 % on battery, measured only.
    const NimboBatteryIndicator measured(NimboBatterySnapshot{68, NimboBatterySnapshot::battery}, true, true);
    // The label's width is rounded up and held to at least 36 before 26 is added: a hint of 30.4
    // gives 36 + 26 = 62, one of 41.2 gives 42 + 26 = 68. Without a percentage the card is as wide
    // as its symbol.
    const double width = measured.showsPercentage()
        ? std::max(std::ceil(double(measured.percentLabel()->sizeHint().width())), 36.0) + 26
        : double(NimboBatteryIndicator::kSymbolWidth);
    const QSizeF card(width, NimboBatteryIndicator::kHeight);
    // 2.2 In the top-right corner of the usable area of every screen.
    bool fits = !connected().isEmpty();
    // A plain 1920 × 1080 screen gives an area from x = 24 to 1896; a card 62 wide then starts at
    // 1834 and ends 24 from the right edge. The top is 14 below the screen's own edge, not the
    // usable area's, so the card must fit beside whatever that area leaves out at the top.
    for (const NimboDisplay &display : connected()) {
        const QRectF screen(display.frame());
        // An empty usable area stands for a display that reports none; the whole frame is taken
        // instead.
        const QRectF visible(display.info.visibleFrame.isEmpty() ? display.frame() : display.info.visibleFrame);
        const double top = screen.top() + 14;
        // The sizes stop at 0 on a very small screen. An empty area contains no card, so such a
        // screen fails the check and does not pass by a negative size.
        const QRectF area(QPointF(visible.left() + 24, top),
                          QSizeF(std::max(0.0, visible.right() - 24 - (visible.left() + 24)), std::max(0.0, visible.bottom() - 24 - top)));
        const QRectF placed(QPointF(area.left() + std::max(area.width() - card.width(), 0.0), area.top()), card);
        fits = fits && area.contains(placed) && screen.contains(placed) && placed.top() - screen.top() >= 14
            && std::abs(visible.right() - placed.right() - 24) <= 0.5;
    }
    // 2.3
    const bool shown = c.presentedBattery().has_value();
    // Compared in both directions: a card shown without a battery to present fails just as a
    // missing one does. An indicator that exists but is hidden counts as not showing.
    const bool matches = std::all_of(c.covers.cbegin(), c.covers.cend(), [shown](const CoverWindow *cover) {
        const auto indicators = NimboCoverInspection::subviewsOf<NimboBatteryIndicator>(cover);
        const bool showing = std::any_of(indicators.cbegin(), indicators.cend(), [](QWidget *v) { return !v->isHidden(); });
        return showing == shown;
    });
    r.batteryIndicator = fits && matches;
}

void NimboPreviewChecks::restoreButtonAndPreviewClose()
{
    // 3.
    RestoreButton *button = c.restoreButton();
    RestorePanel *panel = c.restorePanel();
    const std::optional<NimboDisplay> display = firstDisplay();
    if (display && panel && button) {
        // The times below are offsets from this one and are passed in, so the hiding delay is run
        // through without waiting for it.
        const double now = c.platform().clock().uptime();
        const QRect visible = display->info.visibleFrame.isEmpty() ? display->frame() : display->info.visibleFrame;
        const QRect screen = display->frame();
        // Read anew at each use, because every placement moves the panel.
        auto frame = [panel] { return QRectF(panel->screenFrame()); };
        // 3.1 Bottom placement.
        c.positionRestoreButton(*display);
        // The same rise as RestoreButtonPositions::frame() gives the centre: 93.6 for a usable
        // height of 1040, held to 60 at 600 and to 102 at 1300. The comparison allows 1 for the
        // panel's whole-pixel position.
        const double rise = std::min(std::max(0.09 * visible.height(), 60.0), 102.0);
        const bool bottom = std::abs(frame().center().x() - QRectF(visible).center().x()) <= 1
            && std::abs((visible.y() + visible.height()) - frame().center().y() - rise) <= 1;
        // 3.2 Top right.
        c.defaults.setValue(QStringLiteral("restoreButtonPosition"), QStringLiteral("topRight"));
        c.positionRestoreButton(*display);
        // The edges are summed from x and width because QRect::right() is one less than the true
        // edge. The panel's frame is a QRectF, whose right() is the edge itself.
        const double right = (screen.x() + screen.width()) - frame().right();
        const double topMargin = frame().top() - screen.y();
        // A corner keeps one distance from both screen edges, at least 36, hence the lower limit
        // on one margin and the comparison with the other.
        const bool topRight = QRectF(visible).contains(frame()) && right >= 36 && std::abs(topMargin - right) <= 1;
        // 3.3 A preview's button hides 1.8 s after the last activity.
        auto accepts = [panel] { return panel->isVisible() && !panel->testAttribute(Qt::WA_TransparentForMouseEvents); };
        const QPoint centre = screen.center();
        // The pointer is recorded where the updates below report it, so they see no movement and
        // the time since the last activity decides alone.
        c.restoreButtonPointer = centre;
        c.restoreButtonLastActivity = now;
        // 1.7 and 1.9 seconds lie on either side of the limit, so a delay that is clearly shorter
        // or longer fails one of the two checks.
        c.updateRestoreButton(now + 1.7, centre);
        bool hiding = c.restoreButtonVisible && accepts();
        c.updateRestoreButton(now + 1.9, centre);
        hiding = hiding && !c.restoreButtonVisible && !accepts();
        // 3.4 Without auto-hide it stays; with it again, a movement brings it back.
        c.defaults.setValue(QStringLiteral("restoreButtonAutoHide"), false);
        // The first update lets the hidden button come back once auto-hide is off; the second,
        // four seconds later and well past the delay, shows that it stays.
        c.updateRestoreButton(now + 2, centre);
        c.updateRestoreButton(now + 6, centre);
        bool autoHide = c.restoreButtonVisible && accepts();
        // Removing the key brings back the default, which autoHides() reads as true.
        c.defaults.remove(QStringLiteral("restoreButtonAutoHide"));
        c.updateRestoreButton(now + 8, centre);
        autoHide = autoHide && !c.restoreButtonVisible && !accepts();
        // accepts() is asked straight after the movement, with no wait for a fade to end: the
        // button has to take a click from the start.
        c.updateRestoreButton(now + 8.1, centre + QPoint(10, 0));
        autoHide = autoHide && c.restoreButtonVisible && accepts();
        // 3.5 Its look.
        const bool look = !button->hasImage() && button->text() == L("关闭预览") && button->toolTip() == L("关闭预览")
            && std::abs(button->fillColor().alphaF() - 0.3) <= 0.01;
        r.recoveryButton = bottom && topRight && hiding && autoHide && look;
        // Later steps expect the button at its default place.
        c.defaults.remove(QStringLiteral("restoreButtonPosition"));
    }
    // 4. The click takes the button as the title check found it.
    if (button)
        button->click();
    // previewTitleOK is joined in here: a close counts as passed only if the button carried the
    // right title on a complete preview beforehand.
    r.manualPreviewClose = r.previewTitleOK && c.mode == Nimbrella::NimboMode::clear && c.covers.isEmpty()
        && c.restorePanel() && !c.restorePanel()->isOnScreen();
}

// Expects nothing covered on entry, since toggleCover() would otherwise take the covers away. The
// preview asked for afterwards must change nothing: the covers stay opaque black and the mode
// stays covered. The covers are left up for the steps that follow.
void NimboPreviewChecks::blackCover()
{
    c.nimboStyle = NimboStyle::solid;
    c.toggleCover();
    c.preview(false, std::nullopt);
    // Kept in the results because manualRestoreAndBlocking() compares its number of covers with
    // these frames.
    r.framesDuringBlack = displayFrames(connected());
    r.black = c.matchesScreens(r.framesDuringBlack)
        && std::all_of(c.covers.cbegin(), c.covers.cend(), [](const CoverWindow *cover) {
               return cover->nimboIsOpaque && cover->nimboBackground == QColor(Qt::black);
           });
    r.remainedCovered = c.mode == Nimbrella::NimboMode::covered;
}

namespace {

// The topmost view of the surface that is not the battery card.
QWidget *topmostSurfaceView(const CoverWindow *cover)
{
    QList<QWidget *> views = NimboCoverInspection::subviews(cover);
    // The list runs from back to front, so the top is at its end. The battery card lies among the
    // same views and would otherwise be taken for the colour layer the callers ask about. It is
    // known by the cover's pointer or by its type.
    while (!views.isEmpty() && (views.last() == cover->batteryOverlay || qobject_cast<NimboBatteryIndicator *>(views.last())))
        views.removeLast();
    return views.isEmpty() ? nullptr : views.last();
}

// Null or a view of another type gives 0, which isHalf() rejects, so a missing colour layer fails
// the check without a test of its own.
double surfaceColorAlpha(const QWidget *view)
{
    const auto *color = qobject_cast<const CoverColorView *>(view);
    return color ? color->color().alphaF() : 0;
}

// The default tolerance suits expected values written to three decimals; the limit itself still
// passes.
bool nearValue(double value, double expected, double tolerance = 0.005) { return std::abs(value - expected) <= tolerance; }

// The opacity set, as exactly as a colour's 16-bit channel holds it.
bool isHalf(double alpha) { return QColor::fromRgbF(0, 0, 0, 0.5f).alphaF() == float(alpha); }

} // namespace

void NimboPreviewChecks::backgrounds()
{
    // Requires at least one cover, because all_of over an empty list is true and a cover that
    // failed to appear would then pass.
    auto everyCover = [this](const std::function<bool(const CoverWindow *)> &holds) {
        return !c.covers.isEmpty() && std::all_of(c.covers.cbegin(), c.covers.cend(), holds);
    };
    NimboAppearance a;
    // This one appearance is changed bit by bit and sent whole each time, so values set early,
    // such as the opacity of 0.5, are still expected in the frosted checks further down.
    a.color = NimboColor{0.2, 0.35, 0.55};
    a.strength = 0.75;
    a.opacity = 0.5;
    // 6.1 Solid: the predicate of a freshly applied solid colour.
    c.setNimboAppearance(a);
    // Compared at full alpha although the opacity is 0.5: a solid cover must not let the screen
    // through.
    const QColor solid = a.color.toQColor(1);
    bool visuals = everyCover([&solid](const CoverWindow *cover) {
        return cover->nimboIsOpaque && cover->nimboBackground.isValid() && cover->nimboBackground == solid;
    });
    // 6.2 Frosted at each strength.
    c.setNimboStyle(NimboStyle::frosted);
    // Each row holds the strength set, the frost opacity expected and the alpha expected of the
    // tint. Where the tint is nullopt, it is not checked.
    const std::tuple<double, double, std::optional<double>> strengths[] = {
        {0.25, 0.52, std::nullopt}, {0.5, 0.829, std::nullopt}, {0.75, 0.971, 0.04}, {1.0, 1.0, 0.16}};
    for (const auto &[strength, blur, tint] : strengths) {
        // The first failure ends the loop, and so does a requested stop; the strengths not reached
        // are then not tried.
        if (!visuals || NimboPreviewStop::requested(c))
            break;
        a.strength = strength;
        c.setNimboAppearance(a);
        visuals = everyCover([&](const CoverWindow *cover) {
            const auto frost = NimboCoverInspection::subviewsOf<CoverFrostView>(cover);
            // Drawn glass must have no frost view at all; any other frosted cover must have
            // exactly one, since a second would deepen the blur.
            const bool frosted = NimboCoverInspection::showsSketchedGlass(cover)
                ? frost.isEmpty()
                : frost.size() == 1 && nearValue(frost.first()->opacity(), blur);
            // The chosen colour lies on top and carries the appearance's own opacity, whatever the
            // strength.
            if (!frosted || !isHalf(surfaceColorAlpha(topmostSurfaceView(cover))))
                return false;
            if (!tint)
                return true;
            const auto colors = NimboCoverInspection::subviewsOf<CoverColorView>(cover);
            // The tint is the colour view just below the topmost: of two views, the one at index
            // 0. With fewer than two, 0 is compared, which misses the smallest expected tint,
            // 0.04, by more than the tolerance.
            return nearValue(colors.size() >= 2 ? colors.at(colors.size() - 2)->color().alphaF() : 0, *tint);
        });
    }
    // 6.3 Strength 0.
    a.strength = 0;
    // At strength 0 the frost view must be gone, not merely transparent, while the colour above it
    // keeps its half opacity.
    c.setNimboAppearance(a);
    visuals = visuals && everyCover([](const CoverWindow *cover) {
        return NimboCoverInspection::subviewsOf<CoverFrostView>(cover).isEmpty() && isHalf(surfaceColorAlpha(topmostSurfaceView(cover)));
    });
    // 6.4
    a.strength = 0.75;
    c.setNimboAppearance(a);
    // Parsed anew from the defaults, so it shows what was written and not what the controller
    // holds in memory. 0.75 and 0.5 are exact in binary and can be compared with ==.
    NimboAppearance stored = NimboAppearance::fromSaved(c.defaults.dictionaryRepresentation());
    visuals = visuals && stored.strength == 0.75 && stored.opacity == 0.5 && stored.color == a.color;
    // 6.5 Ribbed with the default ribs.
    a.ribbedColor = NimboColor{0.32, 0.18, 0.49};
    c.setNimboAppearance(a);
    c.setNimboStyle(NimboStyle::ribbed);
    auto ribs = [](const CoverWindow *cover) { return NimboCoverInspection::subviewsOf<RibbedGlassView>(cover); };
    visuals = visuals && everyCover([&ribs](const CoverWindow *cover) {
        const auto views = ribs(cover);
        // None of the three rib values has been set on the appearance yet, so these are its
        // defaults. A ribbed cover also has to be see-through, where the solid one was opaque.
        return !views.isEmpty() && !cover->nimboIsOpaque && views.first()->parameters().pitch == 40
            && views.first()->parameters().transparency == 0.75 && views.first()->parameters().textureStrength == 0.5;
    });
    // 6.6
    a.ribbedWidth = 31;
    a.ribbedTransparency = 0.83;
    a.ribbedTextureStrength = 0.37;
    // All three values differ from the defaults checked before, so a setting that never reached
    // the view cannot pass. The views and the saved copy are both compared, because either could
    // be updated without the other.
    c.setNimboAppearance(a);
    stored = NimboAppearance::fromSaved(c.defaults.dictionaryRepresentation());
    visuals = visuals && everyCover([&ribs](const CoverWindow *cover) {
        const auto views = ribs(cover);
        return !views.isEmpty() && views.first()->parameters().pitch == 31 && views.first()->parameters().transparency == 0.83
            && views.first()->parameters().textureStrength == 0.37;
    }) && stored.ribbedColor == a.ribbedColor && stored.ribbedWidth == 31 && stored.ribbedTransparency == 0.83
        && stored.ribbedTextureStrength == 0.37;
    // 6.7 The blur behind the ribs follows the transparency.
    for (const double transparency : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        if (!visuals || NimboPreviewStop::requested(c))
            break;
        a.ribbedTransparency = transparency;
        c.setNimboAppearance(a);
        // Transparency 0 gives a full blur of 1, 0.25 about 0.708, 0.5 about 0.435 and 0.75 about
        // 0.189. At 1 the blur is 0, and then no frost view may exist.
        const double blur = std::pow(1 - transparency, 1.2);
        visuals = everyCover([&](const CoverWindow *cover) {
            const auto views = ribs(cover);
            // The texture strength is compared each time as well, to show that changing the
            // transparency leaves the other rib values alone.
            if (views.isEmpty() || views.first()->parameters().transparency != transparency
                || views.first()->parameters().textureStrength != 0.37)
                return false;
            const auto frost = NimboCoverInspection::subviewsOf<CoverFrostView>(cover);
            return blur > 0 ? !frost.isEmpty() && nearValue(frost.first()->opacity(), blur) : frost.isEmpty();
        });
    }
    // One result covers steps 6.1 to 6.7: `visuals` is carried along, and once false it stays
    // false.
    r.customVisuals = visuals;

    // 7.1 Tidal glow.
    c.setNimboStyle(NimboStyle::tidalGlow);
    // Checks the frames as well as the style, since the change must leave the covers on the same
    // screens as at the start.
    r.tidalGlow = c.matchesScreens(m_baseline.framesBefore)
        && everyCover([](const CoverWindow *cover) { return cover->nimboIsOpaque && cover->tidalGlowSurface(); })
        && c.defaults.stringValue(QStringLiteral("nimboStyle")) == QLatin1String("tidalGlow");
    // 7.2 Its palette.
    auto render = [this]() -> QByteArray {
        const CoverWindow *cover = c.covers.isEmpty() ? nullptr : c.covers.first();
        const TidalGlowView *glow = cover ? cover->tidalGlowSurface() : nullptr;
        if (!glow)
            return {};
        // Both renders use the same moment, 6.0, so a difference comes from the palette and not
        // from the movement of the glow.
        const QImage image = glow->frame(6.0);
        // The bytes are copied, as the image and its buffer end with this call.
        return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    };
    const QByteArray before = render();
    a.tidalColors = colors(TidalPreset::ember);
    c.setNimboAppearance(a);
    const QByteArray after = render();
    stored = NimboAppearance::fromSaved(c.defaults.dictionaryRepresentation());
    // Two missing renders would be equal and empty, so each must hold something before they are
    // compared.
    r.tidalPalette = !before.isEmpty() && !after.isEmpty() && before != after
        && stored.tidalColors.first == colors(TidalPreset::ember).first;
}

void NimboPreviewChecks::textAndClock()
{
    auto everyCover = [this](const std::function<bool(const CoverWindow *)> &holds) {
        return !c.covers.isEmpty() && std::all_of(c.covers.cbegin(), c.covers.cend(), holds);
    };
    // 8.1
    NimboTextConfiguration text;
    // The fields set here are read back from the defaults below, so a field lost in saving or
    // loading shows up in the customText result.
    text.enabled = true;
    text.customText = QStringLiteral("稍后回来\nBack soon");
    text.position = NimboTextPosition::custom;
    text.customPosition = QPointF(0.82, 0.72);
    text.letterSpacing = 8;
    text.orientation = NimboTextOrientation::vertical;
    text.size = 64;
    text.weight = NimboTextWeight::semibold;
    text.shadowEnabled = true;
    text.shadowAngle = 45;
    text.opacity = 0.8;
    text.effect = NimboTextEffect::typewriter;
    text.typewriterLoops = true;
    text.typewriterLoopInterval = 10;
    c.setNimboText(text);
    // Read while the text is on; toggling it off further down changes the saved copy, which is
    // then read again into savedTextOff.
    const NimboTextConfiguration savedText = NimboTextConfiguration::fromSaved(c.defaults.dictionaryValue(QStringLiteral("nimboOverlayText")));
    const bool textFailed = !everyCover([](const CoverWindow *cover) {
        const auto views = NimboCoverInspection::subviewsOf<NimboTextView>(cover);
        if (views.isEmpty())
            return false;
        NimboTextView *view = views.first();
        // With the text at (0.82, 0.72), the surface's top-left corner lies far from it and must
        // fall outside the text's editing area. The corner is first mapped into the view's own
        // coordinates.
        return !view->textEditingArea().contains(view->mapFrom(view->parentWidget(), QPoint(0, 0)));
    });
    // 8.2
    const bool stylesFailed = NimboEnum::allCases<NimboClockStyle>() != QList<NimboClockStyle>{NimboClockStyle::digital, NimboClockStyle::flip};
    // 8.3
    NimboClockConfiguration clock;
    // Saved switched off, so that toggleNimboClock() below is what turns the clock on, and must
    // keep all these options while doing so.
    clock.enabled = false;
    clock.style = NimboClockStyle::flip;
    NimboClockStyleOptions digital;
    // Only scale and palette are set for this style. Its opacity and date offsets are later
    // expected at 1.0 and 0, which shows that the flip style's values do not spill over.
    digital.scale = 1.2;
    digital.palette = NimboColorPreset::mint;
    NimboClockStyleOptions flip;
    flip.showsDate = true;
    flip.dateOffsetX = -12;
    flip.dateOffsetY = 8;
    flip.showsSeconds = true;
    flip.scale = 0.8;
    flip.palette = NimboColorPreset::ice;
    flip.opacity = 0.6;
    flip.shadowStrength = 0.8;
    flip.cardFill = NimboClockCardFill::solid;
    flip.cardPalette = NimboColorPreset::sand;
    clock.styleOptions = {{NimboClockStyle::digital, digital}, {NimboClockStyle::flip, flip}};
    c.setNimboClock(clock);
    c.toggleNimboClock();
    auto readClock = [this] { return NimboClockConfiguration::fromSaved(c.defaults.dictionaryValue(QStringLiteral("nimboOverlayClock"))); };
    // Taken while the clock is on. clockDateEditing() starts from this copy, so it depends on this
    // step having run.
    m_savedClock = readClock();
    const bool clockFailed = !everyCover([](const CoverWindow *cover) {
        const QList<QWidget *> views = NimboCoverInspection::subviews(cover);
        // The clock must be the topmost view, above the text, and must not take the mouse at its
        // corner. The text has to be present still: turning on the clock does not replace it.
        auto *clockView = views.isEmpty() ? nullptr : qobject_cast<NimboClockView *>(views.last());
        return clockView && !clockView->hitTest(QPointF(0, 0)) && !NimboCoverInspection::subviewsOf<NimboTextView>(cover).isEmpty();
    });
    // 8.4
    c.setNimboStyle(NimboStyle::solid);
    // The covers' look changes under a running clock, which has to survive the change of style.
    const bool clockKept = everyCover([](const CoverWindow *cover) { return !NimboCoverInspection::subviewsOf<NimboClockView>(cover).isEmpty(); });
    // 8.5
    c.toggleNimboClock();
    const bool clockGone = std::none_of(c.covers.cbegin(), c.covers.cend(), [](const CoverWindow *cover) {
        return !NimboCoverInspection::subviewsOf<NimboClockView>(cover).isEmpty();
    });
    // Read a second time, since m_savedClock still describes the clock switched on.
    const NimboClockConfiguration savedClockOff = readClock();
    // 8.6
    const NimboClockStyleOptions f = m_savedClock.optionsFor(NimboClockStyle::flip);
    const NimboClockStyleOptions d = m_savedClock.optionsFor(NimboClockStyle::digital);
    // Joins three moments: the options saved while the clock was on, its presence on the covers
    // before and after the change of style, and its absence, on the covers and in the settings,
    // once toggled off.
    r.clock = clockGone && !stylesFailed && !clockFailed && clockKept && !savedClockOff.enabled && m_savedClock.enabled
        && m_savedClock.style == NimboClockStyle::flip && f.position == NimboClockPosition::automatic && f.showsDate
        && f.showsSeconds && f.dateOffsetX == -12 && f.dateOffsetY == 8 && f.scale == 0.8 && f.palette == NimboColorPreset::ice
        && f.opacity == 0.6 && f.shadowStrength == 0.8 && f.cardFill == NimboClockCardFill::solid
        && f.cardPalette == NimboColorPreset::sand && d.scale == 1.2 && d.palette == NimboColorPreset::mint && d.opacity == 1.0
        && d.dateOffsetX == 0 && d.dateOffsetY == 0;
    // 8.7
    c.toggleNimboText();
    // none_of also holds without covers; textFailed above is what requires some, as everyCover()
    // is false for an empty list.
    const bool textGone = std::none_of(c.covers.cbegin(), c.covers.cend(), [](const CoverWindow *cover) {
        return !NimboCoverInspection::subviewsOf<NimboTextView>(cover).isEmpty();
    });
    const NimboTextConfiguration savedTextOff = NimboTextConfiguration::fromSaved(c.defaults.dictionaryValue(QStringLiteral("nimboOverlayText")));
    // 8.8
    r.customText = textGone && !textFailed && !savedTextOff.enabled && savedText.text() == text.text()
        && savedText.position == text.position && savedText.customPosition == text.customPosition
        && savedText.letterSpacing == text.letterSpacing && savedText.size == text.size
        && savedText.orientation == text.orientation && savedText.weight == text.weight
        && savedText.shadowEnabled == text.shadowEnabled && savedText.shadowAngle == text.shadowAngle
        && savedText.opacity == text.opacity && savedText.effect == text.effect
        && savedText.typewriterLoops == text.typewriterLoops && savedText.typewriterLoopInterval == text.typewriterLoopInterval;
}

void NimboPreviewChecks::manualRestoreAndBlocking()
{
    // Manual restore.
    c.setNimboAppearance(NimboAppearance());
    // The look goes back to the defaults first, so the colours and ribs tried before do not reach
    // the later steps.
    c.setNimboStyle(NimboStyle::solid);
    if (RestoreButton *button = c.restoreButton())
        button->click();
    // The same end state as after closing a preview: no covers, and a panel that still exists but
    // is ordered out.
    r.manualRestore = c.mode == Nimbrella::NimboMode::clear && c.covers.isEmpty() && c.restorePanel()
        && !c.restorePanel()->isOnScreen();
    // Blocking mode: the covers take the mouse again.
    c.defaults.remove(QStringLiteral("allowsMouseThrough"));
    // The key is removed before the covers are made, so they come up with the default, which is to
    // take the mouse.
    c.toggleCover();
    // The count is compared with the frames blackCover() recorded, so a cover missing on one
    // display fails even if the others behave. No covers at all fails too.
    bool blocking = !c.covers.isEmpty() && c.covers.size() == r.framesDuringBlack.size();
    for (const CoverWindow *cover : std::as_const(c.covers))
        blocking = blocking && !cover->ignoresMouseEvents() && NimboCoverInspection::isPassive(cover) && cover->isVisible();
    if (RestoreButton *button = c.restoreButton())
        button->click();
    r.blockingModeWorks = blocking && c.covers.isEmpty();
    // The steps after this one run with mouse-through on; the default was needed for this check
    // alone.
    c.defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
}

void NimboPreviewChecks::clockDateEditing()
{
    // Without a display there is nothing to edit on, and the result keeps the value it had.
    const std::optional<NimboDisplay> display = firstDisplay();
    if (!display)
        return;
    // A lambda, so that an early return on failure still reaches the clean-up after it, which ends
    // the editor and turns the clock off.
    auto run = [&]() -> bool {
        // 11.1
        c.setNimboClock(m_savedClock);
        c.editClockDate(display->screen());
        // 11.2
        CoverWindow *cover = c.covers.value(display->displayID);
        if (c.covers.size() != 1 || !cover || cover->geometry() != display->frame() || !cover->isVisible()
            || cover->ignoresMouseEvents() || !c.restorePanel() || !c.restorePanel()->isOnScreen())
            return false;
        // 11.3
        const auto clocks = NimboCoverInspection::subviewsOf<NimboClockView>(cover);
        NimboClockView *clock = clocks.isEmpty() ? nullptr : clocks.first();
        if (!clock)
            return false;
        // Lays out the surface now; the clock's date area is read next, without waiting for the
        // event loop to do it.
        if (QWidget *content = cover->currentSurface())
            if (content->layout())
                content->layout()->activate();
        const QRectF area = clock->dateEditingArea();
        if (area.isEmpty() || !clock->hitTest(area.center())) {
            const QRect b = clock->rect();
            std::printf("Date editor has no interactive region in (%s)\n",
                        qPrintable(QStringLiteral("%1, %2, %3, %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
            // Flushed at once, so the message is out even if the run ends abruptly later on.
            std::fflush(stdout);
            return false;
        }
        // 11.4 Drag the date line 24 pt right and 16 pt down, through the
        //      cover's window as the desktop's pointer comes: a view of the
        //      cover lying over the clock, or a cover that swallows clicks,
        //      keeps the drag from the clock.
        QWindow *window = cover->windowHandle();
        // Events are delivered to a native window, so without one the drag cannot be sent.
        if (!window)
            return false;
        const QPointF p = area.center();
        const QPointF moved = p + QPointF(24, 16);
        // Points are given in the clock's coordinates and mapped to the cover and then to the
        // screen, as the event needs both. `buttons` is the state after the event: left held for
        // press and move, none after release. A move names no button of its own.
        auto send = [clock, cover, window](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            const QPointF local = clock->mapTo(cover, at);
            // Synchronous delivery handles each event before the call returns, so the saved
            // options can be read straight after the release.
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window, local, cover->mapToGlobal(local), buttons, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, type);
        };
        send(QEvent::MouseButtonPress, p, Qt::LeftButton);
        send(QEvent::MouseMove, moved, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, moved, Qt::NoButton);
        // 11.5
        auto options = [this] {
            const NimboClockConfiguration clock = NimboClockConfiguration::fromSaved(c.defaults.dictionaryValue(QStringLiteral("nimboOverlayClock")));
            return clock.options();
        };
        NimboClockStyleOptions dragged = options();
        // The saved clock starts with date offsets −12 and 8. Dragging by 24 and 16 gives −12 + 24
        // = 12 and 8 + 16 = 24, with 1 allowed for rounding.
        if (std::abs(dragged.dateOffsetX - 12) > 1 || std::abs(dragged.dateOffsetY - 24) > 1) {
            std::printf("Date editor drag persisted %s, %s\n", qPrintable(NimboPreviewReport::number(dragged.dateOffsetX)),
                        qPrintable(NimboPreviewReport::number(dragged.dateOffsetY)));
            std::fflush(stdout);
            return false;
        }
        // 11.6 The editing strip's first button puts the date line back.
        const QList<RestoreButton *> buttons = c.restorePanel()->findChildren<RestoreButton *>();
        if (buttons.isEmpty())
            return false;
        buttons.first()->click();
        dragged = options();
        // The reset goes to 0 and 0, not back to the −12 and 8 from before the drag.
        return dragged.dateOffsetX == 0 && dragged.dateOffsetY == 0;
    };
    r.clockDateEditing = run();
    // 11.7
    c.finishPreview();
    // The saved clock put back at the start is switched on, so this toggle turns it off for the
    // steps that follow.
    c.toggleNimboClock();
}

// ---- Display scope, right click and shortcuts ----------------------------------------

void NimboPreviewChecks::selection()
{
    // With several displays the last one is chosen, so covering the first by default would not
    // pass.
    const std::optional<NimboDisplay> last = lastDisplay();
    if (last) {
        c.defaults.setValue(kSelectedDisplaysKey, previewIdentifierList({last->identifier}));
        c.toggleCover();
        // The restore panel must lie wholly inside the one covered display, because on any other
        // it would have no cover to sit on.
        r.selectedDisplayOnly = c.matchesScreens({QRectF(last->frame())}) && c.restorePanel()
            && last->frame().contains(c.restorePanel()->screenFrame());
        c.restore();
    }
    // An empty list is not the same as no key: it selects no display, so neither a cover nor a
    // preview may appear. Removing the key afterwards brings back the default selection.
    c.defaults.setValue(kSelectedDisplaysKey, QVariantList());
    c.toggleCover();
    c.preview(false, std::nullopt);
    r.emptySelection = c.covers.isEmpty() && c.mode == Nimbrella::NimboMode::clear;
    c.defaults.remove(kSelectedDisplaysKey);
}

void NimboPreviewChecks::rightClickScope()
{
    // 1.
    const bool defaultsOK = m_baseline.toggleWasOff
        && RightClickNimboScopes::defaults(c.defaults) == RightClickNimboScope::followDisplaySettings;
    const std::optional<NimboDisplay> first = firstDisplay(), last = lastDisplay();
    // 2.
    if (!first) {
        // Without a display only the defaults can be judged; the clicks have nothing to cover.
        r.rightClickScope = defaultsOK;
        return;
    }
    // The right click belongs to the status item.
    if (!c.statusItem())
        c.installStatusMenu();
    NimboStatusItem *item = c.statusItem();
    // Works as a toggle: steps 3 to 5 click once to cover and again to uncover before the scope
    // changes. Without an item the click does nothing, and the expected covers are then missing.
    auto rightClick = [item] {
        if (item)
            item->handleStatusRightClick();
    };
    // The display selection set in step 3, expected unchanged at the later steps: the right
    // click's own scope must not write to it.
    const QSet<QString> firstOnly{first->identifier};
    // 3.
    c.defaults.setValue(kSelectedDisplaysKey, previewIdentifierList({first->identifier}));
    rightClick();
    const bool followsSelection = c.matchesScreens({QRectF(first->frame())});
    rightClick();
    // 4.
    c.defaults.setValue(kRightClickScope, QStringLiteral("selected"));
    c.defaults.setValue(kRightClickDisplays, previewIdentifierList({last->identifier}));
    rightClick();
    // The right click follows its own list here, the last display, while the general selection
    // still names the first. With several displays this shows that the two settings are kept
    // apart.
    const bool selectedScope = c.matchesScreens({QRectF(last->frame())}) && c.selectedDisplays() == firstOnly;
    rightClick();
    const bool selectedUncovered = c.covers.isEmpty();
    // 5.
    c.defaults.setValue(kRightClickScope, QStringLiteral("all"));
    rightClick();
    // The scope "all" must reach every connected display although the selection still holds just
    // the first.
    const bool allScope = c.matchesScreens(displayFrames(connected()));
    rightClick();
    const bool allUncovered = c.covers.isEmpty();
    // 6.
    c.defaults.setValue(kRightClickScope, QStringLiteral("selected"));
    c.defaults.setValue(kRightClickDisplays, QVariantList());
    // Clicked once only: with an empty list nothing may be covered, so there is nothing to
    // uncover.
    rightClick();
    // 7.
    r.rightClickScope = defaultsOK && followsSelection && selectedScope && selectedUncovered && allScope && allUncovered
        && c.covers.isEmpty() && c.selectedDisplays() == firstOnly;
    // 8.
    c.defaults.remove(kSelectedDisplaysKey);
    // The selection goes first and then both right-click keys, so the shortcut checks start from
    // the default scope.
    c.defaults.remove(kRightClickScope);
    c.defaults.remove(kRightClickDisplays);
}

void NimboPreviewChecks::allDisplaysShortcut()
{
    // 1, 2.
    c.defaults.setValue(kSelectedDisplaysKey, QVariantList());
    // With no display selected the scope shortcut must do nothing, while the all-displays shortcut
    // below ignores the selection. The contrast is what tells the two apart.
    c.performShortcut(Nimbrella::scopeShortcutID, 0);
    const bool scopeCoversNothing = c.covers.isEmpty();
    // 3.
    c.performShortcut(Nimbrella::allDisplaysShortcutID, 0);
    const bool coversAll = c.matchesScreens(displayFrames(connected()));
    // The same shortcut pressed again has to uncover, leaving nothing up for the next step.
    c.performShortcut(Nimbrella::allDisplaysShortcutID, 0);
    const bool uncovered = c.covers.isEmpty();
    // 4. Where the desktop binds shortcuts itself, the key set must be the
    //    one it holds, or no press of it ever arrives.
    const std::optional<QSet<QString>> selected = c.selectedDisplays();
    const std::optional<ShortcutBinding> binding = c.configuredShortcut(Nimbrella::allDisplaysShortcutID);
    c.installHotKeyHandler();
    c.refreshHotKeys();
    // Comes after the handler is installed and the keys are refreshed, as the binding is asked for
    // by those two calls.
    const bool bound = c.awaitShortcutBinding(Nimbrella::allDisplaysShortcutID);
    // `selected` must hold an empty set: the shortcut may cover all displays but not rewrite the
    // selection. Code 0 is the key expected here and not a sign of a missing one, so whether a
    // binding exists is tested separately.
    r.allDisplayShortcut = scopeCoversNothing && coversAll && uncovered && selected && selected->isEmpty() && binding
        && binding->code == 0 && bound;
    // 5.
    c.defaults.remove(kSelectedDisplaysKey);
}

void NimboPreviewChecks::shortcutDefaults()
{
    const QList<NimboDisplay> displays = connected();
    // 1.
    if (displays.size() == 1) {
        // A single display must have no shortcut of its own by default; numbering starts with the
        // second display.
        r.numberedDefaults = !c.configuredShortcut(displays.first().identifier);
    } else if (displays.isEmpty()) {
        r.numberedDefaults = true;
    } else {
        bool ok = true;
        // Collects the codes seen so far: two displays with codes 18 and 19 pass, two with 18 fail
        // at the second.
        QSet<quint32> codes;
        for (const NimboDisplay &display : displays) {
            const std::optional<ShortcutBinding> binding = c.configuredShortcut(display.identifier);
            // The built-in display has to hold code 18 wherever it stands in the list; the others
            // need some code not yet taken, with the default modifiers.
            if (display.isBuiltIn && (!binding || binding->code != 18)) {
                ok = false;
                break;
            }
            if (!binding || codes.contains(binding->code) || binding->modifiers != c.defaultModifiers) {
                ok = false;
                break;
            }
            codes.insert(binding->code);
        }
        r.numberedDefaults = ok;
    }
    // 2. Registered display shortcut: the display's identifier is registered.
    r.registeredDigits = int(std::count_if(displays.cbegin(), displays.cend(),
                                           [this](const NimboDisplay &display) { return c.hotKeys.contains(display.identifier); }));
    // 3.
    const std::pair<ShortcutOverlay, quint32> reminderDefaults[] = {
        {ShortcutOverlay::reminder, 15}, {ShortcutOverlay::snoozeReminder, 1}, {ShortcutOverlay::pauseReminders, 2}};
    // True until one of the three differs in presence, code or modifiers; the first mismatch
    // settles it.
    r.reminderDefault = true;
    for (const auto &[overlay, code] : reminderDefaults) {
        const std::optional<ShortcutBinding> binding = c.configuredShortcut(ShortcutOverlays::rawValue(overlay));
        if (!binding || binding->code != code || binding->modifiers != c.defaultModifiers) {
            r.reminderDefault = false;
            break;
        }
    }
    // 4. Registered reminder overlay shortcut, in the order of the overlays.
    r.registered = 0;
    // Counts what is registered in c.hotKeys, whereas the loop before it looks at what is
    // configured. It goes through all three entries even if that loop stopped early.
    for (const auto &entry : reminderDefaults)
        if (c.hotKeys.contains(ShortcutOverlays::rawValue(entry.first)))
            ++r.registered;
}

void NimboPreviewChecks::shortcutLifecycle()
{
    const QList<NimboDisplay> displays = connected();
    // 8.
    if (displays.isEmpty())
        return;
    const NimboDisplay first = displays.first(), last = displays.last();
    // With one display there is no second to toggle independently, so the menu's wording and its
    // hidden display item are checked instead.
    if (displays.size() == 1) {
        // 7.
        c.installStatusMenu();
        const NimboStatusMenu::Items *items = c.statusMenu() ? &c.statusMenu()->items() : nullptr;
        QAction *toggle = items ? items->toggleItem.data() : nullptr;
        // Each branch toggles the cover exactly once, on failure too, so that the toggleCover()
        // after them uncovers and does not cover again.
        if (!toggle || toggle->text() != L("开始休息 · 1 台显示器")) {
            c.toggleCover();
            r.independent = false;
        } else if (QAction *displayItem = items->displayMenuItem) {
            // Read before covering, as the check is about the menu at rest: with one display its
            // separate display item is not offered.
            const bool wasHidden = !displayItem->isVisible();
            c.toggleCover();
            r.independent = wasHidden && toggle->text() == L("恢复当前范围");
        } else {
            c.toggleCover();
            r.independent = false;
        }
        c.toggleCover();
        c.clearShortcut(Nimbrella::scopeShortcutID);
        c.refreshHotKeys();
        // Checked after refreshHotKeys(), so a cleared shortcut must be gone both from the
        // configuration and from the registered keys.
        r.clearPersists = !c.configuredShortcut(Nimbrella::scopeShortcutID) && !c.hotKeys.contains(Nimbrella::scopeShortcutID);
        c.resetShortcuts();
        const std::optional<ShortcutBinding> scope = c.configuredShortcut(Nimbrella::scopeShortcutID);
        // After a reset the scope shortcut is back on its default, code 6, and no shortcut is left
        // marked as disabled.
        r.resetWorks = scope && scope->code == 6 && c.defaults.arrayValue(QStringLiteral("disabledShortcuts")).isEmpty();
        return;
    }
    // 6.1
    const QList<QRectF> all = displayFrames(displays);
    QList<QRectF> allButLast = all;
    allButLast.removeLast();
    // With displays A, B and C the covers go: A alone; toggleCover() fills up to A, B, C; toggling
    // C leaves A, B; toggleCover() fills up again; once all are covered it clears them. Mixed
    // states are completed first, not cleared.
    c.toggleDisplay(first.identifier);
    bool independent = c.matchesScreens({QRectF(first.frame())});
    c.toggleCover();
    independent = c.matchesScreens(all) && independent;
    c.toggleDisplay(last.identifier);
    independent = c.matchesScreens(allButLast) && independent;
    c.toggleCover();
    independent = c.matchesScreens(all) && independent;
    c.toggleCover();
    r.independent = independent && c.covers.isEmpty();
    // 6.2
    c.clearShortcut(first.identifier);
    // Two shortcuts are cleared and the last display's is left, to show that clearing one
    // identifier does not touch another.
    c.clearShortcut(Nimbrella::scopeShortcutID);
    c.refreshHotKeys();
    r.clearPersists = !c.configuredShortcut(first.identifier) && !c.configuredShortcut(Nimbrella::scopeShortcutID)
        && !c.hotKeys.contains(first.identifier) && !c.hotKeys.contains(Nimbrella::scopeShortcutID)
        && c.configuredShortcut(last.identifier);
    // 6.3
    const Nimbrella::DisplaySlots savedNumbers = c.displaySlots();
    // The slot is taken from the saved numbers and not assumed to be 1, since the first display in
    // the list may hold another number or none.
    const std::optional<int> slot = savedNumbers.contains(first.identifier) ? std::optional(savedNumbers.value(first.identifier)) : std::nullopt;
    auto firstMatchesSlot = [&] {
        const std::optional<ShortcutBinding> binding = c.configuredShortcut(first.identifier);
        // Slots 1 to 9 map to digitCodes[slot − 1], so slot 1 uses index 0. A display without a
        // slot, or with one beyond 9, must have no binding.
        if (slot && *slot >= 1 && *slot <= 9)
            return binding && binding->code == Nimbrella::digitCodes[size_t(*slot - 1)];
        return !binding;
    };
    // The negation means a call that returns false or nothing counts as success. Restoring one
    // display's shortcut must leave the scope shortcut cleared.
    const bool restoreOK = !c.restoreShortcut(first.identifier) && firstMatchesSlot()
        && !c.configuredShortcut(Nimbrella::scopeShortcutID);
    // 6.4
    c.defaults.setValue(QStringLiteral("displayShortcutBindings"),
                        QVariantMap{{last.identifier, QVariantMap{{QStringLiteral("code"), 38},
                                                                  {QStringLiteral("modifiers"), qint64(c.defaultModifiers)}}}});
    // A custom binding with code 38 was stored just before, so the reset has something to discard.
    c.resetShortcuts();
    // 6.5
    auto resetHolds = [&] {
        if (!restoreOK || !firstMatchesSlot())
            return false;
        const std::optional<ShortcutBinding> scope = c.configuredShortcut(Nimbrella::scopeShortcutID);
        if (!scope || scope->code != 6)
            return false;
        // The last display may end up with any default binding or none; only the custom code 38
        // must be gone.
        const std::optional<ShortcutBinding> lastBinding = c.configuredShortcut(last.identifier);
        if (lastBinding && lastBinding->code == 38)
            return false;
        // A reset clears bindings and disabled marks but keeps the display numbers, or a display's
        // digit would change under the user.
        if (c.displaySlots() != savedNumbers || !c.defaults.arrayValue(QStringLiteral("disabledShortcuts")).isEmpty())
            return false;
        // Runs last, once the state after the reset has been examined, so that what it does cannot
        // affect those comparisons.
        return c.testDisplayNumbering(first.identifier, last.identifier);
    };
    r.resetWorks = resetHolds();
}

// ---- Scenarios ----------------------------------------------------------------------------

void NimboPreviewChecks::scenarios(const std::optional<NimboDisplay> &first, const std::optional<NimboDisplay> &last)
{
    // Each under its own bound, in the run's order.
    auto run = [this](const char *field, bool &result, const std::function<bool()> &scenario) {
        // The stop is asked for before each scenario, so an interrupted run skips the remaining
        // ones and their results keep the values they had.
        if (!interrupted())
            NimboPreviewWatchdog::shared().bound(field, [&] { result = scenario(); });
    };
    // The scenarios are methods of the controller itself; this list gives their order and the name
    // under which each is bound. Those needing a display receive the first or last one as an
    // optional, which is empty when none is connected.
    run("protectedRest", r.protectedRest, [this, &first] { return c.testProtectedRest(first); });
    run("randomRest", r.randomRest, [this] { return c.testRandomRestAppearance(); });
    run("scheduledRest", r.scheduledRest, [this] { return c.testScheduledRest(); });
    run("shortRest", r.shortRest, [this] { return c.testShortRest(); });
    run("playerStyleSession", r.playerStyleSession, [this] { return c.testPlayerPresentation(); });
    run("youTubeCover", r.youTubeCover, [this, &first] { return c.testYouTubeCover(first); });
    run("restAutomation", r.restAutomation, [this] { return c.testRestAutomation(); });
    run("workDisplay", r.workDisplay, [this] { return c.testWorkDisplayRest(); });
    run("reminderQueue", r.reminderQueue, [this] { return c.testRestReminderQueue(); });
    run("displayStyleMenu", r.displayStyleMenu, [this] { return c.testDisplayStyleMenu(); });
    run("styleContentSamples", r.styleContentSamples, [this, &first] { return c.testStyleContentSamples(first); });
    run("stylePositionPreview", r.stylePositionPreview, [this, &last] { return c.testStylePositionPreview(last); });
    run("restScenes", r.restScenes, [this] { return c.testRestScenes(); });
    run("restReconnect", r.restReconnect, [this] { return c.testRestReconnect(); });
    run("brightnessAutomation", r.brightnessAutomation, [this] { return c.testAutomaticBrightnessPreferences(); });
}

void NimboPreviewChecks::entryScriptShortcuts(std::function<void(bool)> completion)
{
    // The outcome goes to the completion and not into the results. Interrupted, it is called with
    // false at once; otherwise it is handed on to the controller, so a caller should act on the
    // call and not on the return of this method.
    if (interrupted())
        completion(false);
    else
        c.testEntryScriptShortcuts(std::move(completion));
}

bool NimboPreviewChecks::interrupted() const { return NimboPreviewStop::requested(c); }
