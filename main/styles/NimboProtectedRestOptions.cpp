/*
 * Keeps the display options of a protected rest as one binary property list in the user defaults.
 * load returns usable options in every case: it seeds them from the global reminder setting when
 * nothing is stored, and gives the standard ones when the record cannot be read. encoded and
 * decode walk the same flag table, so both sides agree on the keys. Decoding is all or nothing,
 * and a record that fails is copied aside before a later save can replace it.
 */
#include "main/styles/NimboProtectedRestOptions.h"

#include "platform/PropertyList.h"
#include "main/styles/StyleValues.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace {

// A record is one flat dictionary of six entries, so these bounds leave ample room and refuse
// anything bulkier.
constexpr qsizetype kMaxEncodedBytes = 4096;
constexpr int kMaxEncodedDepth = 2;
constexpr qsizetype kMaxEncodedNodes = 32;

// Every key listed here is required by decode. Adding one makes records saved without it
// unreadable.
const std::pair<const char *, bool NimboProtectedRestOptions::*> kFlags[] = {
    {"showsPlayerControls", &NimboProtectedRestOptions::showsPlayerControls},
    {"showsTrackInfo", &NimboProtectedRestOptions::showsTrackInfo},
    {"showsAgenda", &NimboProtectedRestOptions::showsAgenda},
    {"showsCustomText", &NimboProtectedRestOptions::showsCustomText},
    {"showsClock", &NimboProtectedRestOptions::showsClock},
};

} // namespace

// A missing value, one that is not a string and an unknown name all give automatic.
NimboReminderVisibility reminderVisibility(const UserDefaults &defaults)
{
    const auto name = StyleValues::string(defaults.value(QStringLiteral("nimboReminderVisibility")));
    return name ? NimboEnum::fromRawValue<NimboReminderVisibility>(*name).value_or(NimboReminderVisibility::automatic)
                : NimboReminderVisibility::automatic;
}

QByteArray NimboProtectedRestOptions::encoded() const
{
    QVariantMap record;
    for (const auto &[key, field] : kFlags)
        record.insert(QLatin1String(key), this->*field);
    // Stored by case name: cases may be reordered, but renaming one makes saved records fail to
    // decode.
    record.insert(QStringLiteral("reminders"), NimboEnum::rawValue(reminders));
    return PropertyList::encode(record, PropertyList::Format::Binary);
}

std::optional<NimboProtectedRestOptions> NimboProtectedRestOptions::decode(const QByteArray &data)
{
    const PropertyList::DecodeResult parsed =
        PropertyList::decode(data, kMaxEncodedBytes, kMaxEncodedDepth, kMaxEncodedNodes);
    const auto record = parsed.ok() ? StyleValues::dictionary(parsed.value) : std::nullopt;
    if (!record)
        return std::nullopt;
    NimboProtectedRestOptions options;
    for (const auto &[key, field] : kFlags) {
        const auto flag = StyleValues::boolean(record->value(QLatin1String(key)));
        // A missing or non-boolean flag rejects the whole record, so no half-filled options get
        // out.
        if (!flag)
            return std::nullopt;
        options.*field = *flag;
    }
    const auto reminders = StyleValues::string(record->value(QStringLiteral("reminders")));
    const auto visibility = reminders ? NimboEnum::fromRawValue<NimboReminderVisibility>(*reminders) : std::nullopt;
    if (!visibility)
        return std::nullopt;
    options.reminders = *visibility;
    return options;
}

NimboProtectedRestOptions NimboProtectedRestOptions::load(UserDefaults &defaults)
{
    const QVariant stored = defaults.value(QLatin1String(kDefaultsKey));
    // 1. Not set yet: take the reminder visibility the user already chose.
    if (!stored.isValid()) {
        NimboProtectedRestOptions options = standard();
        const NimboReminderVisibility global = reminderVisibility(defaults);
        // Automatic becomes summary; any other choice is taken over. As the result is saved at
        // once, later changes to the global setting no longer reach these options.
        options.reminders = global == NimboReminderVisibility::automatic ? NimboReminderVisibility::summary : global;
        options.save(defaults);
        return options;
    }
    // 2.
    if (stored.typeId() == QMetaType::QByteArray)
        if (const auto decoded = decode(stored.toByteArray()))
            return *decoded;
    // 3. The damaged record stays where it is; a copy is kept aside once,
    // since the next save of the options replaces it.
    const QString aside = UnreadableSettings::asideKey(QLatin1String(kDefaultsKey));
    // The comparison avoids keeping the same damaged value aside again on each load.
    if (defaults.value(aside) != stored)
        UnreadableSettings::keepAside(defaults, QLatin1String(kDefaultsKey), stored);
    return standard();
}

void NimboProtectedRestOptions::save(UserDefaults &defaults) const
{
    const QByteArray data = encoded();
    // Empty data means encoding failed; the stored record is then left as it was.
    if (!data.isEmpty())
        defaults.setValue(QLatin1String(kDefaultsKey), data);
}
