#pragma once

#include <QString>

#include <optional>

// Where a card shown during rest goes: chosen automatically, on every rest
// display, on every connected display, or on one display.
struct NimboRestReminderDisplayTarget
{
    enum class Mode { automatic, restScope, allDisplays, specificDisplay };

    Mode mode = Mode::automatic;
    std::optional<QString> displayID;

    static NimboRestReminderDisplayTarget automatic() { return {Mode::automatic, std::nullopt}; }
    static NimboRestReminderDisplayTarget restScope() { return {Mode::restScope, std::nullopt}; }
    static NimboRestReminderDisplayTarget allDisplays() { return {Mode::allDisplays, std::nullopt}; }
    // A display without an identifier cannot be targeted: automatic instead.
    static NimboRestReminderDisplayTarget specificDisplay(const QString &id)
    {
        if (id.isEmpty())
            return automatic();
        return {Mode::specificDisplay, id};
    }

    bool operator==(const NimboRestReminderDisplayTarget &) const = default;
};
