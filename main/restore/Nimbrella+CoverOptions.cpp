// What the covers show, switched from the status menu, shortcuts and
// automation: the cover text and clock, and small queries of the menus.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/NimboRandomAppearance.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

// Text that is enabled but fully transparent, or made of whitespace alone, counts as hidden. A
// toggle over running covers then asks to show it instead of hiding something nobody sees.
bool showsText(const NimboTextConfiguration &text)
{
    return text.enabled && text.opacity > 0 && !text.text().trimmed().isEmpty();
}

bool showsClock(const NimboClockConfiguration &clock) { return clock.enabled && clock.options().opacity > 0; }


// With covers up the item goes when any cover shows it and comes when none
// does; without covers the stored setting flips.
void toggleCoverItem(Nimbrella &controller, NimboPositionTarget target, bool presentedEnabled,
                     const std::function<bool(const CoverWindow *)> &coverShows)
{
    if (controller.covers.isEmpty()) {
        controller.setTextOrClockVisibility(target, !presentedEnabled);
        return;
    }
    // One showing cover is enough to make the toggle a hide request. With two covers of which one
    // shows the clock, the first toggle asks to hide it and, once neither shows it, the next asks
    // to show it.
    const bool anyShows = std::any_of(controller.covers.cbegin(), controller.covers.cend(), coverShows);
    controller.setTextOrClockVisibility(target, !anyShows);
}

} // namespace

std::optional<NimboDisplayStyle> Nimbrella::defaultDisplayStyle() const
{
    // The cast lets this const query make a non-const call to displayStyles(); the library is only
    // read here.
    NimboDisplayStyleLibrary &library = const_cast<Nimbrella *>(this)->displayStyles();
    const std::optional<QUuid> id = library.defaultStyleID();
    if (!id)
        return std::nullopt;
    // A default ID that matches no style in the library ends like having no default at all, so
    // callers need to handle just the one empty case.
    for (const NimboDisplayStyle &style : library.styles())
        if (style.id == *id)
            return style;
    return std::nullopt;
}

bool Nimbrella::updateDefaultDisplayStyle(const std::function<void(NimboDisplayStyle &)> &edit)
{
    std::optional<NimboDisplayStyle> style = defaultDisplayStyle();
    if (!style)
        return false;
    // The edit works on a copy, so the library learns of it through save. False means there was no
    // default style and the edit never ran.
    edit(*style);
    displayStyles().save(*style);
    return true;
}

NimboTextConfiguration Nimbrella::presentedNimboText() const { return presentedText(defaultDisplayStyle(), std::nullopt); }

NimboClockConfiguration Nimbrella::presentedNimboClock() const { return presentedClock(defaultDisplayStyle(), std::nullopt); }

void Nimbrella::toggleNimboText()
{
    toggleCoverItem(*this, NimboPositionTarget::text, presentedNimboText().enabled,
                    [this](const CoverWindow *cover) {
                        return showsText(presentedText(assignedPresentation(cover->displayIdentifier), cover->displayIdentifier));
                    });
}

void Nimbrella::toggleNimboClock()
{
    toggleCoverItem(*this, NimboPositionTarget::clock, presentedNimboClock().enabled,
                    [this](const CoverWindow *cover) {
                        return showsClock(presentedClock(assignedPresentation(cover->displayIdentifier), cover->displayIdentifier));
                    });
}

// Chooses one of three targets: the running covers, the default style, or the global settings.
// False means the change was refused; the refusals come first so that none of the targets is
// touched by then.
bool Nimbrella::setTextOrClockVisibility(NimboPositionTarget target, bool enabled)
{
    const bool isText = target == NimboPositionTarget::text;
    // 1.
    if (mode == NimboMode::preview || operationMode == OperationMode::blackScreen || restoreAuthenticationPending())
        return false;
    // 2. A protected rest shows only what its options allow.
    if (isRestoreVerificationOn() && restDisplaySession) {
        // The requested state is not looked at, so a hide request is refused just like a show
        // request when the options leave the item out.
        const NimboProtectedRestOptions options = NimboProtectedRestOptions::load(defaults);
        if (isText ? !options.showsCustomText : !options.showsClock)
            return false;
    }
    // 3.
    const bool scheduleOverrides = isText ? coverLook.scheduledRestText.has_value()
                                          : (coverLook.scheduledRestOverlays && coverLook.scheduledRestOverlays->clock);
    const std::optional<NimboDisplayStyle> style = defaultDisplayStyle();
    // 4. Only the running covers change.
    if (!covers.isEmpty() && (style || scheduleOverrides)) {
        // Reached when covers are up and there is a default style or scheduled content to
        // override. Covers with neither fall through to step 6. The new state goes into coverLook,
        // and the default style stays as it is.
        if (isText)
            coverLook.restTextVisibility = enabled;
        else if (scheduleOverrides)
            coverLook.scheduledRestOverlays->clock = enabled;
        else
            coverLook.restClockVisibility = enabled;
        // The covers already exist, so each must have its overlays applied again before the new
        // visibility can show on it.
        for (CoverWindow *cover : std::as_const(covers))
            applyCurrentOverlays(cover);
        // The overlay menu items and the agenda's obstacles follow with their subsystems.
        refreshMenu();
        return true;
    }
    // 5.
    if (style) {
        return updateDefaultDisplayStyle([isText, enabled](NimboDisplayStyle &s) {
            if (isText)
                s.text.enabled = enabled;
            else
                s.clock.enabled = enabled;
        });
    }
    // 6. Without a default style the global text and clock settings change.
    switchGlobalTextOrClock(target, enabled);
    return true;
}

bool Nimbrella::hasDisplayStylePreview() const
{
    // Outside preview mode the answer is false even if coverLook still holds a preview style.
    if (mode != NimboMode::preview)
        return false;
    if (coverLook.displayStylePreview)
        return true;
    for (const CoverWindow *cover : std::as_const(covers))
        if (assignedPresentation(cover->displayIdentifier))
            return true;
    return false;
}

QString Nimbrella::displayName(const NimboDisplay &display, const QList<NimboDisplay> &among) const
{
    const QString name = display.info.name;
    // The count includes the display itself when it is part of the list, hence the threshold of 2.
    // Two displays named "Panel" with IDs 3 and 7 become "Panel (3)" and "Panel (7)"; a single one
    // stays "Panel".
    int same = 0;
    for (const NimboDisplay &other : among)
        if (other.info.name == name)
            ++same;
    return same >= 2 ? name + QStringLiteral(" (") + QString::number(display.displayID) + QLatin1Char(')') : name;
}

QString Nimbrella::restAppearanceName(const NimboDisplay &display) const
{
    // The order is the precedence: a style found for this display hides the random appearance,
    // which in turn hides the title of the plain style.
    if (const auto style = const_cast<Nimbrella *>(this)->displayStyles().style(display.info.identifier))
        return style->name;
    if (NimboRandomAppearance::fromDefaults(defaults).enabled)
        return L("随机外观");
    return title(nimboStyle);
}
