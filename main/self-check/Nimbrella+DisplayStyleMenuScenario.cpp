// Scenario: the starter styles, the per-display entries of the status menu's
// style menu and the style tools of automation. It first checks, in a
// throw-away suite, what a new installation starts with.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/cards/NimboAgendaPreferences.h"
#include "main/notices/NimboReminderPreferences.h"
#include "main/rest/NimboBattery.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/views/NimboTextView.h"
#include "platform/AppPaths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QMenu>

namespace {

// The same key is used in the throw-away suite and in the user's own defaults; only the defaults
// object passed along tells them apart.
const QString kStyleLibraryKey = QStringLiteral("nimboDisplayStyleLibraryV2");

// Each overlay has three states: shown, hidden, or no value, which means it follows the general
// setting. No value is not equal to false, so a style that hides its overlays and one that leaves
// them open are told apart.
bool overlaysAll(const NimboDisplayStyle &style, const std::optional<bool> &value)
{
    return style.showsEvents == value && style.showsReminders == value && style.showsPlayer == value
        && style.showsBattery == value && style.showsAppReminders == value;
}

// Keeps the order, so comparing two of these lists also compares the order of the styles.
QStringList styleNames(const QList<NimboDisplayStyle> &styles)
{
    QStringList names;
    for (const NimboDisplayStyle &style : styles)
        names << style.name;
    return names;
}

// What a new installation starts with: first-setup defaults, the starter
// styles and their share form, and a library that keeps saved edits,
// assignments and removals across a reload. In a suite of its own, kept in
// the run's private folder: a run cut short here (interrupted, timed out,
// ended by the watchdog) leaves nothing beside the user's settings.
bool initialStylePresetsHold()
{
    // 1.
    const QString folder = AppPaths::runtime();
    if (folder.isEmpty() || !QDir(folder).exists())
        return false;
    // A new UUID for each run keeps two runs from sharing a suite.
    const QString name = QStringLiteral("local.prototype.nimbrella.preset-test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    UserDefaults suite(name, folder);
    // Wrapped in a lambda so that the suite is removed below after any outcome.
    auto check = [&]() -> bool {
        // 2.
        if (!Nimbrella::applyFirstSetupDefaults(suite))
            return false;
        // The agenda itself starts enabled, but its events and reminders start off, as do the
        // player and the battery.
        const NimboAgendaPreferences agenda = NimboAgendaPreferences::load(suite);
        if (!agenda.enabled || agenda.showEvents || agenda.showReminders || suite.boolValue(QStringLiteral("nimboPlayerEnabled"))
            || NimboRestBatteryPreferences::fromDefaults(suite).enabled
            || !suite.boolValue(QStringLiteral("hideAppRemindersOnRest"))
            || NimboReminderPreferences::visibility(suite) != NimboReminderVisibility::automatic)
            return false;
        // 3-6.
        NimboDisplayStyleLibrary library(suite);
        // The suite holds no styles yet, so this call has to install the starter styles, in their
        // own order.
        library.ensureDefaultStyle(false);
        const QList<NimboDisplayStyle> presets = NimboDisplayStyleLibrary::presetStyles();
        if (styleNames(library.styles()) != styleNames(presets))
            return false;
        // Taken as an optional because first() may not be called on an empty list. The first style
        // must be the default one.
        const std::optional<QUuid> firstID = library.styles().isEmpty() ? std::nullopt : std::optional(library.styles().first().id);
        if (library.defaultStyleID() != firstID || presets.isEmpty() || presets.last().name != L("日程一览"))
            return false;
        // 7.
        for (const NimboDisplayStyle &preset : presets)
            if (!overlaysAll(preset, preset.name == L("纯黑样式") ? std::optional(false) : std::nullopt))
                return false;
        // 8.
        for (qsizetype i = 0; i < std::min(library.styles().size(), presets.size()); ++i) {
            // Takes over the installed id, so that only a difference in content can fail the
            // comparison.
            NimboDisplayStyle copy = presets.at(i);
            copy.id = library.styles().at(i).id;
            const QByteArray installed = library.styles().at(i).shareData(), preset = copy.shareData();
            // Compared after decoding, so the byte layout doesn't matter. The type test is needed
            // because two failed decodings would otherwise count as equal.
            const QVariant a = PropertyList::decode(installed).value, b = PropertyList::decode(preset).value;
            if (installed.isEmpty() || preset.isEmpty() || a.typeId() != QMetaType::QVariantMap || a != b)
                return false;
        }
        // 9.
        if (library.styles().isEmpty())
            return false;
        // A copy: the library sees the new name and the hidden player only through save() below.
        NimboDisplayStyle saved = library.styles().first();
        saved.name = QStringLiteral("Custom saved style");
        saved.showsPlayer = false;
        library.save(saved);
        library.assign(saved.id, QStringLiteral("test-display"));
        // Removes a starter style, so that the reload can show it does not come back.
        if (!library.styles().isEmpty())
            library.remove(library.styles().last().id);
        // 10.
        const QVariant D1 = suite.value(kStyleLibraryKey);
        if (D1.typeId() != QMetaType::QVariantMap)
            return false;
        // 11.
        NimboDisplayStyleLibrary reloaded(suite);
        reloaded.ensureDefaultStyle(true);
        if (reloaded.styles().isEmpty() || reloaded.styles().first().name != QLatin1String("Custom saved style")
            || reloaded.styles().first().showsPlayer != false
            || reloaded.assignments().value(QStringLiteral("test-display")) != saved.id
            || styleNames(reloaded.styles()) != styleNames(library.styles()))
            return false;
        // 12.
        return suite.value(kStyleLibraryKey) == D1;
    };
    // The result is held while the suite is removed, so nothing of it outlives the check.
    const bool passed = check();
    suite.removePersistentDomain(name);
    return passed;
}

} // namespace

// Works on the user's own style library after the check in the throw-away suite. The steps first
// verify two starter styles, then drive the menu and the tools against the same library object,
// and finally put the styles and assignments back. Between stages it asks whether a stop was
// requested and, if so, ends with false.
bool Nimbrella::testDisplayStyleMenu()
{
    // 1.
    if (!initialStylePresetsHold() || NimboPreviewStop::requested(*this))
        return false;
    // 2, 3.
    clearNimbos(std::nullopt);
    // Remembers whether the key was stored at all, since value() alone does not show that.
    const bool libraryStored = defaults.containsPersistent(kStyleLibraryKey);
    const QVariant savedLibrary = defaults.value(kStyleLibraryKey);
    // Used by the early failures as well as by the clean-up at the end.
    auto writeBack = [&] {
        if (libraryStored)
            defaults.setValue(kStyleLibraryKey, savedLibrary);
        else
            defaults.remove(kStyleLibraryKey);
    };
    // A reference to the app's live library, so the steps see at once what the menu and the tools
    // change.
    NimboDisplayStyleLibrary &library = displayStyles();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4.
    library.ensureDefaultStyle(true);
    installStatusMenu();
    refreshMenu();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 5.
    const QList<std::pair<QString, QString>> displays = styleDisplays();
    if (displays.isEmpty()) {
        writeBack();
        return false;
    }
    const auto [displayID, displayName] = displays.first();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 6.
    const QList<NimboDisplayStyle> presets = NimboDisplayStyleLibrary::presetStyles();
    // Searched in the starter list and not in the library, where a user may have changed or
    // removed the style.
    const auto black = std::find_if(presets.cbegin(), presets.cend(), [](const NimboDisplayStyle &s) { return s.name == L("纯黑样式"); });
    // The test against the end comes first, so a missing style fails without being dereferenced.
    // Black means fully opaque black, with text, clock, date and all overlays off.
    const bool blackOK = black != presets.cend() && black->background == NimboStyle::solid
        && black->appearance.color.toQColor(1) == QColor::fromRgbF(0, 0, 0, 1) && !black->text.enabled && !black->clock.enabled
        && !black->clock.options().showsDate && overlaysAll(*black, false);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 7.
    const auto busy = std::find_if(library.styles().cbegin(), library.styles().cend(),
                                   [](const NimboDisplayStyle &s) { return s.text.usesBusyMacMessage; });
    bool busyOK = busy != library.styles().cend();
    // A copy of the style from before any change; the clean-up saves it back over whatever the
    // steps did.
    std::optional<NimboDisplayStyle> busyStyle;
    if (busyOK) {
        busyStyle = *busy;
        const NimboTextConfiguration &t = busyStyle->text;
        // The text is typed once, slowly, and does not loop, yet the loop interval still has its
        // value of 6. The overlays must all follow the general settings, which step 10 relies on.
        busyOK = t.enabled && t.opacity > 0 && !NimboTextView::isBlank(t) && t.text() == L("电脑正在忙") && t.position == NimboTextPosition::center
            && t.effect == NimboTextEffect::typewriter && t.typewriterSpeed == NimboTypewriterSpeed::relaxed && !t.typewriterLoops
            && t.typewriterLoopInterval == 6.0 && !busyStyle->clock.enabled && overlaysAll(*busyStyle, std::nullopt);
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 8.
    const std::optional<QUuid> defaultID = library.defaultStyleID();
    // From here on the busy style and the default id are used without further tests, so both must
    // exist.
    if (!blackOK || !busyOK || !defaultID) {
        writeBack();
        return false;
    }
    const NimboDisplayStyleLibrary::Assignments savedAssignments = library.assignments();
    // Works on its own copy, so removing the display does not touch the library. What is left
    // shows whether another display's assignment changed.
    auto othersOf = [&displayID](NimboDisplayStyleLibrary::Assignments assignments) {
        assignments.remove(displayID);
        return assignments;
    };
    if (NimboPreviewStop::requested(*this))
        return false;
    // 9.
    const bool wasRunning = automationRunning;
    automationRunning = true;
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    // Upper case without braces, the form in which the tools list and accept style ids.
    const QString busyID = busyStyle->id.toString(QUuid::WithoutBraces).toUpper();
    // Asks for the menu each time and returns null if there is none, which the helpers below treat
    // as a menu without entries.
    auto styleMenu = [this]() -> QMenu * { return statusMenu() ? statusMenu()->items().appearanceStyleMenu.data() : nullptr; };
    // An entry belongs to a display if it is visible, has a submenu and carries a string, the
    // display's identifier, as its data.
    auto displayEntries = [&styleMenu] {
        QList<QAction *> entries;
        if (QMenu *menu = styleMenu())
            for (QAction *item : menu->actions())
                if (item->isVisible() && item->menu() && item->data().typeId() == QMetaType::QString)
                    entries << item;
        return entries;
    };
    // Looked up again after each change, so no step depends on an action from before the menu was
    // updated.
    auto displayEntry = [&]() -> QAction * {
        for (QAction *item : displayEntries())
            if (item->data().toString() == displayID)
                return item;
        return nullptr;
    };
    // Qt reads a single & in an action's text as a shortcut mark, so names are stored with it
    // doubled: a style called "A & B" is found as "A && B".
    auto itemTitled = [](QMenu *menu, const QString &title) -> QAction * {
        for (QAction *item : menu ? menu->actions() : QList<QAction *>())
            if (item->text() == QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")))
                return item;
        return nullptr;
    };
    auto run = [&]() -> bool {
        // 10.
        const NimboAutomationResult listed = tools.performAutomation(QStringLiteral("list_display_styles"), {});
        if (!listed.isSuccess())
            return false;
        // Stays false if the style is not listed at all, so a missing entry fails like a wrong
        // one.
        bool follows = false;
        for (const QJsonValue &entry : listed.result().value(QStringLiteral("styles")).toArray())
            if (entry.toObject().value(QStringLiteral("id")).toString() == busyID)
                follows = entry.toObject().value(QStringLiteral("overlay_visibility")).toObject().value(QStringLiteral("player"))
                    == QJsonValue(QStringLiteral("follow"));
        if (!follows)
            return false;
        // 11, 12.
        auto setPlayer = [&](const QString &visibility) {
            return tools.performAutomation(QStringLiteral("set_style_overlay_visibility"),
                                           {{QStringLiteral("style_id"), busyID}, {QStringLiteral("overlay"), QStringLiteral("player")},
                                            {QStringLiteral("visibility"), visibility}});
        };
        // Reads the style from the library each time, as the copy in busyStyle does not change
        // with it.
        auto stored = [&]() -> std::optional<NimboDisplayStyle> {
            for (const NimboDisplayStyle &style : library.styles())
                if (style.id == busyStyle->id)
                    return style;
            return std::nullopt;
        };
        if (!setPlayer(QStringLiteral("show")).isSuccess() || !stored() || stored()->showsPlayer != true)
            return false;
        // Follow must remove the stored choice; leaving false behind would hide the player
        // instead.
        if (!setPlayer(QStringLiteral("follow")).isSuccess() || (stored() && stored()->showsPlayer.has_value()))
            return false;
        // 13.
        QStringList represented, expected;
        for (QAction *entry : displayEntries())
            represented << entry->data().toString();
        for (const auto &display : styleDisplays())
            expected << display.first;
        if (represented != expected)
            return false;
        // 14.
        QMenu *menu = styleMenu();
        // The item that opens the style library must stay last, below the display entries.
        if (!menu || menu->actions().isEmpty() || menu->actions().last()->text() != L("打开样式库…"))
            return false;
        // 15. Chosen as a person would.
        QAction *entry = displayEntry();
        // Looks inside the display's submenu, where the styles are listed under their names.
        QAction *choice = entry ? itemTitled(entry->menu(), busyStyle->name) : nullptr;
        if (!choice)
            return false;
        // Runs whatever is connected to the action, so the menu's own route to the library is
        // tried and not just the tool's.
        choice->trigger();
        // 16.
        const std::optional<NimboDisplayStyle> assigned = library.style(displayID);
        entry = displayEntry();
        if (!assigned || assigned->id != busyStyle->id || library.defaultStyleID() != defaultID
            || othersOf(library.assignments()) != othersOf(savedAssignments) || !entry
            || entry->text() != L("%@ · %@", displayName, busyStyle->name).replace(QLatin1Char('&'), QStringLiteral("&&")))
            return false;
        // The submenu must also tick the chosen style.
        choice = itemTitled(entry->menu(), busyStyle->name);
        if (!choice || !choice->isChecked())
            return false;
        // 17.
        if (!tools.performAutomation(QStringLiteral("set_display_style"), {{QStringLiteral("display_id"), displayID}}).isSuccess())
            return false;
        // For a display without an assignment, style() must give the default style and not an
        // empty result.
        const std::optional<NimboDisplayStyle> following = library.style(displayID);
        if (!following || following->id != *defaultID)
            return false;
        // 18.
        entry = displayEntry();
        // The item for following the default now carries the tick, so the menu agrees with the
        // library.
        QAction *follow = entry ? itemTitled(entry->menu(), L("跟随默认样式")) : nullptr;
        if (!follow || !follow->isChecked())
            return false;
        // 19.
        const NimboAutomationResult refused =
            tools.performAutomation(QStringLiteral("set_display_style"), {{QStringLiteral("display_id"), QStringLiteral("disconnected")}});
        return !refused.isSuccess() && refused.code() == QLatin1String("display_unavailable");
    };
    // Held until the clean-up is done, so a failed step is cleaned up after as well.
    const bool passed = run();
    if (NimboPreviewStop::requested(*this))
        return false;
    // Clean-up: automation, the busy style and the display's assignment as they were.
    automationRunning = wasRunning;
    library.save(*busyStyle);
    // A display that had no assignment gets none again, rather than a fixed link to the default
    // style.
    const auto previous = savedAssignments.constFind(displayID);
    library.assign(previous != savedAssignments.cend() ? std::optional<QUuid>(*previous) : std::nullopt, displayID);
    // Comes last because save() and assign() above store the library under the same key; written
    // earlier, the saved value would be replaced by theirs.
    writeBack();
    return passed;
}
