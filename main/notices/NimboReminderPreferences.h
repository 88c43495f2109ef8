#pragma once

#include "main/reminders/NimboReminderDeliveries.h"
#include "main/styles/OverlayEnumerations.h"

class UserDefaults;

// Readers of the reminder notice choices kept in the settings. Each reads
// afresh and gives the default for a missing or unreadable value.
namespace NimboReminderPreferences {

// "nimboReminderVisibility": how much of a reminder a rest cover shows.
NimboReminderVisibility visibility(const UserDefaults &defaults);
void setVisibility(UserDefaults &defaults, NimboReminderVisibility visibility);

// "lastCreatedCustomReminderDelivery": the delivery preselected for a new
// custom reminder, and the one the controller remembers after creating one.
NimboReminderDelivery lastUsedDeliveryForCreation(const UserDefaults &defaults);
void rememberDeliveryForCreation(UserDefaults &defaults, NimboReminderDelivery delivery);

} // namespace NimboReminderPreferences
