#pragma once

#include "main/styles/NimboEnum.h"

class UserDefaults;

// The look of the backdrop behind the centred attention card.
enum class NimboReminderBackdropEffect { dimOnly, softBlur, strongBlur, custom };

template<>
struct NimboEnumCases<NimboReminderBackdropEffect>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"dimOnly", "softBlur", "strongBlur", "custom"});
};

// The person's backdrop choice: an effect, and the dimming and blur (percent,
// 0 to 100) that the custom effect uses. Read fresh from the settings whenever
// it is needed; what is drawn also follows the desktop's reduce-transparency
// setting, which callers pass in.
struct NimboReminderBackdrop
{
    NimboReminderBackdropEffect effect = NimboReminderBackdropEffect::dimOnly;
    int customDim = 72;
    int customBlur = 0;

    static NimboReminderBackdrop fromDefaults(const UserDefaults &defaults);
    // The custom percentages are written only for the custom effect, so a
    // later switch back to it finds the last custom values again.
    void save(UserDefaults &defaults) const;

    NimboReminderBackdropEffect effectiveEffect(bool reduceTransparency) const;
    int dimPercent(bool reduceTransparency) const;
    int blurPercent(bool reduceTransparency) const;

    bool operator==(const NimboReminderBackdrop &) const = default;
};
