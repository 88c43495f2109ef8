// The player card's automation tools: where the card shows and how it looks.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"

#include <QJsonObject>

namespace {

// The match is exact and case-sensitive: "Album" gives nothing, which the caller reports as an
// invalid argument.
std::optional<NimboPlayerPresentation> playerPresentationNamed(const QString &name)
{
    if (name == QLatin1String("compact"))
        return NimboPlayerPresentation::compact;
    if (name == QLatin1String("album"))
        return NimboPlayerPresentation::album;
    return std::nullopt;
}

QString playerPresentationName(NimboPlayerPresentation presentation)
{
    return presentation == NimboPlayerPresentation::album ? QStringLiteral("album") : QStringLiteral("compact");
}

} // namespace

// An empty result means that the call names neither of the two tools handled here; refusals and
// failures come back as results of their own.
std::optional<NimboAutomationResult> Nimbrella::automationPlayerTools(const NimboAutomationCall &call)
{
    if (call.tool == QLatin1String("set_player_displays")) {
        // The same reading as the rest reminder cards' displays.
        const auto target = automationDisplayTarget(call.arguments);
        // The target holds either a refusal or a choice. The refusal is tested first, because
        // std::get throws when the other alternative is held.
        if (const auto *refusal = std::get_if<NimboAutomationResult>(&target))
            return *refusal;
        const auto &chosen = std::get<NimboRestReminderDisplayTarget>(target);
        setNimboPlayerDisplayTarget(chosen);
        return automationDisplayTargetResult(chosen);
    }
    if (call.tool == QLatin1String("set_player_style")) {
        const QJsonValue style = call.arguments.value(QStringLiteral("style"));
        // A missing style is an undefined value, not a string, so it takes the same path as an
        // unknown name.
        const auto presentation = style.isString() ? playerPresentationNamed(style.toString()) : std::nullopt;
        if (!presentation)
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("style"));
        // A valid name can still be turned down, which is reported as the player being
        // unavailable, not as a bad argument.
        if (!setPlayerPresentation(*presentation))
            return NimboAutomationResult::failure(
                QStringLiteral("player_unavailable"),
                QStringLiteral("Show the player during an active rest session before changing its style."));
        // The answer is read from the member, so it reports the style now in force instead of
        // echoing the argument.
        return NimboAutomationResult::success({{QStringLiteral("style"), playerPresentationName(playerPresentation)}});
    }
    return std::nullopt;
}
