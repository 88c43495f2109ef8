// The settings window's appearance, text and clock pages in the controller:
// their callbacks, the look pushed into them and the style overview card.
#include "main/Nimbrella.h"

#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboClockOptions.h"
#include "main/settings/NimboRandomAppearanceOptions.h"
#include "main/settings/NimboStyleOverview.h"
#include "main/settings/NimboTextOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboRandomAppearance.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <algorithm>

// Creates the three page objects. The text page makes the window its parent and registers itself
// there, so no pointer is kept here. This must run before bindAppearanceSettings, which
// dereferences the window's pointers to the pages.
void Nimbrella::buildAppearanceSettings(NimbrellaSettings &window)
{
    new NimboAppearanceOptions(window, m_platform.clock(), m_platform.displays(), m_platform.screenshotPortal(), defaults);
    new NimboTextOptions(window);
    new NimboClockOptions(window);
}

// Connects the window's callbacks to the controller first, then pushes the current settings into
// the pages. It needs the pages to exist already.
void Nimbrella::bindAppearanceSettings(NimbrellaSettings &window)
{
    // The window's callbacks can be called after the controller is gone; the QPointer then reads
    // as null and they do nothing.
    QPointer<Nimbrella> self(this);
    NimboAppearanceOptions &appearance = *window.appearanceOptions;
    // Random appearance.
    window.onRandomAppearanceChange = [self](const NimboRandomAppearance &random) {
        if (self)
            self->setRandomAppearance(random);
    };
    window.hasConfiguredRestMedia = nimboAppearance.mediaAsset.has_value();
    appearance.randomAppearance->syncRandomAppearance(NimboRandomAppearance::fromDefaults(defaults));
    // Preview: the page's unsaved background only while the appearance page shows.
    window.onPreview = [self] {
        if (!self || !self->m_settings)
            return;
        NimbrellaSettings &settings = *self->m_settings;
        // Previews started from the text or clock page run without the animation.
        const bool animate = !settings.isShowingTextSettings() && !settings.isShowingClockSettings();
        std::optional<NimboAppearanceDraft> draft;
        if (settings.appearanceOptions && settings.appearanceOptions->isShowingAppearancePage())
            draft = NimboAppearanceDraft{settings.appearanceOptions->selectedStyle(),
                                         settings.appearanceOptions->nimboAppearance};
        // An empty draft means the page has no unsaved background to offer, as when the text page
        // is showing.
        self->preview(animate, draft);
    };
    // Text and clock.
    window.onTextChange = [self](const NimboTextConfiguration &text) {
        if (self)
            self->setNimboText(text);
    };
    window.onClockChange = [self](const NimboClockConfiguration &clock) {
        if (self)
            self->setNimboClock(clock);
    };
    window.onEditClockDate = [self](QScreen *screen) {
        if (self)
            self->editClockDate(screen);
    };
    window.onEditClockPosition = [self](QScreen *screen) {
        if (!self)
            return;
        const NimboClockStyleOptions options = self->nimboClock.options();
        // Checks the controller's own clock settings rather than the page's copy: the editor opens
        // only for a clock that is switched on, not fully transparent and placed at a custom
        // position.
        if (self->nimboClock.enabled && options.opacity > 0 && options.position == NimboClockPosition::custom)
            self->editPosition(NimboPositionTarget::clock, screen);
    };
    window.onEditNimboText = [self](QScreen *screen) {
        if (!self)
            return;
        // The same three conditions for the text, again read from the controller's settings.
        const NimboTextConfiguration &text = self->nimboText;
        if (text.enabled && text.opacity > 0 && text.position == NimboTextPosition::custom)
            self->editPosition(NimboPositionTarget::text, screen);
    };
    // The appearance draft starts from the cover's look on the first open only.
    if (!window.initializedAppearanceDraft) {
        // The flag lives in the window, so a later bind of the same window leaves an unsaved draft
        // as it is.
        window.initializedAppearanceDraft = true;
        appearance.seedDraft(nimboStyle, nimboAppearance);
    }
    // Unlike the draft, the text and clock copies are overwritten on each bind. The copy has to be
    // set before the sync, which reads from it.
    window.textOptions->textConfiguration = nimboText;
    window.textOptions->syncTextControls();
    window.clockOptions->clockConfiguration = nimboClock;
    window.clockOptions->syncClockControls();
    syncStyleOverview();
    // Whether previews may start: the pause reason, the work display and the display selection.
    window.workDisplayModeEnabled = keepsWorkDisplay();
    window.workDisplayID = workDisplayID();
    window.syncRestPauseMode(settingsPreviewUnavailableReason());
    // Comes last, once the work display and the pause reason have been handed to the window.
    window.refreshPreviewAvailability();
}

// Brings an open settings window up to date with the controller. The test of textOptions stands
// for the clock and appearance pages too, since buildAppearanceSettings creates the three
// together.
void Nimbrella::syncAppearanceSettings()
{
    if (!settingsOpened || !m_settings || !m_settings->textOptions)
        return;
    // When the copy already equals the controller's text, the controls are left alone and not
    // needlessly set again.
    if (m_settings->textOptions->textConfiguration != nimboText) {
        m_settings->textOptions->textConfiguration = nimboText;
        m_settings->textOptions->syncTextControls();
    }
    if (m_settings->clockOptions->clockConfiguration != nimboClock) {
        m_settings->clockOptions->clockConfiguration = nimboClock;
        m_settings->clockOptions->syncClockControls();
    }
    m_settings->hasConfiguredRestMedia = nimboAppearance.mediaAsset.has_value();
    m_settings->appearanceOptions->randomAppearance->syncRandomAppearance(NimboRandomAppearance::fromDefaults(defaults));
    syncStyleOverview();
}

// Fills the overview card with the default style and one entry per display. Also reached while the
// window is being bound, so it first checks that the window and its appearance page are there.
void Nimbrella::syncStyleOverview()
{
    if (!m_settings || !m_settings->appearanceOptions)
        return;
    NimboDisplayStyleLibrary &library = displayStyles();
    // These values stand when no style in the library has the default ID; the loop below replaces
    // them with the default style's name, background and appearance if it finds one.
    QString name = L("当前设置");
    NimboStyle background = nimboStyle;
    NimboAppearance appearance = nimboAppearance;
    for (const NimboDisplayStyle &style : library.styles())
        if (style.id == library.defaultStyleID()) {
            name = style.name;
            background = style.background;
            appearance = style.appearance;
        }
    QList<NimboStyleOverview::Display> displays;
    for (const auto &[identifier, displayName] : styleDisplays()) {
        const std::optional<NimboDisplayStyle> shown = library.style(identifier);
        const auto assigned = library.assignments().constFind(identifier);
        // A display follows the default when it has no assignment, or when its assignment names a
        // style no longer in the library. The end test must come first, since the second part
        // dereferences the iterator.
        const bool follows = assigned == library.assignments().cend()
            || std::none_of(library.styles().cbegin(), library.styles().cend(),
                            [&](const NimboDisplayStyle &style) { return style.id == *assigned; });
        // If the library returns no style for a display, the entry shows the name worked out above
        // for the default.
        displays.append({displayName, shown ? shown->name : name, follows});
    }
    m_settings->appearanceOptions->styleOverview->update(name, background, appearance, displays);
}
