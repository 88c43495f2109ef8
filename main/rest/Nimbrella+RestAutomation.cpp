// The automation tools of rests: short rests and the ambient sound.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonValue>

#include <cmath>

namespace {

QJsonValue dateValue(const std::optional<QDateTime> &date)
{
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// A whole JSON number among `allowed`; anything else, null included, is refused.
std::optional<int> strictChoice(const QJsonValue &value, const QList<int> &allowed)
{
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (n != std::floor(n) || !allowed.contains(int(n)) || double(int(n)) != n)
        return std::nullopt;
    return int(n);
}

NimboAutomationResult restUnavailable(const char *message)
{
    return NimboAutomationResult::failure(QStringLiteral("rest_unavailable"), QString::fromLatin1(message));
}

} // namespace

std::optional<NimboAutomationResult> Nimbrella::automationRestTools(const NimboAutomationCall &call)
{
    if (call.tool == QLatin1String("start_short_rest"))
        return startShortRestFromAutomation(call.arguments);
    if (call.tool == QLatin1String("extend_short_rest"))
        return extendShortRestFromAutomation();
    if (call.tool == QLatin1String("set_ambient_sound"))
        return setAmbientSoundFromAutomation(call);
    return std::nullopt;
}

NimboAutomationResult Nimbrella::startShortRestFromAutomation(const QJsonObject &arguments)
{
    // 1.
    NimboRestDuration duration = NimboRestDuration::five;
    if (arguments.contains(QStringLiteral("minutes"))) {
        const std::optional<int> minutes = strictChoice(arguments.value(QStringLiteral("minutes")), {5, 15, 25});
        if (!minutes)
            return NimboAutomationFrontEnd::invalidArguments();
        duration = NimboRestDurations::fromMinutes(*minutes);
    }
    // 2.
    const bool soundGiven = arguments.contains(QStringLiteral("sound"));
    QString selection = preferredShortRestSound();
    if (soundGiven) {
        const QJsonValue value = arguments.value(QStringLiteral("sound"));
        if (!value.isString())
            return NimboAutomationFrontEnd::invalidArguments();
        selection = value.toString();
        if (!NimboRestSounds::selections().contains(selection))
            return NimboAutomationResult::failure(QStringLiteral("invalid_rest_sound"),
                                                  QStringLiteral("Choose mute, random, or a sound listed in the tool schema."));
    }
    // 3, 4.
    const std::optional<NimboRestSound> sound = NimboRestSounds::resolve(selection, std::nullopt, randomDraw());
    if (!startRestSession(duration, sound))
        return restUnavailable("No short rest can start in the current display or session state.");
    // 5.
    if (soundGiven)
        setPreferredShortRestSound(selection);
    // 6.
    NimboRestSoundPlayer &player = restSounds();
    const std::optional<NimboRestSound> playing =
        player.source() == NimboRestSoundPlayer::Source::rest ? player.activeSound() : std::nullopt;
    return NimboAutomationResult::success(
        {{QStringLiteral("resting"), true},
         {QStringLiteral("ends_at"), dateValue(timedRest ? std::optional(timedRest->deadline) : std::nullopt)},
         {QStringLiteral("sound_selection"), selection},
         {QStringLiteral("sound"), playing ? QJsonValue(NimboRestSounds::rawValue(*playing)) : QJsonValue(QJsonValue::Null)}});
}

NimboAutomationResult Nimbrella::extendShortRestFromAutomation()
{
    const QDateTime now = m_platform.clock().now();
    if (!extendTimedRest(now) || !timedRest)
        return restUnavailable("No active short rest can be extended in the current session.");
    return NimboAutomationResult::success({{QStringLiteral("ends_at"), dateValue(timedRest->deadline)},
                                           {QStringLiteral("remaining_seconds"), timedRest->secondsRemaining(now)}});
}

NimboAutomationResult Nimbrella::setAmbientSoundFromAutomation(const NimboAutomationCall &call)
{
    // 1.
    if (!canControlAmbientSound())
        return NimboAutomationResult::failure(QStringLiteral("ambient_sound_unavailable"),
                                              QStringLiteral("Unlock the Mac and end protected rest before changing ambient sound."));
    // 2.
    if (!call.enabled)
        return NimboAutomationFrontEnd::invalidArguments();
    const bool enabled = *call.enabled;
    const QJsonObject &arguments = call.arguments;
    // 3–5. With "enabled" false none of the three may be given.
    std::optional<QString> selection;
    std::optional<int> volume, minutes;
    for (const char *key : {"sound", "volume_percent", "duration_minutes"})
        if (!enabled && arguments.contains(QLatin1String(key)))
            return NimboAutomationFrontEnd::invalidArguments();
    if (enabled) {
        selection = preferredAmbientSound();
        if (arguments.contains(QStringLiteral("sound"))) {
            const QJsonValue value = arguments.value(QStringLiteral("sound"));
            if (!value.isString() || !NimboRestSounds::ambientSelections().contains(value.toString()))
                return NimboAutomationFrontEnd::invalidArguments();
            selection = value.toString();
        }
        if (arguments.contains(QStringLiteral("volume_percent"))) {
            volume = strictChoice(arguments.value(QStringLiteral("volume_percent")), NimboRestSounds::ambientVolumeLevels);
            if (!volume)
                return NimboAutomationFrontEnd::invalidArguments();
        }
        if (arguments.contains(QStringLiteral("duration_minutes"))) {
            minutes = strictChoice(arguments.value(QStringLiteral("duration_minutes")), NimboRestSounds::ambientDurations);
            if (!minutes)
                return NimboAutomationFrontEnd::invalidArguments();
        }
    }
    // 6, 7.
    if (changeAmbientSound(selection, volume, minutes))
        return NimboAutomationResult::failure(QStringLiteral("ambient_sound_playback_failed"),
                                              QStringLiteral("The ambient sound could not play on the current audio output."));
    // 8.
    NimboRestSoundPlayer &player = restSounds();
    const bool ambient = player.source() == NimboRestSoundPlayer::Source::ambient;
    const std::optional<NimboRestSound> sound = ambient ? player.activeSound() : std::nullopt;
    return NimboAutomationResult::success(
        {{QStringLiteral("playing"), ambient && sound.has_value()},
         {QStringLiteral("sound"), sound ? QJsonValue(NimboRestSounds::rawValue(*sound)) : QJsonValue(QJsonValue::Null)},
         {QStringLiteral("sound_selection"), preferredAmbientSound()},
         {QStringLiteral("volume_percent"), ambientVolume()},
         {QStringLiteral("duration_minutes"), ambientDuration()},
         {QStringLiteral("ends_at"), dateValue(player.ambientEndsAt())}});
}
