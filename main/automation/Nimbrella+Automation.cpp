// The automation members of the application controller: the switch that
// starts and stops the socket server, and the request front end's gates.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationError.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/automation/NimboAutomationServer.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/UserDefaults.h"

// Built on first use and kept, so the server's request handler and configureAutomation work on the
// same instance. The hooks are the front end's way to ask about or act on the controller.
NimboAutomationFrontEnd &Nimbrella::automationFrontEnd()
{
    if (!m_automationFrontEnd) {
        // QPointer turns null when the controller is destroyed, so a hook called after that gives
        // false, nothing or a failure reply instead of touching a dead object.
        QPointer<Nimbrella> self(this);
        NimboAutomationFrontEnd::Hooks hooks;
        hooks.automationRunning = [self] { return self && self->automationRunning; };
        // The protection taken at the rest's start: editing the settings file
        // during the rest opens no way around it.
        hooks.hasProtectedRest = [self] { return self && self->hasProtectedRest(); };
        hooks.hasRestSession = [self] { return self && self->hasRestSession(); };
        // Shown only if the settings have been opened; a connection test does not open them by
        // itself.
        hooks.showConnectionVerified = [self](NimboAutomationClient client) {
            if (self && self->settingsOpened && self->m_settings)
                self->m_settings->showAutomationConnectionVerified(client);
        };
        hooks.dispatch = [self](const NimboAutomationCall &call) -> std::optional<NimboAutomationResult> {
            if (!self)
                return std::nullopt;
            // The branches are tried in list order and the first one that returns a result ends
            // the search. A branch must therefore return nullopt for a tool it does not know, or
            // it would hide the branches after it.
            for (const AutomationBranch branch : automationBranches()) {
                if (std::optional<NimboAutomationResult> result = (self->*branch)(call))
                    return result;
            }
            return std::nullopt;
        };
        hooks.accessBrightness = [self](std::optional<QString> displayID, std::optional<int> percent,
                                        NimboAutomationFrontEnd::BrightnessFeature feature, const NimboAutomationFrontEnd::Reply &reply) {
            // The failure still goes through reply, so the request gets an answer even though the
            // controller is gone.
            if (!self)
                return reply(NimboAutomationResult::failure(QStringLiteral("unavailable"), QStringLiteral("Nimbrella is not available.")));
            self->accessBrightnessForAutomation(displayID, percent,
                                                feature == NimboAutomationFrontEnd::BrightnessFeature::contrast
                                                    ? NimboDisplayBrightness::Feature::contrast
                                                    : NimboDisplayBrightness::Feature::brightness,
                                                reply);
        };
        hooks.accessBrightnessScenes = [self](const QString &tool, const QJsonObject &arguments,
                                              const NimboAutomationFrontEnd::Reply &reply) {
            if (!self)
                return reply(NimboAutomationResult::failure(QStringLiteral("unavailable"), QStringLiteral("Nimbrella is not available.")));
            self->accessBrightnessScenesForAutomation(tool, arguments, reply);
        };
        m_automationFrontEnd = std::make_unique<NimboAutomationFrontEnd>(std::move(hooks), &NimboDiagnostics::shared());
    }
    return *m_automationFrontEnd;
}

// Each subsystem's tools, answered by the first branch that knows the tool;
// a tool without a branch is answered as unknown by the front end.
QList<Nimbrella::AutomationBranch> Nimbrella::automationBranches()
{
    // The list fixes the order of the search. A new group of tools becomes reachable through
    // dispatch only once its member is added here.
    return {&Nimbrella::automationStatusTools, &Nimbrella::performPresentationAutomation, &Nimbrella::automationReminderTools,
            &Nimbrella::automationRestTools, &Nimbrella::automationRestHistoryTools, &Nimbrella::performPowerAutomation,
            &Nimbrella::automationModeTools, &Nimbrella::automationOperationModeTools, &Nimbrella::automationIdleModeTools,
            &Nimbrella::automationRestScheduleTools, &Nimbrella::workplaceAutomation,
            &Nimbrella::performBrightnessAutomation, &Nimbrella::performAutomaticBrightnessAutomation,
            &Nimbrella::performStyleAutomation, &Nimbrella::performDisplayListAutomation, &Nimbrella::automationCardTools,
            &Nimbrella::automationPlayerTools, &Nimbrella::automationSystemScheduleTools};
}

NimboAutomationServer &Nimbrella::automationServer()
{
    // Asking for the handler builds the front end first if needed, so the server does not exist
    // without one.
    if (!m_automationServer)
        m_automationServer = std::make_unique<NimboAutomationServer>(automationFrontEnd().requestHandler());
    return *m_automationServer;
}

// Brings the server to the wanted state, then clears, stores and displays what was actually
// reached. A failed start is caught here and does not reach the caller.
void Nimbrella::configureAutomation(bool enabled, bool persist)
{
    // Cleared on each call, so an earlier failure does not linger after a successful start or
    // after switching off.
    automationStartFailed = false;
    if (enabled) {
        try {
            automationServer().start();
            // Set only once start has returned. If it throws, the handler below sets the flag to
            // false, and the hook automationRunning reports that to the front end.
            automationRunning = true;
        } catch (const NimboAutomationFailure &failure) {
            qInfo("Local automation could not start: %s", failure.what());
            automationRunning = false;
            automationStartFailed = true;
            NimboDiagnostics::shared().record(NimboDiagnostics::Event::automationStartFailed);
        }
    } else if (automationRunning) {
        // Reached only while running, so switching off what is already off neither stops nor
        // builds a server.
        automationServer().stop();
        automationRunning = false;
    }
    // Tests the pointer and not automationFrontEnd(), which would create a front end merely to
    // clear it.
    if (!automationRunning && m_automationFrontEnd)
        m_automationFrontEnd->clearConnectionTest();
    // Stores the state reached and not the one requested: with enabled true and a failed start,
    // false is saved. Callers that must leave the saved choice alone pass persist as false.
    if (persist)
        defaults.setValue(QStringLiteral("nimboLocalAutomationEnabled"), automationRunning);
    if (settingsOpened && m_settings)
        m_settings->syncAutomation(automationRunning, automationStartFailed);
}
