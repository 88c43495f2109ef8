// Scenario: a rest survives displays that disconnect and come back. While
// its displays are away the rest keeps its identity and no cover is left
// behind, a foreign display is never covered, the menu and the status tool
// report the displays waiting to reconnect, a display returning under a new
// number is recognised by its identifier, and in the end exactly the rest's
// own displays are covered again. Twelve ways a rest starts, goes on or
// ends while its displays are away run one after another.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/covers/CoverWindow.h"
#include "main/rest-schedules/NimboRestScheduleRule.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QLocale>
#include <QScopeGuard>

#include <cstdio>

namespace {

// Names a failed step on standard output. The scenario itself returns just a bool, so this line is
// what tells the steps apart; several short checks return false without printing.
void restReconnectSay(const char *line)
{
    std::printf("%s\n", line);
    // Standard output can be buffered in full when it goes to a pipe or file; without the flush
    // the line could be lost if the process ends abnormally.
    std::fflush(stdout);
}

// The same display as `display` under another identity, for the topologies
// the scenario plays.
NimboDisplay restyled(const NimboDisplay &display, quint32 number, const QString &identifier, bool builtIn)
{
    NimboDisplay copy = display;
    // The number, identifier and built-in flag each exist twice, on the display and in its nested
    // info. Both are set together so that code reading either one sees the same identity.
    copy.displayID = copy.info.id = number;
    copy.identifier = copy.info.identifier = identifier;
    copy.isBuiltIn = copy.info.builtIn = builtIn;
    return copy;
}

// mid(1) gives an empty list for a list of one or none, so callers need no size check for the call
// itself.
QList<NimboDisplay> withoutFirst(const QList<NimboDisplay> &displays)
{
    return displays.mid(1);
}

NimboRestScheduleTarget firstDisplayTarget(const NimboDisplay &first)
{
    NimboRestScheduleTarget target;
    target.displayIdentifiers = {first.identifier};
    return target;
}

} // namespace

// Returns true when the steps that apply to the connected displays pass; no connected display or a
// requested stop also gives false. The steps share one controller, and some go on with the rest an
// earlier one left running (1 into 2 and 3, 10 into 11), so their order matters.
bool Nimbrella::testRestReconnect()
{
    // 1.
    clearNimbos(OperationMode::daily);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2.
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_platform.displays());
    if (connected.isEmpty())
        return false;
    const NimboDisplay first = connected.first();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.
    const NimboDisplay remote = restyled(first, first.displayID, QStringLiteral("qa-remote-display"), false);
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4.
    const QString verifyKey = QStringLiteral("verifyRestore");
    // Has to be built before the first defaults call below, while the stored values are still the
    // ones to put back.
    const NimboSavedSettings saved(defaults, {QStringLiteral("selectedDisplayIdentifiers"), QStringLiteral("keepWorkDisplay"),
                                              QStringLiteral("workDisplayIdentifier"), verifyKey,
                                              // The stand-in displays take number slots, the protected rests their options.
                                              QStringLiteral("displayShortcutSlots"), QStringLiteral("protectedRestOptions")});
    const bool wasRunning = automationRunning;
    // Runs on each return from here on. The rest is cleared first, then the played display list is
    // dropped and the settings are written back, so the menu refresh at the end reads the restored
    // state. Being declared after saved and wasRunning, the guard runs while both still exist.
    const auto restoreAll = qScopeGuard([&] {
        clearNimbos(OperationMode::daily);
        restDisplaysForTesting.reset();
        saved.restore();
        automationRunning = wasRunning;
        refreshMenu();
    });
    if (NimboPreviewStop::requested(*this))
        return false;
    // 5.
    defaults.remove(QStringLiteral("selectedDisplayIdentifiers"));
    // Step 1 expects a cover on each connected display, and step 5 shows that a work display stays
    // uncovered, so that mode must be off at the start.
    defaults.setValue(QStringLiteral("keepWorkDisplay"), false);
    defaults.setValue(verifyKey, false);
    automationRunning = true;
    NimboAutomationFrontEnd &tools = automationFrontEnd();

    // Plays a change of displays: replaces the list the rest works from and calls the screen
    // change handler directly, so the checks can follow on the next line without waiting for an
    // event.
    auto topology = [this](const QList<NimboDisplay> &displays) {
        restDisplaysForTesting = displays;
        applicationDidChangeScreenParameters();
    };
    // Compares identifiers as sets and then counts. The set finds a wrong or absent display; the
    // count finds what a set hides, such as a null cover, one without an identifier or two on one
    // display. An empty list therefore means that covers holds nothing.
    auto hasCovers = [this](const QList<NimboDisplay> &displays) {
        QSet<QString> covered;
        for (const CoverWindow *cover : std::as_const(covers))
            if (cover && !cover->displayIdentifier.isEmpty())
                covered.insert(cover->displayIdentifier);
        const QStringList expected = NimboDisplay::identifiers(displays);
        return covered == QSet<QString>(expected.cbegin(), expected.cend()) && covers.size() == displays.size();
    };
    auto waitingText = [](qsizetype n) { return L("待重连 · %@ 台", QLocale().toString(qlonglong(n))); };
    // Needs an active rest that covers exactly `displays`, and leaves it that way on success. With
    // displays A and B the path is: nothing connected, no cover; remote, two waiting; A
    // renumbered, one cover and one waiting; remote and B, cover on B; everything back, covers on
    // A and B. stillActive adds what the kind of rest must keep at each stage.
    auto roundTrip = [&](const QList<NimboDisplay> &displays, const std::function<bool()> &stillActive = [] { return true; }) {
        const qsizetype n = displays.size();
        // 0.
        if (!hasCovers(displays) || !restDisplaySession)
            return false;
        // Copied before the first change, so a rest that was ended and started anew on
        // reconnecting fails the comparison even if its covers look right.
        const QUuid rest = restDisplaySession->id;
        auto sameRest = [&] { return restDisplaySession && restDisplaySession->id == rest; };
        // 1.
        topology({});
        if (!hasCovers({}) || !sameRest() || !stillActive())
            return false;
        // 2.
        topology({remote});
        if (!hasCovers({}) || !sameRest() || !stillActive() || statusMenuActivity != waitingText(n))
            return false;
        // With nothing covered the menu's toggle must still be enabled, because the rest is still
        // going on.
        const QAction *toggle = statusMenu() ? statusMenu()->items().toggleItem.data() : nullptr;
        if (!toggle || !toggle->isEnabled())
            return false;
        // A field absent from the result reads as undefined, which equals neither true nor a
        // number, so a dropped field fails here just like a wrong value.
        const NimboAutomationResult status = tools.performAutomation(QStringLiteral("get_status"), {});
        const QJsonObject result = status.result();
        if (!status.isSuccess() || result.value(QStringLiteral("resting")) != QJsonValue(true)
            || result.value(QStringLiteral("covered_displays")) != QJsonValue(0)
            || result.value(QStringLiteral("rest_waiting_displays")) != QJsonValue(qint64(n)))
            return false;
        // 3.
        if (n > 0) {
            constexpr quint32 kNewNumber = 4294967291u;
            const NimboDisplay renumbered = restyled(displays.first(), kNewNumber, displays.first().identifier,
                                                     displays.first().isBuiltIn);
            // Same identifier, new number: the cover has to come back and be stored under the new
            // number.
            topology({renumbered});
            if (!hasCovers({renumbered}) || !covers.contains(kNewNumber) || !sameRest() || !stillActive())
                return false;
        }
        // 4.
        if (n > 1) {
            if (statusMenuActivity != waitingText(n - 1))
                return false;
            // The first display leaves again while remote holds its old number. Just the others
            // may be covered, so a leftover link from number to rest would show here.
            topology(QList<NimboDisplay>{remote} + withoutFirst(displays));
            if (!hasCovers(withoutFirst(displays)) || !stillActive())
                return false;
        }
        // 5.
        for (int i = 0; i < 6; ++i)
            topology(connected);
        return hasCovers(displays) && sameRest() && stillActive();
    };

    if (NimboPreviewStop::requested(*this))
        return false;
    // 1. Manual.
    toggleCover();
    if (!roundTrip(connected)) {
        restReconnectSay("restReconnect manual");
        return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 2. Partial restore.
    if (connected.size() > 1) {
        topology({first});
        toggleDisplay(first.identifier);
        topology(connected);
        if (!hasCovers(withoutFirst(connected))) {
            restReconnectSay("restReconnect partial restore");
            return false;
        }
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 3. Explicit end.
    topology({remote});
    restore();
    topology(connected);
    if (restDisplaySession || !hasCovers({})) {
        restReconnectSay("restReconnect explicit end");
        return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4. Single.
    toggleDisplay(first.identifier);
    // One display skips the n > 1 stage, but the last stage connects them all: any further
    // displays must stay uncovered.
    if (!roundTrip({first})) {
        restReconnectSay("restReconnect single");
        return false;
    }
    restore();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 5. Work display.
    if (connected.size() >= 2) {
        setWorkDisplayMode(true, first.identifier);
        toggleCover();
        if (!roundTrip(withoutFirst(connected))) {
            restReconnectSay("restReconnect work display");
            return false;
        }
        restore();
        setWorkDisplayMode(false, std::nullopt);
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 6. Schedule.
    {
        const NimboRestScheduleText text{NimboRestScheduleText::Kind::custom, QStringLiteral("QA reconnect")};
        NimboRestScheduleTarget target = firstDisplayTarget(first);
        target.appearance = NimboStyle::solid;
        target.textOverride = text;
        const auto scheduled = [&] { return roundTrip({first}, [&] { return coverLook.scheduledRestText == text; }); };
        const CoverWindow *returned = nullptr;
        // The call returns the reason for skipping the rest, so an empty result means it started.
        // Only then is the round trip run, and the cover looked up is the one made on return,
        // which must have the schedule's style again.
        if (!startScheduledRest(target) && scheduled())
            returned = covers.value(first.displayID);
        if (!returned || returned->appliedStyle != NimboStyle::solid) {
            restReconnectSay("restReconnect schedule");
            return false;
        }
        restore();
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 7. Missed schedule.
    topology({remote});
    // No rest is running, so the schedule must be skipped with this reason, and the display's
    // return must not start it late.
    if (startScheduledRest(firstDisplayTarget(first)) != NimboRestScheduleSkipReason::specifiedDisplaysDisconnected) {
        restReconnectSay("restReconnect missed schedule");
        return false;
    }
    topology(connected);
    if (restDisplaySession || !hasCovers({}))
        return false;
    // 8. Custom.
    {
        NimboDisplayStyleLibrary &library = displayStyles();
        library.ensureDefaultStyle(true);
        if (library.styles().isEmpty())
            return false;
        const QUuid chosen = library.styles().constFirst().id;
        NimboRestScene scene;
        scene.id = QUuid::createUuid();
        scene.name = QStringLiteral("QA reconnect");
        for (const NimboDisplay &display : connected)
            scene.displays.append({display.identifier, display.info.name, chosen});
        const bool entered = startRestSceneIfAvailable(scene).isSuccess();
        // Checked at each stage of the trip, so the mode must stay active even while nothing is
        // covered. The style is looked up afterwards, since a returned cover could have lost the
        // mode's choice.
        const bool returned = entered && roundTrip(connected, [&] { return isRestSceneActive(scene); });
        const std::optional<NimboDisplayStyle> inForce = returned ? assignedPresentation(first.identifier) : std::nullopt;
        if (!inForce || inForce->id != chosen) {
            restReconnectSay("restReconnect custom");
            return false;
        }
        topology({remote});
        // Ends the mode through the tool while its displays are away; the session and the active
        // mode must both be gone when they return.
        if (!tools.performAutomation(QStringLiteral("set_rest_mode"),
                                     {{QStringLiteral("enabled"), false}, {QStringLiteral("scope"), QStringLiteral("all")}})
                 .isSuccess())
            return false;
        topology(connected);
        if (restDisplaySession || activeRestScene || !hasCovers({}))
            return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 9. Black screen.
    setOperationMode(OperationMode::blackScreen, false, false);
    // The power assertion has to be held through the stages without covers too.
    if (!roundTrip(connected, [this] { return operationMode == OperationMode::blackScreen && blackScreenPowerAssertion; })) {
        restReconnectSay("restReconnect black screen");
        return false;
    }
    restore();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 10. Timer.
    if (!startRestSession(NimboRestDuration::five, std::nullopt) || !timedRest) {
        restReconnectSay("restReconnect timer");
        return false;
    }
    // Copied before the trip: time spent disconnected neither pauses nor restarts the countdown.
    const QDateTime deadline = timedRest->deadline;
    if (!roundTrip(connected) || !timedRest || timedRest->deadline != deadline) {
        restReconnectSay("restReconnect timer");
        return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 11. Expired.
    topology({remote});
    // Passes the deadline as the current time, so the rest of step 10 runs out at once with its
    // displays away.
    refreshTimedRest(deadline);
    topology(connected);
    if (timedRest || restDisplaySession || !hasCovers({})) {
        restReconnectSay("restReconnect expired");
        return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 12. Protected.
    defaults.setValue(verifyKey, true);
    if (!startRestSession(NimboRestDuration::five, std::nullopt) || !timedRest)
        return false;
    const QDateTime protectedDeadline = timedRest->deadline;
    topology({remote});
    refreshTimedRest(protectedDeadline);
    auto completeAndProtected = [this] { return hasProtectedRest() && timedRest && timedRest->isComplete; };
    if (NimboPreviewStop::requested(*this))
        return false;
    // The display that came in place of the rest's joins it, covered.
    const bool kept = completeAndProtected() && hasCovers({remote});
    // Each result depends on the one before; a failed link becomes a failure status, so the single
    // check below reports any of them.
    const bool refused = kept
        && tools.performAutomation(QStringLiteral("set_operation_mode"), {{QStringLiteral("mode"), QStringLiteral("meeting")}}).code()
            == QLatin1String("protected_rest");
    const NimboAutomationResult status = refused ? tools.performAutomation(QStringLiteral("get_status"), {})
                                                 : NimboAutomationResult::failure(QString(), QString());
    const QJsonValue overlays = status.result().value(QStringLiteral("effective_overlays"));
    // The field must be present and null: an absent one reads as undefined, for which isNull is
    // false.
    if (!status.isSuccess() || !overlays.isNull()) {
        restReconnectSay("restReconnect protected");
        return false;
    }
    topology(connected);
    // remote's cover must be gone again, as hasCovers allows no extra one, and the protection must
    // outlast the change.
    return hasCovers(connected) && completeAndProtected();
}
