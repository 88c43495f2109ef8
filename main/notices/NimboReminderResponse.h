#pragma once

#include <QtGlobal>

// An answer to a reminder notice, given by a card, a menu or the Escape key.
struct NimboReminderResponse
{
    enum class Kind { snooze, postpone, confirm, chooseDate, cancelDate, skipToday, dismiss };

    Kind kind = Kind::dismiss;
    int minutes = 0;  // snooze: remind again after that many minutes
    double date = 0;  // postpone: the new date, seconds since 2001-01-01 UTC

    static NimboReminderResponse snooze(int minutes) { return {Kind::snooze, minutes, 0}; }
    static NimboReminderResponse postpone(double date) { return {Kind::postpone, 0, date}; }
    static NimboReminderResponse confirm() { return {Kind::confirm, 0, 0}; }
    static NimboReminderResponse chooseDate() { return {Kind::chooseDate, 0, 0}; }
    static NimboReminderResponse cancelDate() { return {Kind::cancelDate, 0, 0}; }
    static NimboReminderResponse skipToday() { return {Kind::skipToday, 0, 0}; }
    static NimboReminderResponse dismiss() { return {Kind::dismiss, 0, 0}; }

    bool operator==(const NimboReminderResponse &) const = default;
};

// An answer to an advance notice of a system action: delay it, skip this
// occurrence, or close the notice (the action still runs).
struct NimboSystemNoticeResponse
{
    enum class Kind { snooze, skip, dismiss };

    Kind kind = Kind::dismiss;
    int minutes = 0;

    bool operator==(const NimboSystemNoticeResponse &) const = default;
};
