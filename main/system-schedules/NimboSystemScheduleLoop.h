#pragma once

#include "main/system-schedules/NimboMorvitTakeOver.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "main/system-schedules/NimboWakemond.h"
#include "platform/Clock.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The application controller's system-schedule state: the store, the
// refresh timer (notices, menu; never runs an action) and the due timer
// (claims and runs), the token of the reconciliation in flight, sleep, and
// the counter that makes work started before a sleep or clock change stale.
struct NimboSystemScheduleLoop
{
    // The settings window's system-schedule pane, while it exists; the pane
    // fills these when it is built and clears them when it goes.
    struct Pane
    {
        std::function<void(bool preservingUnchangedRows)> reload;
        std::function<void(const QString &title, const QString &detail)> report;
        std::function<void(const std::optional<QUuid> &ruleID)> setExecuting;
        std::function<void()> showHistory;
        std::function<void()> openNewRule;
        // Hands the pane the mode's hold, meeting mode and mirroring protection.
        std::function<void()> syncModePolicy;
    };

    std::shared_ptr<NimboSystemScheduleStore> store;
    // The wake-daemon client.
    std::unique_ptr<NimboWakemond> wakemond;
    std::unique_ptr<ClockTimer> refreshTimer;
    // Seconds until the refresh timer fires, as armed (for the menu and tests).
    std::optional<double> refreshDelay;
    std::unique_ptr<ClockTimer> dueTimer;
    // The due instant the due timer was armed for.
    double dueDate = 0;
    std::optional<QUuid> reconciliationID;
    bool sleeping = false;
    int sleepGeneration = 0;
    // The error of the last read, while the file cannot be read.
    std::optional<QString> unreadable;
    std::optional<Pane> pane;
    // Where the take-over and the legacy clean-up act.
    NimboMorvitEnvironment morvit;

    void dropDueTimer() { dueTimer.reset(); }
};
