#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// The commands of the status menu. The application controller binds each one
// (holding itself weakly); an item whose command is unbound stays disabled.
// Commands that name a value receive the item's represented object.
struct NimboStatusMenuCommands
{
    // Cover toggle and restore.
    std::function<void()> toggleCover;
    std::function<void()> restore;
    std::function<void()> exitCustomMode;
    std::function<void()> exitMeetingMode;
    std::function<void(const QString &displayIdentifier)> chooseWorkDisplayAndRest;

    // Rest settings and appearance.
    std::function<void()> showRestHistory;
    std::function<void(const QString &style)> selectStyle;
    std::function<void()> toggleNimboText;
    std::function<void()> toggleNimboClock;
    std::function<void(const QString &cardKey)> toggleCardVisibility;
    std::function<void()> showDisplayStyleAssignments;
    std::function<void()> showDisplayStyleLibrary;

    // Modes and power.
    std::function<void(const QString &automationName)> selectOperationMode;
    std::function<void(const QString &powerMode)> selectKeepAwakeMode;
    std::function<void(const QString &powerMode)> selectRestPowerMode;
    std::function<void()> showRestPowerSettings;

    // Reminders.
    std::function<void()> toggleHealthReminderPause;
    std::function<void()> toggleHealthRemindersEnabled;
    std::function<void()> addReminderFromMenu;
    std::function<void()> createReminderFromSelection;
    std::function<void()> showReminderList;
    std::function<void()> showHealthReminderSettings;

    // Rest schedules; the skip item carries the skip token its refresher set.
    std::function<void(const QVariant &skipToken)> skipNextRestScheduleFromMenu;
    std::function<void()> toggleRestSchedules;
    std::function<void()> addRestScheduleFromMenu;
    std::function<void()> showRestScheduleSettings;
    std::function<void()> showRestScheduleHistory;

    // System schedules; the toggle carries the wanted paused state (a bool).
    std::function<void(const QVariant &paused)> toggleSystemSchedules;
    std::function<void()> addSystemScheduleFromMenu;
    std::function<void()> showSystemScheduleSettings;
    std::function<void()> showSystemScheduleHistory;
    // After an unreadable schedule file: keep it aside and start empty, paused.
    std::function<void()> startSystemSchedulesEmpty;

    // Closing items.
    std::function<void()> checkForUpdates;
    std::function<void()> showSettings;
    std::function<void()> quitNimbrella;

    // The menu is about to open: the controller refreshes it (and prepares the
    // brightness controls and the reminder scheduler).
    std::function<void()> menuWillOpen;
};

// Steps of the refresh that belong to other components; each is skipped when
// unbound.
struct NimboStatusMenuRefreshHooks
{
    std::function<void()> refreshMeetingStatusMenu;
    std::function<void()> refreshDisplayMenu;
    std::function<void()> refreshHealthReminderMenu;
    std::function<void()> refreshRestScheduleMenu;
    std::function<void()> refreshSystemScheduleMenu;
    std::function<void()> hideSystemNotices;
    std::function<void(bool available)> syncSetupGuideAvailability;
    // Also refreshes the status item's appearance.
    std::function<void()> refreshKeepAwakeMenu;
};
