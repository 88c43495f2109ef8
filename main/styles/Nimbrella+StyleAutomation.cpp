// Automation tools over what the covers show: the saved rest styles (listing,
// choosing, their card switches and order), overlay visibility, the default
// background, random backgrounds and the menu-bar icon.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/automation/NimboAutomationStyleOverlay.h"
#include "main/cards/NimboAgendaPreferences.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/styles/StyleValues.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>

namespace {

// Each overlay preference has three states. An empty optional is its own state and gives the word
// for "follow", while true and false give the words for "show" and "hide". An empty value must not
// be read as false.
QString visibilityWord(const std::optional<bool> &value)
{
    // This test has to come first, because the next line dereferences the optional.
    if (!value)
        return NimboAutomationOverlays::rawValue(NimboAutomationOverlayVisibility::follow);
    return NimboAutomationOverlays::rawValue(*value ? NimboAutomationOverlayVisibility::show : NimboAutomationOverlayVisibility::hide);
}

// Absent = none; present but not a UUID string = false.
bool readUuid(const QJsonObject &arguments, const char *key, std::optional<QUuid> &out)
{
    // Only a missing key counts as absent. An explicit JSON null is defined but is not a string,
    // so it is refused.
    const QJsonValue value = arguments.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    // QUuid does not report a parse error; it gives a null UUID for malformed text, and the next
    // test turns that into a refusal.
    const QUuid id(value.toString());
    if (id.isNull())
        return false;
    // Written only on full success. After a true return, an empty out therefore means the key was
    // absent, and a caller that needs the ID must test for that too.
    out = id;
    return true;
}

NimboAutomationResult unknownStyle()
{
    return NimboAutomationResult::failure(QStringLiteral("style_unavailable"),
                                          QStringLiteral("Choose a saved style from list_display_styles."));
}

// Both texts are read as Latin-1, so they have to stay within that character set.
NimboAutomationResult styleToolFailure(const char *code, const char *message)
{
    return NimboAutomationResult::failure(QLatin1String(code), QLatin1String(message));
}

bool isStyleOverlay(const QString &name)
{
    return NimboAutomationOverlays::overlayFromRawValue(name).has_value();
}

// An argument that belongs to another argument's value ("style" "media").
NimboAutomationResult onlyWith(const char *argument, const char *condition)
{
    // The argument gets its quotes here, but the condition brings its own. For "media_loop" the
    // answer reads: "media_loop" goes only with "style" "media".
    return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("\"%1\" goes only with %2.")
                                                         .arg(QLatin1String(argument), QLatin1String(condition)));
}

} // namespace

// Compares the tool name with those handled here, one after the other. An empty return means that
// no name matched. Refused calls still return a result, so the caller can tell "not one of these
// tools" from "failed".
std::optional<NimboAutomationResult> Nimbrella::performStyleAutomation(const NimboAutomationCall &call)
{
    NimboDisplayStyleLibrary &library = displayStyles();
    const QJsonObject &arguments = call.arguments;
    // Hands out a copy of the style, or nothing for an unknown ID. Changes to the copy reach the
    // library only through save().
    auto findStyle = [&library](const QUuid &id) -> std::optional<NimboDisplayStyle> {
        for (const NimboDisplayStyle &style : library.styles())
            if (style.id == id)
                return style;
        return std::nullopt;
    };

    if (call.tool == QLatin1String("list_display_styles")) {
        QJsonArray rows;
        for (const NimboDisplayStyle &style : library.styles()) {
            QJsonObject visibility;
            // preference(overlay) yields a pointer to a member of the style, so one loop reads the
            // field of each overlay without naming it. A newly added overlay appears here once
            // allOverlays() lists it.
            for (NimboAutomationStyleOverlay overlay : NimboAutomationOverlays::allOverlays())
                visibility.insert(NimboAutomationOverlays::rawValue(overlay),
                                  visibilityWord(style.*NimboAutomationOverlays::preference(overlay)));
            rows.append(QJsonObject{{QStringLiteral("id"), StyleValues::uuidText(style.id)},
                                    {QStringLiteral("name"), style.name},
                                    {QStringLiteral("overlay_visibility"), visibility}});
        }
        QJsonObject assignments;
        for (auto it = library.assignments().cbegin(); it != library.assignments().cend(); ++it)
            assignments.insert(it.key(), StyleValues::uuidText(it.value()));
        const std::optional<QUuid> defaultID = library.defaultStyleID();
        // The default_style_id key is present in every answer. It is JSON null when the library
        // has no default, so a client need not tell a missing key from an unset one.
        return NimboAutomationResult::success(
            {{QStringLiteral("styles"), rows},
             {QStringLiteral("default_style_id"), defaultID ? QJsonValue(StyleValues::uuidText(*defaultID)) : QJsonValue(QJsonValue::Null)},
             {QStringLiteral("assignments"), assignments}});
    }

    if (call.tool == QLatin1String("set_display_style")) {
        // The display is optional, but a value of another type must not pass as "no display",
        // which is a different request.
        const QJsonValue display = arguments.value(QStringLiteral("display_id"));
        if (!display.isUndefined() && !display.isString())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("display_id"),
                                                             QStringLiteral("a display ID from list_rest_displays"));
        std::optional<QUuid> styleID;
        if (!readUuid(arguments, "style_id", styleID))
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("style_id"));
        // Both values may be empty at this point, so four combinations can reach setDisplayStyle,
        // which decides what each one means.
        return setDisplayStyle(styleID, display.isString() ? std::optional<QString>(display.toString()) : std::nullopt);
    }

    if (call.tool == QLatin1String("set_style_overlay_visibility")) {
        std::optional<QUuid> styleID;
        // readUuid accepts a missing key, so the second test is what makes the ID compulsory for
        // this tool.
        if (!readUuid(arguments, "style_id", styleID) || !styleID)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("style_id"));
        const QString overlayName = arguments.value(QStringLiteral("overlay")).toString();
        const auto overlay = NimboAutomationOverlays::overlayFromRawValue(overlayName);
        const QString word = arguments.value(QStringLiteral("visibility")).toString();
        const auto visibility = NimboAutomationOverlays::visibilityFromRawValue(word);
        if (!overlay)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("overlay"));
        if (!visibility)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("visibility"));
        // Asked after the arguments are checked but before the style is looked up. A malformed
        // call gets the argument error even while styles are locked against change.
        if (!canChangeDisplayStyle())
            return NimboAutomationResult::failure(
                QStringLiteral("style_unavailable"),
                QStringLiteral("End preview, Black Screen Mode, screen lock or restore verification before changing a style."));
        std::optional<NimboDisplayStyle> style = findStyle(*styleID);
        if (!style)
            return unknownStyle();
        // The two preference() overloads differ: the one for a visibility gives the value to
        // store, the one for an overlay gives the field to store it in.
        const std::optional<bool> value = NimboAutomationOverlays::preference(*visibility);
        const NimboStyleOverlaySwitch preference = NimboAutomationOverlays::preference(*overlay);
        // The optionals are compared as wholes, so an empty one and one holding false count as
        // different. An equal value skips the save, and the call still succeeds.
        if ((*style).*preference != value) {
            (*style).*preference = value;
            library.save(*style);
        }
        return NimboAutomationResult::success({{QStringLiteral("style_id"), StyleValues::uuidText(*styleID)},
                                               {QStringLiteral("overlay"), overlayName},
                                               {QStringLiteral("visibility"), word}});
    }

    if (call.tool == QLatin1String("move_display_style")) {
        // Here the state is tested before the arguments, so during a rest even a malformed call is
        // answered with rest_active.
        if (!canEditSystemSchedules())
            return NimboAutomationResult::failure(QStringLiteral("rest_active"),
                                                  QStringLiteral("End rest or preview before reordering styles."));
        std::optional<QUuid> styleID;
        if (!readUuid(arguments, "style_id", styleID) || !styleID)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("style_id"));
        const QString direction = arguments.value(QStringLiteral("direction")).toString();
        // Stays empty for a missing, non-string or unknown direction, which one test below then
        // refuses.
        std::optional<NimboDisplayStyleLibrary::Move> move;
        if (direction == QLatin1String("top"))
            move = NimboDisplayStyleLibrary::Move::top;
        else if (direction == QLatin1String("up"))
            move = NimboDisplayStyleLibrary::Move::up;
        else if (direction == QLatin1String("down"))
            move = NimboDisplayStyleLibrary::Move::down;
        if (!move)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("direction"));
        // Only the existence of the style matters here; the copy is dropped and the library moves
        // its own entry by ID.
        if (!findStyle(*styleID))
            return unknownStyle();
        library.move(*styleID, *move);
        // The order is read from the library after the move, so the answer shows the order that
        // now holds rather than one worked out from the request.
        QJsonArray ids;
        for (const NimboDisplayStyle &style : library.styles())
            ids.append(StyleValues::uuidText(style.id));
        return NimboAutomationResult::success({{QStringLiteral("style_ids"), ids}});
    }

    if (call.tool == QLatin1String("set_overlay"))
        return setOverlayByAutomation(call);
    if (call.tool == QLatin1String("set_appearance"))
        return setAppearanceByAutomation(arguments);
    if (call.tool == QLatin1String("set_random_appearance"))
        return setRandomAppearanceByAutomation(call);

    if (call.tool == QLatin1String("set_menu_bar_icon")) {
        // The switch is an optional on the call itself, so a call that lacks it is refused instead
        // of being taken as "off".
        if (!call.enabled)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
        setMenuBarIconVisibility(*call.enabled);
        // Reports what the defaults hold after the change, not the value that was asked for.
        return NimboAutomationResult::success({{QStringLiteral("enabled"), NimboStatusItem::showsMenuBarIcon(defaults)}});
    }
    return std::nullopt;
}

// Works in three stages: check the arguments, check that the covers are in a state that allows a
// change, then take one of three routes, for text or clock, for the agenda, or for a card. A
// refusal in the first two stages leaves everything as it was.
NimboAutomationResult Nimbrella::setOverlayByAutomation(const NimboAutomationCall &call)
{
    const QJsonValue overlayValue = call.arguments.value(QStringLiteral("overlay"));
    if (!call.enabled)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
    const QString overlay = overlayValue.toString();
    const bool known = overlay == QLatin1String("text") || overlay == QLatin1String("clock")
        || overlay == QLatin1String("agenda") || isStyleOverlay(overlay);
    if (!overlayValue.isString() || !known)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("overlay"));
    const bool enabled = *call.enabled;
    const QJsonValue scope = call.arguments.value(QStringLiteral("scope"));
    // Presence alone decides. Since "global" is the only word accepted, a JSON null or any other
    // value is refused by the next test and never treated as "no scope".
    const bool global = !scope.isUndefined();
    if (global && scope != QJsonValue(QStringLiteral("global")))
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("scope"));
    // Text, clock and agenda take no scope. The message builds its list from allOverlays(), so it
    // keeps up with the enumeration; the join supplies the inner quotes and the format string the
    // outer pair.
    if (global && !isStyleOverlay(overlay)) {
        QStringList overlays;
        for (NimboAutomationStyleOverlay each : NimboAutomationOverlays::allOverlays())
            overlays << NimboAutomationOverlays::rawValue(each);
        return NimboAutomationFrontEnd::invalidArguments(
            QStringLiteral("\"scope\" goes only with the overlays \"%1\".").arg(overlays.join(QStringLiteral("\", \""))));
    }
    if (screenIsLocked)
        return styleToolFailure("screen_locked", "Unlock the computer first.");
    if (operationMode == OperationMode::blackScreen || coverLook.scheduledRestPreview)
        return styleToolFailure("overlays_unavailable", "Exit Black Screen Mode or close the schedule preview before changing visibility.");

    if (overlay == QLatin1String("text") || overlay == QLatin1String("clock")) {
        const NimboPositionTarget target = overlay == QLatin1String("text") ? NimboPositionTarget::text : NimboPositionTarget::clock;
        // The setter itself can refuse, and its false result must be passed on, or the answer
        // would claim a change that did not happen.
        if (!setTextOrClockVisibility(target, enabled))
            return styleToolFailure("overlays_unavailable", "Finish preview or verification before changing this overlay.");
    } else if (overlay == QLatin1String("agenda")) {
        // Through the store: it holds the preferences that the cards, the
        // status and its next save use.
        NimboAgendaPreferences preferences = agenda().preferences();
        preferences.enabled = enabled;
        agenda().setPreferences(preferences);
        refreshAgendaPresentation();
    } else {
        // With the global scope the answer below repeats the requested value. Without it, the
        // early return reports the state read back, so a card asked to show can still be answered
        // with enabled false.
        setCardVisibility(overlay, enabled, global, global);
        // Outside the global scope a card does not switch the agenda on: the
        // answer says whether the card now shows, as the status does.
        if (!global)
            return NimboAutomationResult::success({{QStringLiteral("overlay"), overlay}, {QStringLiteral("enabled"), isCardShown(overlay)}});
    }
    return NimboAutomationResult::success({{QStringLiteral("overlay"), overlay}, {QStringLiteral("enabled"), enabled}});
}

// Takes one of two forms: a single switch on its own, or a style with its options. For a style,
// the options go into a local copy of the appearance and are applied only after the last check.
// One bad option among several therefore changes nothing.
NimboAutomationResult Nimbrella::setAppearanceByAutomation(const QJsonObject &arguments)
{
    // The two switches stand alone.
    for (const char *key : {"restore_button_auto_hide", "rest_cursor_auto_hide"}) {
        const QJsonValue value = arguments.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isBool())
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"), QLatin1String(key));
        // The key is known to be present, so a size of 1 means it stands alone. A switch sent
        // together with "style" gives a size of 2 and is refused before anything is written.
        if (arguments.size() != 1)
            return NimboAutomationFrontEnd::invalidArguments(
                QStringLiteral("Give \"%1\" alone, without other arguments.").arg(QLatin1String(key)));
        const bool on = value.toBool();
        if (qstrcmp(key, "restore_button_auto_hide") == 0) {
            // The stored value is the source; the settings window is only told to follow, and only
            // when it has been opened and still exists.
            defaults.setValue(QStringLiteral("restoreButtonAutoHide"), on);
            if (settingsOpened && m_settings)
                m_settings->syncRestoreButtonAutoHide(on);
        } else {
            defaults.setValue(QStringLiteral("hidePointerInBlackScreen"), on);
            // The pointer state is reset after the new value is stored and before the tick below.
            resetCoverPointer();
            if (settingsOpened && m_settings)
                m_settings->syncRestCursorAutoHide(on);
        }
        // A rest follows the new choice without waiting for the pointer to move.
        if (isPointerTracking())
            tickPointerTracking();
        return NimboAutomationResult::success({{QLatin1String(key), on}});
    }

    const QJsonValue styleValue = arguments.value(QStringLiteral("style"));
    if (styleValue.isUndefined())
        return NimboAutomationFrontEnd::invalidArguments(
            QStringLiteral("Give \"style\" (%1), or \"restore_button_auto_hide\" or \"rest_cursor_auto_hide\" alone.")
                .arg(NimboAutomationFrontEnd::schemaExpectation(QStringLiteral("set_appearance"), QStringLiteral("style"))));
    // A value that is not a string converts to an empty text here, so the test below also checks
    // the type.
    const std::optional<NimboStyle> kind = NimboEnum::fromRawValue<NimboStyle>(styleValue.toString());
    if (!styleValue.isString() || !kind)
        return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"), QStringLiteral("style"));
    const std::optional<NimboDisplayStyle> defaultStyle = defaultDisplayStyle();
    // Starts from the look in force, that of the default style or else the application's own, so
    // options the call leaves out keep their present values.
    NimboAppearance appearance = defaultStyle ? defaultStyle->appearance : nimboAppearance;
    const bool media = *kind == NimboStyle::media, ribbed = *kind == NimboStyle::ribbed;
    // Later steps rely on this refusal. The loop and autoplay options dereference mediaAsset
    // without a test of their own, which holds because they are reached only for the media style
    // and it has an asset from here on.
    if (media && !appearance.mediaAsset)
        return styleToolFailure("media_required", "Choose a media file or video link in Nimbrella first.");
    auto present = [&arguments](const char *key) { return arguments.contains(QLatin1String(key)); };
    auto flag = [&arguments](const char *key) { return arguments.value(QLatin1String(key)); };

    if (present("media_sizing")) {
        const QString sizing = flag("media_sizing").toString();
        std::optional<NimboMediaSizing> value;
        if (flag("media_sizing").isString())
            value = NimboMediaSizingName::fromRawValue(sizing);
        // Fit with the style is tested before the value. A call that is wrong in both ways learns
        // first that the option does not belong there; the other options below keep this order.
        if (!media)
            return onlyWith("media_sizing", "\"style\" \"media\"");
        if (!value)
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"), QStringLiteral("media_sizing"));
        appearance.mediaSizing = *value;
    }
    if (present("media_loop")) {
        if (!media)
            return onlyWith("media_loop", "\"style\" \"media\"");
        if (!flag("media_loop").isBool())
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"), QStringLiteral("media_loop"));
        // Looping needs a video with an end. identifiedLive may be unset, and that counts as not
        // live.
        if (appearance.mediaAsset->kind != NimboMediaAsset::Kind::video || appearance.mediaAsset->identifiedLive.value_or(false))
            return styleToolFailure("media_loop_unavailable", "Choose a video that supports looping in Nimbrella first.");
        appearance.mediaLoopOverride = flag("media_loop").toBool();
    }
    if (present("media_autoplay")) {
        if (!media)
            return onlyWith("media_autoplay", "\"style\" \"media\"");
        if (!flag("media_autoplay").isBool())
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"), QStringLiteral("media_autoplay"));
        // Less strict than looping: a live video may start by itself, so only the kind of the
        // asset is tested.
        if (appearance.mediaAsset->kind != NimboMediaAsset::Kind::video)
            return styleToolFailure("media_autoplay_unavailable", "Choose a video in Nimbrella first.");
        appearance.mediaAutoPlay = flag("media_autoplay").toBool();
    }
    // Records that at least one ribbed option was accepted. It decides both whether the appearance
    // is stored when there is no default style and whether the answer lists the ribbed values.
    bool ribbedGiven = false;
    for (const char *key : {"ribbed_condensation", "ribbed_condensation_motion"}) {
        if (!present(key))
            continue;
        if (!ribbed)
            return onlyWith(key, "\"style\" \"ribbed\"");
        if (!flag(key).isBool())
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"), QLatin1String(key));
        (qstrcmp(key, "ribbed_condensation") == 0 ? appearance.ribbedCondensation : appearance.ribbedCondensationMotion) =
            flag(key).toBool();
        ribbedGiven = true;
    }
    // The amount arrives as a whole percentage. 35 is accepted, while 12.5 is refused because
    // dropping its fraction gives 12.
    if (present("ribbed_condensation_amount")) {
        const QJsonValue amount = flag("ribbed_condensation_amount");
        const double value = amount.toDouble(-1);
        if (!ribbed)
            return onlyWith("ribbed_condensation_amount", "\"style\" \"ribbed\"");
        if (!amount.isDouble() || value != double(int(value)) || value < 0 || value > 100)
            return NimboAutomationFrontEnd::invalidSchemaArgument(QStringLiteral("set_appearance"),
                                                                  QStringLiteral("ribbed_condensation_amount"));
        // Kept as a fraction from 0 to 1, so 35 becomes 0.35.
        appearance.ribbedCondensationAmount = value / 100;
        ribbedGiven = true;
    }
    const bool mediaGiven = present("media_sizing") || present("media_loop") || present("media_autoplay");

    // With a default style, background and options are written in one update, which also ends its
    // random background so that the chosen kind stays.
    if (defaultStyle) {
        updateDefaultDisplayStyle([&](NimboDisplayStyle &style) {
            style.background = *kind;
            style.appearance = appearance;
            style.usesLegacyRandomBackground = false;
        });
    } else {
        // Without options the copy equals the present appearance, so only the kind needs to
        // change. With options, they are stored before the kind is selected.
        if (mediaGiven || ribbedGiven)
            setNimboAppearance(appearance);
        selectFixedAppearance(*kind);
    }
    QJsonObject result{{QStringLiteral("style"), NimboEnum::rawValue(*kind)}};
    // One ribbed option brings all three values into the answer, including those the call left
    // out.
    if (ribbedGiven) {
        result.insert(QStringLiteral("ribbed_condensation"), appearance.ribbedCondensation);
        result.insert(QStringLiteral("ribbed_condensation_motion"), appearance.ribbedCondensationMotion);
        // Rounding is needed to give back the percentage that came in: 0.29 * 100 is slightly
        // below 29 in binary floating point, and truncation would answer 28.
        result.insert(QStringLiteral("ribbed_condensation_amount"), qRound(appearance.ribbedCondensationAmount * 100));
    }
    return NimboAutomationResult::success(result);
}

// Edits a copy of the stored random settings and stores it only after every check has passed, so a
// refused call changes nothing.
NimboAutomationResult Nimbrella::setRandomAppearanceByAutomation(const NimboAutomationCall &call)
{
    const QJsonValue all = call.arguments.value(QStringLiteral("all_available"));
    if (!call.enabled)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
    if (!all.isUndefined() && !all.isBool())
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("all_available"));
    // Starting from the stored settings lets a call that gives only "enabled" keep the earlier
    // selection and mode.
    NimboRandomAppearance random = NimboRandomAppearance::fromDefaults(defaults);
    const QJsonValue styles = call.arguments.value(QStringLiteral("styles"));
    if (!styles.isUndefined()) {
        // An absent all_available converts to false, so a list of styles is refused only beside an
        // explicit true.
        if (all.toBool())
            return onlyWith("styles", "\"all_available\" false or left out");
        if (!styles.isArray() || styles.toArray().isEmpty())
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("styles"));
        // Collected apart from the settings, so one bad name refuses the whole list. Duplicates
        // are refused as well, since the set would otherwise swallow them silently.
        QSet<NimboStyle> chosen;
        for (const QJsonValue &name : styles.toArray()) {
            const std::optional<NimboStyle> kind = NimboEnum::fromRawValue<NimboStyle>(name.toString());
            if (!name.isString() || !kind || chosen.contains(*kind))
                return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("styles"));
            chosen.insert(*kind);
        }
        random.selectedStyles = chosen;
        // Naming styles implies leaving the "all" mode, even when the call does not say so.
        random.usesAllStyles = false;
    } else if (all.isBool()) {
        // Changes the mode alone. The selected styles stay stored and count again once "all" is
        // switched off.
        random.usesAllStyles = all.toBool();
    }
    random.enabled = *call.enabled;
    const std::optional<NimboDisplayStyle> defaultStyle = defaultDisplayStyle();
    // The asset is taken from the default style when there is one, otherwise from the
    // application's own appearance; the pool depends on whether it exists.
    const bool hasMedia = (defaultStyle ? defaultStyle->appearance : nimboAppearance).mediaAsset.has_value();
    // An empty pool blocks only switching on. Switching off must work whatever is selected.
    if (random.enabled && random.pool(hasMedia).isEmpty())
        return styleToolFailure("no_available_styles", "Select at least one available appearance before enabling randomization.");
    setRandomAppearance(random);
    // The default style carries its own random flag, which has to follow the setting just stored.
    // Choosing a fixed style in setAppearanceByAutomation clears the same flag.
    updateDefaultDisplayStyle([&random](NimboDisplayStyle &style) { style.usesLegacyRandomBackground = random.enabled; });
    QStringList names;
    // as_const keeps the range loop from detaching the implicitly shared set, which would copy it.
    for (NimboStyle kind : std::as_const(random.selectedStyles))
        names << NimboEnum::rawValue(kind);
    // A QSet has no defined order, so sorting gives the same answer for the same selection.
    names.sort();
    // While all_available is true, "styles" still lists the stored selection, not everything that
    // may be shown.
    return NimboAutomationResult::success({{QStringLiteral("enabled"), random.enabled},
                                           {QStringLiteral("all_available"), random.usesAllStyles},
                                           {QStringLiteral("styles"), QJsonArray::fromStringList(names)}});
}
