/*
 * Stores the idle-mode settings as a binary property list and reads them back. decode is strict
 * about types, while load always returns usable settings by falling back to defaults.
 */
#include "main/modes/NimboIdleModePreferences.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

const QList<int> &NimboIdleModePreferences::durationChoices()
{
    static const QList<int> choices{1, 5, 10, 15, 30, 60, 120, 360};
    return choices;
}

std::optional<NimboIdleModePreferences> NimboIdleModePreferences::decode(const QByteArray &data)
{
    const PropertyList::DecodeResult decoded = PropertyList::decode(data, 64 * 1024, 8, 64);
    if (!decoded.ok() || decoded.value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = decoded.value.toMap();
    const QVariant enabled = map.value(QStringLiteral("enabled"));
    const QVariant minutes = map.value(QStringLiteral("minutes"));
    if (enabled.typeId() != QMetaType::Bool || minutes.typeId() != QMetaType::LongLong)
        return std::nullopt;
    NimboIdleModePreferences preferences;
    preferences.enabled = enabled.toBool();
    const qint64 stored = minutes.toLongLong();
    // A number too large for int becomes 0, which is not among the choices, so load turns it into
    // 5.
    preferences.minutes = stored >= INT_MIN && stored <= INT_MAX ? int(stored) : 0;
    if (map.contains(QStringLiteral("targetID"))) {
        const QVariant target = map.value(QStringLiteral("targetID"));
        const QUuid id = target.typeId() == QMetaType::QString ? QUuid::fromString(target.toString()) : QUuid();
        // A target that is present but unreadable rejects the whole data; a missing one is
        // allowed.
        if (id.isNull())
            return std::nullopt;
        preferences.targetID = id;
    }
    return preferences;
}

NimboIdleModePreferences NimboIdleModePreferences::load(const UserDefaults &from)
{
    NimboIdleModePreferences preferences = decode(from.dataValue(storageKey)).value_or(NimboIdleModePreferences());
    // Restricts the minutes to the listed choices: a stored 7 becomes 5. The other fields are
    // kept.
    if (!durationChoices().contains(preferences.minutes))
        preferences.minutes = 5;
    return preferences;
}

QByteArray NimboIdleModePreferences::encode() const
{
    // Widened to 64 bits to match the LongLong that decode insists on.
    QVariantMap map{{QStringLiteral("enabled"), enabled}, {QStringLiteral("minutes"), qint64(minutes)}};
    if (targetID)
        map.insert(QStringLiteral("targetID"), targetID->toString(QUuid::WithoutBraces).toUpper());
    return PropertyList::encode(map, PropertyList::Format::Binary);
}
