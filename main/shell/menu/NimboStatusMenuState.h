#pragma once

#include <QList>
#include <QString>

#include <optional>

// What the status menu refresh reads of the application controller's state.
// The controller fills one per refresh; nothing in it is kept between calls.
struct NimboStatusMenuState
{
    // Same cases, in the same order, as the controller's operation mode.
    enum class OperationMode { daily, meeting, blackScreen };

    // A connected display offered when choosing the work display.
    struct Display
    {
        QString identifier;
        QString name; // already made unique among the offered displays
    };

    OperationMode operationMode = OperationMode::daily;
    bool previewShows = false;              // the cover state is `preview`
    std::optional<QString> customModeName;  // the active custom mode, if any

    // Counts, each computed once per refresh.
    int connectedCount = 0;      // connected displays (or the test override list)
    int targetCount = 0;         // displays of the current cover scope
    bool restSession = false;    // a rest display session exists
    int sessionTargetCount = 0;  // display identifiers of the session, 0 without one
    int onlineCount = 0;         // the session's targets connected now
    int coveredCount = 0;        // cover windows showing

    bool scopeIsCovered = false;
    bool canStartCoveringDisplays = false;
    bool canChooseWorkDisplayToRest = false;
    bool keepWorkDisplay = false;       // setting "keepWorkDisplay"
    bool workDisplayStored = false;     // a work display identifier is stored
    QList<Display> orderedDisplays;     // in display-number order
    // Text of the shortcut registered for the cover scope, absent when none is.
    std::optional<QString> scopeShortcut;
    bool screenIsLocked = false;
    bool restoreAuthenticationPending = false;
    bool restoreTransitionInProgress = false;

    // Availability of entries.
    bool canAccessDisplayBrightness = false;
    bool canOpenSettings = false;
    bool canEditSystemSchedules = false;
    bool hasProtectedRest = false;
    bool canShowSystemActionNotices = true;
    bool settingsOpened = false; // the settings window has been created
};
