// The operation-mode tool of the automation interface.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "platform/Platform.h"

#include <QJsonObject>

std::optional<NimboAutomationResult> Nimbrella::automationOperationModeTools(const NimboAutomationCall &call)
{
    if (call.tool != QLatin1String("set_operation_mode"))
        return std::nullopt;
    const QJsonValue raw = call.arguments.value(QStringLiteral("mode"));
    const std::optional<OperationMode> requested = raw.isString() ? operationModeFromName(raw.toString()) : std::nullopt;
    if (!requested)
        return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("mode"));
    return setAutomationOperationMode(*requested);
}

NimboAutomationResult Nimbrella::setAutomationOperationMode(OperationMode requested)
{
    auto reply = [this, requested](const QString &state) {
        return NimboAutomationResult::success({{QStringLiteral("mode"), operationModeName(operationMode)},
                                               {QStringLiteral("requested_mode"), operationModeName(requested)},
                                               {QStringLiteral("state"), state}});
    };
    // 1-3.
    if (screenIsLocked)
        return NimboAutomationResult::failure(QStringLiteral("screen_locked"), QStringLiteral("Unlock the computer first."));
    if (mode == NimboMode::preview)
        return NimboAutomationResult::failure(QStringLiteral("preview_active"), QStringLiteral("Close the preview first."));
    if (automationPendingRestState())
        return NimboAutomationResult::failure(QStringLiteral("transition_pending"),
                                              QStringLiteral("Wait for the current display restore or verification to finish."));
    // 4.
    if (requested == operationMode && !activeRestScene)
        return reply(QStringLiteral("applied"));
    // 5.
    if (requested == OperationMode::blackScreen) {
        const bool anyDisplay = restDisplaysForTesting ? !restDisplaysForTesting->isEmpty()
                                                       : !NimboDisplay::connected(m_platform.displays()).isEmpty();
        if (!systemAwake || !playerSessionActive || !playerDisplaysAwake || !anyDisplay)
            return NimboAutomationResult::failure(QStringLiteral("display_unavailable"),
                                                  QStringLiteral("No active display is available for Black Screen Mode."));
    }
    // 6. The menu's switch, without its alert.
    setOperationMode(requested, false, false);
    // 7, 8.
    if (const std::optional<QString> pending = automationPendingRestState())
        return reply(*pending);
    if (operationMode == requested && !activeRestScene)
        return reply(QStringLiteral("applied"));
    return NimboAutomationResult::failure(QStringLiteral("mode_unavailable"),
                                          QStringLiteral("Nimbrella could not switch to the requested mode."));
}
