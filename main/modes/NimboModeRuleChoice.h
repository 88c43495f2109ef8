#pragma once

#include <QString>

#include <optional>

// One entry of a mode or workplace pop-up: what the item carries ("daily", a
// custom mode's or workplace's UUID string, empty for a placeholder), its
// title, and why the mode cannot be previewed now (none when it can).
struct NimboModeRuleChoice
{
    QString id;
    QString title;
    std::optional<QString> previewUnavailableReason;

    bool operator==(const NimboModeRuleChoice &) const = default;
};
