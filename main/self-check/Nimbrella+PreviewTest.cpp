// The self-check run ("--preview-test"): it clears its suite, records the
// baseline, runs the built-in checks and the scenarios in a fixed order,
// prints the report and ends the process with the run's status.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/restore/RestorePanel.h"
#include "main/self-check/NimboCoverInspection.h"
#include "main/self-check/NimboPreviewChecks.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboPreviewWatchdog.h"
#include "platform/ActiveWindow.h"
#include "platform/DisplaySystem.h"
#include "platform/HotKeys.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

namespace {

// Cleared at the start of every run, so that a suite left by an earlier run
// behaves as a fresh one.
const char *const kClearedKeys[] = {
    "selectedDisplayIdentifiers", "displayShortcutSlots", "shortcutBuiltInDisplay", "disabledShortcuts",
    "displayShortcutBindings", "overlayShortcutBindings", "modeShortcutBindings", "shortcutCode", "shortcutModifiers",
    "allowsMouseThrough", "frostStrength", "frostStrengthFraction", "frostOpacity", "solidNimboColor",
    "ribbedNimboColor", "ribbedNimboWidth", "ribbedNimboTransparency", "ribbedNimboTextureStrength",
    "tidalFirstColor", "tidalSecondColor", "nimboStyle", "nimboOverlayText", "nimboOverlayClock",
    "restoreButtonPosition", "restoreButtonCustomPosition", "restoreButtonStyle", "restoreButtonAutoHide",
    "rightClickNimboScope", "rightClickDisplayIdentifiers", "rightClickTogglesNimbo", "verifyRestore",
    "randomRestAppearance", "restBatteryPreferences"};

// The last scenario waits for entry scripts (at most about 8 s by itself).
constexpr std::chrono::seconds kLastScenarioLimit{20};

NimboPreviewWatchdog &previewWatchdog() { return NimboPreviewWatchdog::shared(); }

void printReportLine(const NimboPreviewReport &report)
{
    std::fputs(report.line().toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The desktop's active window, whichever program shows it. Where the
// desktop does not say, only whether our own program holds the keyboard.
std::optional<quint64> frontmostNow(const Platform &platform)
{
    if (ActiveWindow *active = platform.activeWindow()) {
        // The run has not been back to the event loop: a window that closed
        // or came to the front meanwhile may not be taken in yet.
        active->refresh();
        const std::optional<ActiveWindow::Window> window = active->current();
        return window ? std::optional<quint64>(window->id) : std::nullopt;
    }
    // Qt can still take a window it has hidden for the focus window (on
    // Wayland nothing tells it the keyboard left a surface that is gone):
    // only a shown one means Nimbrella holds the keyboard.
    const QWindow *focus = QGuiApplication::focusWindow();
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && focus && focus->isVisible())
        return quint64(::getpid());
    return std::nullopt;
}

QList<QRectF> currentScreenFrames(const DisplaySystem &displays)
{
    QList<QRectF> frames;
    for (const DisplayInfo &display : displays.displays())
        frames << QRectF(display.frame);
    return frames;
}

} // namespace

// ---- The run --------------------------------------------------------------------

void Nimbrella::runPreviewTest()
{
    // 1.
    for (const char *key : kClearedKeys)
        defaults.remove(QLatin1String(key));
    // 2.
    NimboPreviewBaseline baseline;
    baseline.mouseThroughWasOff = !defaults.boolValue(QStringLiteral("allowsMouseThrough"));
    baseline.toggleWasOff = !defaults.boolValue(QStringLiteral("rightClickTogglesNimbo"));
    defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    defaults.setValue(QStringLiteral("rightClickTogglesNimbo"), true);
    // 3.
    baseline.frontmost = frontmostNow(m_platform);
    baseline.frontmostKnown = m_platform.activeWindow() != nullptr;
    baseline.framesBefore = currentScreenFrames(m_platform.displays());
    // 4, 5.
    previewWatchdog().arm("frosted", NimboPreviewWatchdog::kStepLimit);
    preview(false, std::nullopt);
    baseline.frosted = matchesScreens(baseline.framesBefore);
    for (CoverWindow *cover : std::as_const(covers))
        if (!NimboCoverInspection::showsFrost(cover))
            baseline.frosted = false;
    previewWatchdog().disarm();
    // 6.
    QPointer<Nimbrella> self(this);
    QTimer::singleShot(300, this, [self, baseline] {
        if (self)
            self->runPreviewChecks(baseline);
    });
}

void Nimbrella::runPreviewChecks(const NimboPreviewBaseline &baseline)
{
    NimboPreviewResults r;
    NimboPreviewChecks checks(*this, baseline, r);
    auto step = [&checks](const char *field, const std::function<void()> &body) {
        if (!checks.interrupted())
            previewWatchdog().bound(field, body);
    };
    const std::optional<NimboDisplay> first = checks.firstDisplay();
    const std::optional<NimboDisplay> last = checks.lastDisplay();

    // 1.
    step("batteryIndicator", [&] { checks.previewTitleAndBattery(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("batteryIndicator"), r.batteryIndicator));
    // 2.
    step("recoveryButton", [&] { checks.restoreButtonAndPreviewClose(); });
    // 3.
    step("black", [&] { checks.blackCover(); });
    // 4.
    step("customVisuals", [&] { checks.backgrounds(); });
    printReportLine(NimboPreviewReport()
              .add(QStringLiteral("tidalGlow"), r.tidalGlow)
              .add(QStringLiteral("tidalPalette"), r.tidalPalette)
              .add(QStringLiteral("recoveryButton"), r.recoveryButton));
    // 5.
    step("customText", [&] { checks.textAndClock(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("customText"), r.customText).add(QStringLiteral("clock"), r.clock));
    // 6.
    step("manualRestore", [&] { checks.manualRestoreAndBlocking(); });
    // 7.
    step("clockDateEditing", [&] { checks.clockDateEditing(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("clockDateEditing"), r.clockDateEditing));
    // 8.
    step("selectedDisplayOnly", [&] { checks.selection(); });
    // 9.
    step("rightClickScope", [&] { checks.rightClickScope(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("rightClickScope"), r.rightClickScope));
    // 10.
    step("allDisplayShortcut", [&] { checks.allDisplaysShortcut(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("allDisplayShortcut"), r.allDisplayShortcut));
    // 11.
    step("reminderDefault", [&] {
        installHotKeyHandler();
        refreshHotKeys();
        checks.shortcutDefaults();
    });
    printReportLine(NimboPreviewReport().add(QStringLiteral("reminderDefault"), r.reminderDefault).add(QStringLiteral("registered"), r.registered));
    // 12.
    step("resetWorks", [&] { checks.shortcutLifecycle(); });
    // 13.
    step("meetingMode", [&] { r.meetingMode = testMeetingMode(first); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("meetingMode"), r.meetingMode));
    // 14.
    step("presentationProtection", [&] { r.presentationProtection = testPresentationProtection(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("presentationProtection"), r.presentationProtection));
    // 15.
    if (!r.presentationProtection) {
        endPreviewRun(1);
        return;
    }
    // 16.
    checks.scenarios(first, last);
    printReportLine(NimboPreviewReport().add(QStringLiteral("restReconnect"), r.restReconnect).add(QStringLiteral("brightnessAutomation"), r.brightnessAutomation));
    printReportLine(NimboPreviewReport().add(QStringLiteral("restScenes"), r.restScenes));
    step("modeShortcuts", [&] { r.modeShortcuts = testModeShortcuts(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("modeShortcuts"), r.modeShortcuts));
    printReportLine(NimboPreviewReport()
              .add(QStringLiteral("randomRest"), r.randomRest)
              .add(QStringLiteral("scheduledRest"), r.scheduledRest)
              .add(QStringLiteral("restAutomation"), r.restAutomation)
              .add(QStringLiteral("workDisplay"), r.workDisplay)
              .add(QStringLiteral("reminderQueue"), r.reminderQueue));
    step("onboardingLaunchPolicy", [&] { r.onboardingLaunchPolicy = testOnboardingLaunchPolicy(); });
    printReportLine(NimboPreviewReport().add(QStringLiteral("protectedRest"), r.protectedRest).add(QStringLiteral("onboardingLaunchPolicy"), r.onboardingLaunchPolicy));
    printReportLine(NimboPreviewReport().add(QStringLiteral("shortRest"), r.shortRest));
    printReportLine(NimboPreviewReport().add(QStringLiteral("displayStyleMenu"), r.displayStyleMenu));
    printReportLine(NimboPreviewReport()
              .add(QStringLiteral("styleContentSamples"), r.styleContentSamples)
              .add(QStringLiteral("stylePositionPreview"), r.stylePositionPreview));
    printReportLine(NimboPreviewReport().add(QStringLiteral("playerStyleSession"), r.playerStyleSession));
    printReportLine(NimboPreviewReport().add(QStringLiteral("youTubeCover"), r.youTubeCover));
    // 17. A window manager takes in the windows the run closed at its own
    //     pace (a busy machine's a moment later): the focus counts as changed
    //     when it stays so.
    //     A window manager still naming a window that is gone (one of the
    //     run's, closed a moment ago) has not taken the change in yet: that
    //     is waited out longer.
    QDeadlineTimer settled(2000);
    QDeadlineTimer settledAtTheLatest(10000);
    const auto namesAGoneWindow = [this] {
        ActiveWindow *active = m_platform.activeWindow();
        const std::optional<ActiveWindow::Window> window = active ? active->current() : std::nullopt;
        return window && window->pid == 0 && window->className.isEmpty();
    };
    r.focusUnchanged = frontmostNow(m_platform) == baseline.frontmost;
    while (!r.focusUnchanged && !checks.interrupted()
           && !(settled.hasExpired() && (settledAtTheLatest.hasExpired() || !namesAGoneWindow()))) {
        QThread::msleep(50);
        r.focusUnchanged = frontmostNow(m_platform) == baseline.frontmost;
    }
    // Where no window was active before the run, a window manager that still
    // names one of the run's closed windows (a starved one may for longer
    // than any wait) leaves no live window holding the focus: as found.
    if (!r.focusUnchanged && !baseline.frontmost && baseline.frontmostKnown && namesAGoneWindow())
        r.focusUnchanged = true;
    if (ActiveWindow *active = m_platform.activeWindow(); active && !r.focusUnchanged)
        if (const std::optional<ActiveWindow::Window> window = active->current()) {
            std::printf("The active window at the end: %s (process %lld)\n", qPrintable(window->className),
                        static_cast<long long>(window->pid));
            std::fflush(stdout);
        }
    if (!baseline.frontmostKnown) {
        std::puts("The desktop does not say which window is active: focusUnchanged compares only whether Nimbrella itself became active");
        std::fflush(stdout);
    }
    // 18.
    const QList<QRectF> framesAfter = currentScreenFrames(m_platform.displays());
    r.layoutUnchanged = framesAfter.size() == baseline.framesBefore.size()
        && std::all_of(baseline.framesBefore.cbegin(), baseline.framesBefore.cend(),
                       [&framesAfter](const QRectF &frame) { return framesAfter.contains(frame); });
    printReportLine(NimboPreviewReport()
              .add(QStringLiteral("framesBefore"), baseline.framesBefore)
              .add(QStringLiteral("framesDuringBlack"), r.framesDuringBlack)
              .add(QStringLiteral("framesAfter"), framesAfter));
    printReportLine(NimboPreviewReport()
              .add(QStringLiteral("screens"), int(baseline.framesBefore.size()))
              .add(QStringLiteral("frosted"), baseline.frosted)
              .add(QStringLiteral("black"), r.black)
              .add(QStringLiteral("manualPreviewClose"), r.manualPreviewClose)
              .add(QStringLiteral("manualRestore"), r.manualRestore)
              .add(QStringLiteral("remainedCovered"), r.remainedCovered)
              .add(QStringLiteral("focusUnchanged"), r.focusUnchanged)
              .add(QStringLiteral("layoutUnchanged"), r.layoutUnchanged)
              .add(QStringLiteral("selectedDisplayOnly"), r.selectedDisplayOnly)
              .add(QStringLiteral("emptySelection"), r.emptySelection)
              .add(QStringLiteral("numberedDefaults"), r.numberedDefaults)
              .add(QStringLiteral("registeredDigits"), r.registeredDigits)
              .add(QStringLiteral("independent"), r.independent)
              .add(QStringLiteral("clearPersists"), r.clearPersists)
              .add(QStringLiteral("resetWorks"), r.resetWorks)
              .add(QStringLiteral("blocksByDefault"), baseline.mouseThroughWasOff)
              .add(QStringLiteral("blockingModeWorks"), r.blockingModeWorks)
              .add(QStringLiteral("customVisuals"), r.customVisuals));
    // 19.
    const bool allPassed = r.allPassed(baseline);
    previewWatchdog().arm("entryScriptShortcuts", kLastScenarioLimit);
    QPointer<Nimbrella> self(this);
    const auto finish = [self, allPassed](bool outcome) {
        previewWatchdog().disarm();
        printReportLine(NimboPreviewReport().add(QStringLiteral("entryScriptShortcuts"), outcome));
        if (self)
            self->endPreviewRun(outcome && allPassed ? 0 : 1);
    };
    // An error as it starts is its field's false, not the end of the run.
    if (!NimboPreviewWatchdog::guarded("entryScriptShortcuts", [&] { checks.entryScriptShortcuts(finish); }))
        finish(false);
}

void Nimbrella::endPreviewRun(int status)
{
    // The covers and windows go with the controller once the loop returns.
    clearNimbos();
    QCoreApplication::exit(status);
}

// ---- The matching rule and the driver's predicates --------------------------------

bool Nimbrella::matchesScreens(const QList<QRectF> &frames) const
{
    // 1.
    if (frames.isEmpty() || covers.size() != frames.size())
        return false;
    // 2.
    for (const QRectF &frame : frames) {
        const bool found = std::any_of(covers.cbegin(), covers.cend(), [&frame](const CoverWindow *cover) {
            return QRectF(cover->geometry()) == frame && cover->isVisible() && cover->ignoresMouseEvents()
                && NimboCoverInspection::isPassive(cover);
        });
        if (!found)
            return false;
    }
    // 3.
    return restorePanel() && restorePanel()->isOnScreen();
}

bool Nimbrella::dispatchTestHotKey(const QString &id, bool pressed)
{
    // 1.
    // Only a binding the desktop holds: where it confirms them itself (a
    // portal), one it refused counts as missing.
    const auto registered = hotKeys.constFind(id);
    if (registered == hotKeys.cend() || NimboPreviewStop::requested(*this) || !awaitShortcutBinding(id))
        return false;
    // 2-4. The key reaches the handler the way the system's hot-key events
    // do, synchronously; without a handler nobody takes it.
    HotKeys *keys = m_platform.hotKeys();
    if (!keys || !hotKeyHandlerInstalled)
        return false;
    if (pressed)
        emit keys->pressed(registered->registration, false);
    else
        emit keys->released(registered->registration);
    return true;
}
