// Check: the rest tools that act on every display or on one, refused under a
// locked screen, sleeping displays, a protected rest, meeting mode and
// black-screen mode, and what they cover when they are not.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/self-check/NimboPreviewStop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/self-check/NimboScenarioTools.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QScopeGuard>

using NimboScenarioTools::failsWith;
using NimboScenarioTools::resultIs;

// The steps build on each other: each starts from the covers, mode and protection the previous one
// left, so they can't be reordered or run singly. The first mismatch ends the check, and the guard
// clears up.
bool Nimbrella::testDisplayAutomationControls()
{
    const QList<NimboDisplay> displays = orderedDisplays();
    if (displays.isEmpty())
        return false;
    // All requests for a single display go to this one.
    const NimboDisplay d = displays.first();
    const QString verifyKey = QStringLiteral("verifyRestore");
    // Must be taken before the setting is overwritten below; the guard writes it back.
    const NimboSavedSettings saved(defaults, {verifyKey});
    // Kept only for the comparison in step 11; the guard does not restore it.
    const std::optional<QSet<QString>> savedSelection = selectedDisplays();
    // Ends any rest and returns to daily mode first, then puts the setting back. Being declared
    // after the saved settings, the guard runs while they still exist.
    const auto restore = qScopeGuard([&] {
        clearNimbos(OperationMode::daily);
        saved.restore();
    });
    defaults.setValue(verifyKey, false);
    auto tool = [this](const char *name, const QJsonObject &arguments) {
        return NimboPreviewStop::tool(*this, QLatin1String(name), arguments);
    };
    const QJsonObject allOn{{QStringLiteral("enabled"), true}, {QStringLiteral("scope"), QStringLiteral("all")}};
    const QJsonObject dOn{{QStringLiteral("display_id"), d.identifier}, {QStringLiteral("enabled"), true}};
    const QJsonObject dOff{{QStringLiteral("display_id"), d.identifier}, {QStringLiteral("enabled"), false}};
    // Tests the key as well as the count, since a single cover could belong to another display.
    auto coversOnlyD = [&] { return covers.size() == 1 && covers.contains(d.displayID); };

    // 1, 2. The flags go back before anything is checked.
    const bool wasLocked = screenIsLocked;
    // The guard does not reset this flag or the one for sleeping displays, so both results are
    // collected first and compared only once the flags are back.
    screenIsLocked = true;
    const NimboAutomationResult whileLocked = tool("set_rest_mode", allOn);
    screenIsLocked = wasLocked;
    const bool wereAwake = playerDisplaysAwake;
    playerDisplaysAwake = false;
    const NimboAutomationResult whileAsleep = tool("set_rest_mode", allOn);
    playerDisplaysAwake = wereAwake;
    // Each obstacle must be reported under its own code; a refusal for some other reason fails the
    // check.
    if (!failsWith(whileLocked, "screen_locked") || !failsWith(whileAsleep, "display_unavailable"))
        return false;
    // 3.
    if (!covers.isEmpty())
        return false;
    // 4, 5. Covering one display twice leaves one cover.
    if (!resultIs(tool("set_display_rest", dOn), QStringLiteral("state"), QStringLiteral("covered")) || !coversOnlyD())
        return false;
    // The repeated request must succeed, not be refused as already done.
    if (!tool("set_display_rest", dOn).isSuccess() || !coversOnlyD())
        return false;
    // 6.
    const NimboAutomationResult listed = tool("list_rest_displays", {});
    if (!listed.isSuccess() || !listed.result().value(QStringLiteral("displays")).isArray())
        return false;
    // Stays false when the display is missing from the list as well as when it is listed as not
    // resting, so either case fails below.
    bool listedResting = false;
    for (const QJsonValue &row : listed.result().value(QStringLiteral("displays")).toArray()) {
        if (!row.isObject())
            return false;
        if (row.toObject().value(QStringLiteral("id")) == QJsonValue(d.identifier)) {
            // Only a JSON true counts; a number or a string would not be equal to it.
            listedResting = row.toObject().value(QStringLiteral("resting")) == QJsonValue(true);
            break;
        }
    }
    if (!listedResting)
        return false;
    // 7-9. A protected rest refuses both, and starts no verification.
    defaults.setValue(verifyKey, true);
    // The setting was switched on while the display was already covered, and it has to protect
    // that running rest.
    if (!failsWith(tool("set_display_rest", dOff), "protected_rest"))
        return false;
    if (!failsWith(tool("set_operation_mode", {{QStringLiteral("mode"), QStringLiteral("meeting")}}), "protected_rest"))
        return false;
    // The refusals must leave things as they were: no verification waiting for an answer, and the
    // one cover still in place.
    if (restoreAuthentication().isPending() || covers.size() != 1)
        return false;
    // 10. The protection taken during the rest holds until the rest ends,
    // whatever the setting says by then. A rest started without it is
    // uncovered by the tool itself.
    defaults.setValue(verifyKey, false);
    if (!failsWith(tool("set_display_rest", dOff), "protected_rest"))
        return false;
    // Ends the rest directly, because the tool refuses to. The next rest then starts with the
    // setting off and so without protection.
    clearNimbos(std::nullopt);
    if (!resultIs(tool("set_display_rest", dOn), QStringLiteral("state"), QStringLiteral("covered")) || !coversOnlyD())
        return false;
    if (!resultIs(tool("set_display_rest", dOff), QStringLiteral("state"), QStringLiteral("clear")) || !covers.isEmpty())
        return false;
    // 11.
    if (selectedDisplays() != savedSelection)
        return false;
    // 12, 13.
    if (!tool("set_operation_mode", {{QStringLiteral("mode"), QStringLiteral("meeting")}}).isSuccess()
        || operationMode != OperationMode::meeting)
        return false;
    // Meeting mode, refused in step 8 while the rest was protected, is now on and in turn refuses
    // a new cover.
    if (!failsWith(tool("set_display_rest", dOn), "meeting_mode"))
        return false;
    // 14, 15.
    if (!tool("set_operation_mode", {{QStringLiteral("mode"), QStringLiteral("black_screen")}}).isSuccess()
        || operationMode != OperationMode::blackScreen
        || covers.size() != NimboDisplay::connected(m_platform.displays()).size())
        return false;
    // Black-screen mode covers every connected display, so a single one can't be uncovered on its
    // own; only the change of mode below clears them.
    if (!failsWith(tool("set_display_rest", dOff), "black_screen_mode"))
        return false;
    // 16.
    return tool("set_operation_mode", {{QStringLiteral("mode"), QStringLiteral("daily")}}).isSuccess()
        && operationMode == OperationMode::daily && covers.isEmpty() && !blackScreenPowerAssertion;
}
