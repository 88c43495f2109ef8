/*
 * Turns delivery choices into their stored text and back, and reads the choice for each category
 * from the user defaults. Settings are applied from general to specific, so a missing or invalid
 * one leaves the earlier choice in place.
 */
#include "main/reminders/NimboReminderDeliveries.h"

#include "platform/UserDefaults.h"

QString rawValue(NimboReminderDelivery delivery)
{
    switch (delivery) {
    case NimboReminderDelivery::systemNotification: return QStringLiteral("systemNotification");
    case NimboReminderDelivery::floatingWindow: return QStringLiteral("floatingWindow");
    case NimboReminderDelivery::screenOverlay: return QStringLiteral("screenOverlay");
    }
    return {};
}

std::optional<NimboReminderDelivery> reminderDeliveryFromRaw(const QString &raw)
{
    // Compares against rawValue, so both directions share one set of names. A new delivery needs
    // an entry here as well as in the switch, or its stored text would be refused.
    for (auto d : {NimboReminderDelivery::systemNotification, NimboReminderDelivery::floatingWindow,
                   NimboReminderDelivery::screenOverlay})
        if (raw == rawValue(d))
            return d;
    return std::nullopt;
}

static std::optional<NimboReminderDelivery> storedDelivery(const UserDefaults &defaults, const QString &key)
{
    const QVariant v = defaults.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return reminderDeliveryFromRaw(v.toString());
}

NimboReminderDeliveries NimboReminderDeliveries::fromDefaults(const UserDefaults &defaults)
{
    NimboReminderDeliveries d;
    // The shared key must be read first. With "systemNotification" here and "floatingWindow" under
    // the custom key, health ends as systemNotification and custom as floatingWindow.
    if (auto legacy = storedDelivery(defaults, QStringLiteral("healthReminderDelivery")))
        d.health = d.custom = *legacy;
    if (auto health = storedDelivery(defaults, QStringLiteral("healthReminderHealthDelivery")))
        d.health = *health;
    if (auto custom = storedDelivery(defaults, QStringLiteral("healthReminderCustomDelivery")))
        d.custom = *custom;
    return d;
}
