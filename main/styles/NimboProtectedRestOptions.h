#pragma once

#include "main/styles/OverlayEnumerations.h"

#include <QByteArray>

#include <optional>

class UserDefaults;

// What the covers of a protected rest (one whose end needs verification)
// still show. Stored under "protectedRestOptions" as an encoded record.
struct NimboProtectedRestOptions
{
    static constexpr const char *kDefaultsKey = "protectedRestOptions";

    bool showsPlayerControls = false;
    bool showsTrackInfo = false;
    bool showsAgenda = false;
    bool showsCustomText = true;
    bool showsClock = true;
    NimboReminderVisibility reminders = NimboReminderVisibility::summary;

    bool operator==(const NimboProtectedRestOptions &) const = default;

    // The standard options are the default-constructed ones.
    static NimboProtectedRestOptions standard() { return {}; }

    // Missing: the standard options with the global reminder visibility,
    // written back. Undecodable: the standard options, the data left as it is.
    static NimboProtectedRestOptions load(UserDefaults &defaults);
    void save(UserDefaults &defaults) const;

    QByteArray encoded() const;
    // Needs all six keys with their types.
    static std::optional<NimboProtectedRestOptions> decode(const QByteArray &data);
};

// The global reminder visibility setting ("nimboReminderVisibility"):
// `automatic` when missing or unknown. Never writes.
NimboReminderVisibility reminderVisibility(const UserDefaults &defaults);
