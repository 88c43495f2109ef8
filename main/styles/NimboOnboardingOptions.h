#pragma once

#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/NimboTextConfiguration.h"

#include <QString>
#include <QUuid>

#include <optional>

// Which displays a rest covers, as the quick setup offers it.
struct NimboOnboardingScope
{
    enum class Kind { excluding, all, configured };
    Kind kind = Kind::all;
    // With `excluding`: the display that keeps working; none when keeping one
    // free was chosen but no display yet.
    std::optional<QString> workDisplayID;

    static NimboOnboardingScope excluding(const std::optional<QString> &display) { return {Kind::excluding, display}; }
    static NimboOnboardingScope all() { return {Kind::all, std::nullopt}; }
    static NimboOnboardingScope configured() { return {Kind::configured, std::nullopt}; }

    bool operator==(const NimboOnboardingScope &other) const
    {
        return kind == other.kind && (kind != Kind::excluding || workDisplayID == other.workDisplayID);
    }
};

// The choices of the quick setup: the window edits a copy and hands it back;
// the application controller applies what the user changed.
struct NimboOnboardingOptions
{
    NimboStyle style = NimboStyle::frosted;
    NimboAppearance appearance;
    NimboTextConfiguration text;
    NimboClockConfiguration clock;
    bool standingEnabled = false;
    bool waterEnabled = false;
    bool eyeRestEnabled = false;
    NimboOnboardingScope scope;
    bool verifiesRestore = false;
    bool autoHidesRestoreButton = false;
    std::optional<QUuid> defaultStyleID;
    std::optional<NimboDisplayStyle> editedDefaultStyle;
};
