/*
 * Turns a display style into a settings dictionary and back. fromSaved() starts from a new style
 * and overwrites it field by field, refusing the entry only when the id, name or background cannot
 * be used. saved() is its counterpart and leaves out optional choices that are none, except the
 * reminders position, whose absence has a meaning of its own when read. Both use the same key
 * names, so a renamed key has to change in both, and in savedStyleKeys() if it is listed there.
 */
#include "main/styles/NimboDisplayStyle.h"

#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"

namespace {

const QString kRemindersPosition = QStringLiteral("remindersPosition");
const QString kGlobal = QStringLiteral("global");

using StyleValues::enumOf;

template<typename E>
void insertEnum(QVariantMap &map, const QString &key, const std::optional<E> &value)
{
    if (value)
        map.insert(key, NimboEnum::rawValue(*value));
}

// A point with a NaN or infinite coordinate is left out, since clamping cannot turn NaN into a
// position. Others are pulled into the unit square: (1.3, 0.4) is stored as [1.0, 0.4].
void insertPoint(QVariantMap &map, const QString &key, const std::optional<QPointF> &point)
{
    if (!point || !std::isfinite(point->x()) || !std::isfinite(point->y()))
        return;
    map.insert(key, QVariantList{std::clamp(point->x(), 0.0, 1.0), std::clamp(point->y(), 0.0, 1.0)});
}

} // namespace

NimboDisplayStyle::NimboDisplayStyle(const QString &name)
    : id(QUuid::createUuid())
    , name(name)
{
}

// Leaves out "id" and also "usesLegacyRandomBackground", although saved() can write both. The set
// is built on the first call and shared afterwards.
const QSet<QString> &NimboDisplayStyle::savedStyleKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("name"), QStringLiteral("background"), QStringLiteral("appearance"), QStringLiteral("text"),
        QStringLiteral("clock"), QStringLiteral("showsEvents"), QStringLiteral("showsReminders"),
        QStringLiteral("showsPlayer"), QStringLiteral("showsBattery"), QStringLiteral("showsAppReminders"),
        QStringLiteral("agendaPosition"), QStringLiteral("remindersPosition"), QStringLiteral("playerPosition"),
        QStringLiteral("batteryPosition"), QStringLiteral("appReminderPosition"),
        QStringLiteral("agendaCustomPosition"), QStringLiteral("remindersCustomPosition"),
        QStringLiteral("playerCustomPosition"),
    };
    return keys;
}

std::optional<NimboDisplayStyle> NimboDisplayStyle::fromSaved(const QVariantMap &saved)
{
    using namespace StyleValues;
    // 1. Start from a new style.
    NimboDisplayStyle style;

    // 2. Identity, name and background are required.
    const auto id = uuid(saved.value(QStringLiteral("id")));
    const auto name = string(saved.value(QStringLiteral("name")));
    const auto background = enumOf<NimboStyle>(saved, QStringLiteral("background"));
    // The trimmed name only decides whether there is a name at all; the text is kept below with
    // its outer spaces.
    if (!id || !name || trimmed(*name).isEmpty() || !background)
        return std::nullopt;
    // Replaces the fresh identifier from the constructor, so that references stored elsewhere by
    // identifier still find this style.
    style.id = *id;
    style.name = *name;
    style.background = *background;

    // 3. Legacy random flag, appearance.
    style.usesLegacyRandomBackground =
        boolean(saved.value(QStringLiteral("usesLegacyRandomBackground"))).value_or(false);
    // Has to come before the rename below, which looks at the media asset read here as well as at
    // the background and name.
    style.appearance = NimboAppearance::fromSaved(StyleValues::dictionaryOf(saved, QStringLiteral("appearance")));

    // 4. Older versions named the built-in picture's style after a lake.
    if (style.background == NimboStyle::media && style.appearance.mediaAsset
        && style.appearance.mediaAsset->bundledLake.value_or(false)
        && (style.name == QStringLiteral("暮湖") || style.name == QStringLiteral("Twilight Lake")))
        style.name = L("落基星空");

    // 5. Text and clock.
    style.text = NimboTextConfiguration::fromSaved(StyleValues::dictionaryOf(saved, QStringLiteral("text")));
    style.clock = NimboClockConfiguration::fromSaved(StyleValues::dictionaryOf(saved, QStringLiteral("clock")));

    // 6. Overlay choices. An absent reminders position is an older style whose
    // reminder cards shared the agenda's position.
    style.showsEvents = boolean(saved.value(QStringLiteral("showsEvents")));
    style.showsReminders = boolean(saved.value(QStringLiteral("showsReminders")));
    style.showsPlayer = boolean(saved.value(QStringLiteral("showsPlayer")));
    style.showsBattery = boolean(saved.value(QStringLiteral("showsBattery")));
    style.showsAppReminders = boolean(saved.value(QStringLiteral("showsAppReminders")));
    style.agendaPosition = enumOf<NimboOverlayCardPosition>(saved, QStringLiteral("agendaPosition"));
    // Any string under this key is judged by itself and does not fall back to the agenda's
    // position. Only a missing or non-string value copies it, which is why agendaPosition is read
    // first.
    if (const auto reminders = string(saved.value(kRemindersPosition)))
        style.remindersPosition = NimboEnum::fromRawValue<NimboOverlayCardPosition>(*reminders);
    else
        style.remindersPosition = style.agendaPosition;
    style.playerPosition = enumOf<NimboOverlayCardPosition>(saved, QStringLiteral("playerPosition"));
    style.agendaCustomPosition = pointArray(saved.value(QStringLiteral("agendaCustomPosition")));
    style.remindersCustomPosition = pointArray(saved.value(QStringLiteral("remindersCustomPosition")));
    style.playerCustomPosition = pointArray(saved.value(QStringLiteral("playerCustomPosition")));
    style.batteryPosition = enumOf<NimboRestReminderPosition>(saved, QStringLiteral("batteryPosition"));
    style.appReminderPosition = enumOf<NimboRestReminderPosition>(saved, QStringLiteral("appReminderPosition"));
    return style;
}

QVariantMap NimboDisplayStyle::saved() const
{
    QVariantMap s;
    s.insert(QStringLiteral("id"), StyleValues::uuidText(id));
    s.insert(QStringLiteral("name"), name);
    s.insert(QStringLiteral("background"), NimboEnum::rawValue(background));
    // Written only when true; fromSaved() reads a missing key as false, so nothing is lost.
    if (usesLegacyRandomBackground)
        s.insert(QStringLiteral("usesLegacyRandomBackground"), true);
    s.insert(QStringLiteral("appearance"), appearance.saved());
    s.insert(QStringLiteral("text"), text.saved());
    s.insert(QStringLiteral("clock"), clock.saved());
    // Pairs each key with a pointer to its optional, so the loop dereferences twice: once for the
    // optional, once for its value. A choice of false is still written; only none leaves the key
    // out.
    const std::pair<const char *, const std::optional<bool> *> flags[] = {
        {"showsEvents", &showsEvents},   {"showsReminders", &showsReminders},
        {"showsPlayer", &showsPlayer},   {"showsBattery", &showsBattery},
        {"showsAppReminders", &showsAppReminders},
    };
    for (const auto &[key, flag] : flags)
        if (*flag)
            s.insert(QLatin1String(key), **flag);
    insertEnum(s, QStringLiteral("agendaPosition"), agendaPosition);
    // Written even when none, because a missing key would make fromSaved() copy the agenda's
    // position. With the agenda placed and the reminders at none, leaving it out would tie the
    // reminders to the agenda on the next load.
    s.insert(kRemindersPosition, remindersPosition ? NimboEnum::rawValue(*remindersPosition) : kGlobal);
    insertEnum(s, QStringLiteral("playerPosition"), playerPosition);
    insertPoint(s, QStringLiteral("agendaCustomPosition"), agendaCustomPosition);
    insertPoint(s, QStringLiteral("remindersCustomPosition"), remindersCustomPosition);
    insertPoint(s, QStringLiteral("playerCustomPosition"), playerCustomPosition);
    insertEnum(s, QStringLiteral("batteryPosition"), batteryPosition);
    insertEnum(s, QStringLiteral("appReminderPosition"), appReminderPosition);
    return s;
}
