/*
 * Stores two reminder choices as raw enum names and reads them back, with a default for a name
 * that matches no case. Nothing is cached, so a change made elsewhere in the settings shows at the
 * next read.
 */
#include "main/notices/NimboReminderPreferences.h"

#include "platform/UserDefaults.h"

namespace NimboReminderPreferences {

namespace {
const QString kVisibilityKey = QStringLiteral("nimboReminderVisibility");
const QString kLastDeliveryKey = QStringLiteral("lastCreatedCustomReminderDelivery");

QString storedString(const UserDefaults &defaults, const QString &key)
{
    const QVariant v = defaults.value(key);
    // The type is tested first because toString() would turn a stored number into text; an empty
    // string stands for no usable value.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
} // namespace

NimboReminderVisibility visibility(const UserDefaults &defaults)
{
    return NimboEnum::fromRawValue<NimboReminderVisibility>(storedString(defaults, kVisibilityKey))
        .value_or(NimboReminderVisibility::automatic);
}

void setVisibility(UserDefaults &defaults, NimboReminderVisibility visibility)
{
    defaults.setValue(kVisibilityKey, NimboEnum::rawValue(visibility));
}

NimboReminderDelivery lastUsedDeliveryForCreation(const UserDefaults &defaults)
{
    return reminderDeliveryFromRaw(storedString(defaults, kLastDeliveryKey)).value_or(NimboReminderDelivery::floatingWindow);
}

void rememberDeliveryForCreation(UserDefaults &defaults, NimboReminderDelivery delivery)
{
    defaults.setValue(kLastDeliveryKey, rawValue(delivery));
}

} // namespace NimboReminderPreferences
