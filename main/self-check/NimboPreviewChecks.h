#pragma once

#include "main/covers/NimboDisplay.h"
#include "main/self-check/NimboPreviewReport.h"
#include "main/styles/NimboClockConfiguration.h"

#include <functional>
#include <optional>

class Nimbrella;

// Every Boolean, count and frame list of one self-check report; all local
// to one run.
struct NimboPreviewResults
{
    bool previewTitleOK = false;
    bool batteryIndicator = false, tidalGlow = false, tidalPalette = false, recoveryButton = false;
    bool customText = false, clock = false, clockDateEditing = false, rightClickScope = false;
    bool allDisplayShortcut = false, reminderDefault = false;
    int registered = 0;
    bool meetingMode = false, presentationProtection = false;
    bool restReconnect = false, brightnessAutomation = false, restScenes = false, modeShortcuts = false;
    bool randomRest = false, scheduledRest = false, restAutomation = false, workDisplay = false, reminderQueue = false;
    bool protectedRest = false, onboardingLaunchPolicy = false, shortRest = false, displayStyleMenu = false;
    bool styleContentSamples = false, stylePositionPreview = false, playerStyleSession = false, youTubeCover = false;
    QList<QRectF> framesDuringBlack;
    bool black = false, manualPreviewClose = false, manualRestore = false, remainedCovered = false;
    bool focusUnchanged = false, layoutUnchanged = false, selectedDisplayOnly = false, emptySelection = false;
    bool numberedDefaults = false;
    int registeredDigits = 0;
    bool independent = false, clearPersists = false, resetWorks = false, blockingModeWorks = false;
    bool customVisuals = false;

    // Every Boolean field of lines 1 to 21 (counts and frame lists aside).
    bool allPassed(const NimboPreviewBaseline &baseline) const;
};

// The run's own checks of the covers, the restore button, text and clock,
// display scope and shortcuts, and the order of the scenarios after them.
// Each check fills its fields of the results and leaves the controller as
// its description says.
class NimboPreviewChecks
{
public:
    NimboPreviewChecks(Nimbrella &controller, const NimboPreviewBaseline &baseline, NimboPreviewResults &results);

    std::optional<NimboDisplay> firstDisplay() const;
    std::optional<NimboDisplay> lastDisplay() const;

    void previewTitleAndBattery();
    void restoreButtonAndPreviewClose();
    void blackCover();
    void backgrounds();
    void textAndClock();
    void manualRestoreAndBlocking();
    void clockDateEditing();
    void selection();
    void rightClickScope();
    void allDisplaysShortcut();
    void shortcutDefaults();
    void shortcutLifecycle();
    // The scenarios between the presentation gate and the last one.
    void scenarios(const std::optional<NimboDisplay> &first, const std::optional<NimboDisplay> &last);
    // The last, asynchronous scenario; `completion` gets its outcome once.
    void entryScriptShortcuts(std::function<void(bool)> completion);
    // Whether the program is ending (a signal, the session's end): the steps
    // not run yet are skipped and keep their fields false.
    bool interrupted() const;

private:
    QList<QRectF> displayFrames(const QList<NimboDisplay> &displays) const;
    QList<NimboDisplay> connected() const;

    Nimbrella &c;
    // The flip clock with its date line as the clock check stored it.
    NimboClockConfiguration m_savedClock;
    const NimboPreviewBaseline &m_baseline;
    NimboPreviewResults &r;
};
