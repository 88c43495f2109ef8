#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// How a reminder reaches the user: by the system's notification service, or
// inside the application as a floating notice or a cover overlay.
enum class NimboReminderDelivery { systemNotification, floatingWindow, screenOverlay };

QString rawValue(NimboReminderDelivery delivery);
std::optional<NimboReminderDelivery> reminderDeliveryFromRaw(const QString &raw);

// The delivery of the health category and of the custom category.
struct NimboReminderDeliveries
{
    NimboReminderDelivery health = NimboReminderDelivery::screenOverlay;
    NimboReminderDelivery custom = NimboReminderDelivery::floatingWindow;

    // The legacy "healthReminderDelivery" sets both; the per-category keys
    // then replace their own field. Invalid values are ignored.
    static NimboReminderDeliveries fromDefaults(const UserDefaults &defaults);

    bool operator==(const NimboReminderDeliveries &) const = default;
};
