#pragma once

#include "main/styles/NimboStyle.h"

#include <QList>
#include <QSet>

#include <optional>

class UserDefaults;

// Lets each rest pick its background kind at random from a pool, avoiding
// the kind used last time. Stored under "randomRestAppearance".
struct NimboRandomAppearance
{
    static constexpr const char *kDefaultsKey = "randomRestAppearance";

    bool enabled = false;
    bool usesAllStyles = true;
    QSet<NimboStyle> selectedStyles = allStyles();

    bool operator==(const NimboRandomAppearance &) const = default;

    static QSet<NimboStyle> allStyles();

    static NimboRandomAppearance fromDefaults(const UserDefaults &defaults);
    void save(UserDefaults &defaults) const;

    // Every kind in order; without media when no media backdrop is available.
    static QList<NimboStyle> availableStyles(bool hasMedia);
    QList<NimboStyle> pool(bool hasMedia) const;
    // The kind for the next rest; `fixed` is the kind without randomness.
    NimboStyle choose(NimboStyle fixed, bool hasMedia, std::optional<NimboStyle> previous) const;
};
