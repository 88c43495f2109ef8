// Applying the quick setup: only what the user changed in the window is
// applied, so settings changed elsewhere while it was open are kept.
#include "main/Nimbrella.h"

#include "main/reminders/HealthReminderScheduler.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboOnboardingOptions.h"
#include "platform/UserDefaults.h"

// Each setting is compared between options and opening, the values the window started with, and
// only a difference is written to the live state. Nothing is applied unless the mode is clear, no
// cover is up and no restore authentication is pending.
void Nimbrella::applyOnboarding(const NimboOnboardingOptions &options, const NimboOnboardingOptions &opening)
{
    // 1.
    if (mode != NimboMode::clear || !covers.isEmpty() || restoreAuthenticationPending())
        return;
    // 2.
    if (!(options.scope == opening.scope)) {
        // The all case also removes the stored display selection, while configured leaves it in
        // place; both turn the work display mode off. Only excluding passes a display ID on.
        switch (options.scope.kind) {
        case NimboOnboardingScope::Kind::all:
            defaults.remove(QStringLiteral("selectedDisplayIdentifiers"));
            setWorkDisplayMode(false, std::nullopt);
            break;
        case NimboOnboardingScope::Kind::configured:
            setWorkDisplayMode(false, std::nullopt);
            break;
        case NimboOnboardingScope::Kind::excluding:
            setWorkDisplayMode(true, options.scope.workDisplayID);
            break;
        }
    }
    // 3.
    NimboDisplayStyleLibrary &library = displayStyles();
    if (options.defaultStyleID != opening.defaultStyleID)
        library.setDefault(options.defaultStyleID);
    // 4.
    if (!options.defaultStyleID) {
        // Without a default style, the edits go to the program-wide appearance, text and clock
        // instead of a library style.
        applyOnboardingAppearance(options, opening);
    } else if (options.editedDefaultStyle && options.editedDefaultStyle->id == *options.defaultStyleID) {
        for (const NimboDisplayStyle &style : library.styles()) {
            if (style.id != *options.defaultStyleID)
                continue;
            // The copy starts from the library's style, not the edited one, so only text and clock
            // are replaced and its other values stay as the library has them.
            NimboDisplayStyle copy = style;
            copy.text = options.editedDefaultStyle->text;
            copy.clock = options.editedDefaultStyle->clock;
            library.save(copy);
            break;
        }
    }
    // 5.
    HealthReminderScheduler &scheduler = healthReminders();
    // Kept unchanged so that the edited list can be compared with it below.
    const QList<HealthReminder> current = scheduler.state().reminders;
    QList<HealthReminder> reminders = current;
    for (HealthReminder &reminder : reminders) {
        // Skipped before storedKind is looked at, so a mindfulness reminder keeps its state
        // whatever kind is stored in it.
        if (reminder.isMindfulness())
            continue;
        // A changed switch applies to every other reminder of its kind, not just the first one
        // found.
        switch (reminder.storedKind) {
        case HealthReminderKind::standing:
            if (options.standingEnabled != opening.standingEnabled)
                reminder.enabled = options.standingEnabled;
            break;
        case HealthReminderKind::water:
            if (options.waterEnabled != opening.waterEnabled)
                reminder.enabled = options.waterEnabled;
            break;
        case HealthReminderKind::eyeRest:
            if (options.eyeRestEnabled != opening.eyeRestEnabled)
                reminder.enabled = options.eyeRestEnabled;
            break;
        default: break;
        }
    }
    // A switch can differ from opening and still match the scheduler: if water was turned on
    // elsewhere meanwhile, turning it on here changes nothing and no update is sent.
    if (reminders != current)
        scheduler.update(reminders);
    // 6. The change itself asks the user to verify first.
    if (options.verifiesRestore != opening.verifiesRestore)
        changeRestoreVerification(options.verifiesRestore);
}

namespace {

// The text a configuration shows: its own, else the built-in message.
QString shownText(const NimboTextConfiguration &text) { return text.text(); }

} // namespace

// Edits are laid over copies of the live values, and each setter is called once with the finished
// copy.
void Nimbrella::applyOnboardingAppearance(const NimboOnboardingOptions &options, const NimboOnboardingOptions &opening)
{
    // 1. Only the tidal pair; the window shows the other values but does not edit them.
    if (options.appearance.tidalColors != opening.appearance.tidalColors) {
        NimboAppearance appearance = nimboAppearance;
        appearance.tidalColors = options.appearance.tidalColors;
        setNimboAppearance(appearance);
    }
    // 2.
    if (options.style != opening.style)
        setNimboStyle(options.style);
    // 3.
    NimboTextConfiguration text = nimboText;
    if (options.text.enabled != opening.text.enabled)
        text.enabled = options.text.enabled;
    // Comparing the shown texts keeps an unedited built-in message from being stored as the user's
    // own.
    if (shownText(options.text) != shownText(opening.text))
        text.setText(shownText(options.text));
    if (text.enabled != nimboText.enabled || shownText(text) != shownText(nimboText))
        setNimboText(text);
    // 4.
    NimboClockConfiguration clock = nimboClock;
    if (options.clock.enabled != opening.clock.enabled)
        clock.enabled = options.clock.enabled;
    if (options.clock.style != opening.clock.style)
        clock.style = options.clock.style;
    bool optionsTaken = false;
    // Both styles are checked, so options edited for the style that is not selected are kept too.
    for (NimboClockStyle style : {NimboClockStyle::digital, NimboClockStyle::flip}) {
        if (options.clock.optionsFor(style) == opening.clock.optionsFor(style))
            continue;
        clock.styleOptions.insert(style, options.clock.optionsFor(style));
        optionsTaken = true;
    }
    // Changed style options count through the flag alone; they are not compared with the live
    // clock.
    if (clock.enabled == nimboClock.enabled && clock.style == nimboClock.style && !optionsTaken)
        return;
    setNimboClock(clock);
}
