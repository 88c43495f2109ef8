#pragma once

#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/CalendarMath.h"
#include "main/shell/Localization.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Schedules in Berlin's zone, whose clock changes the tests cross.
inline const CalendarMath &berlin()
{
    static const CalendarMath calendar(QStringLiteral("Europe/Berlin"));
    return calendar;
}

inline double at(int y, int mo, int d, int h, int mi, int s = 0) { return *berlin().date(y, mo, d, h, mi, s); }

inline NimboSystemRule weeklyRule(NimboSystemAction action, int hour, int minute, QSet<int> days = {1, 2, 3, 4, 5, 6, 7})
{
    NimboSystemRule rule;
    rule.id = QUuid::createUuid();
    rule.action = action;
    rule.hour = hour;
    rule.minute = minute;
    rule.weekdays = days;
    rule.enabled = true;
    return rule;
}

inline NimboSystemRule oneTimeRule(NimboSystemAction action, double day, int hour, int minute)
{
    NimboSystemRule rule = weeklyRule(action, hour, minute, {});
    rule.oneTimeDate = day;
    return rule;
}

// A store on a scratch folder with a clock the test sets; schedules run.
struct StoreFixture
{
    double now = at(2026, 6, 1, 12, 0);
    QString folder = TestSupport::scratchDirectory() + QStringLiteral("/SystemActions");
    NimboSystemScheduleStore store{folder, berlin(), [this] { return now; }};

    StoreFixture() { store.setPaused(false); }

    NimboSystemScheduleSnapshot read() const { return store.snapshot(); }
    // Saves as the editor does; the clock stands where the test put it.
    void add(const NimboSystemRule &rule) { store.save(rule, false); }
    // Writes the snapshot as it stands, past the store's checks.
    void put(const NimboSystemScheduleSnapshot &snapshot) const;
};

// The store error a call throws.
inline NimboSystemScheduleError::Kind errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const NimboSystemScheduleError &e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return NimboSystemScheduleError::Kind::file;
}
