#pragma once

#include "main/automation/NimboAutomationCLI.h"
#include "main/automation/NimboAutomationCall.h"
#include "main/automation/NimboAutomationConnectionTest.h"
#include "main/automation/NimboAutomationResult.h"
#include "main/automation/NimboAutomationServer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class NimboDiagnostics;

// What the application controller does with every automation call before
// and around the tool's own work: the request handler installed in the
// server (answers exactly once, logs every failure), the routing of the six
// brightness tools, and the dispatcher's gates and connection test. The
// controller's state and the per-tool branches come in as closures.
class NimboAutomationFrontEnd : public QObject
{
    Q_OBJECT
public:
    using Reply = NimboAutomationServer::Reply;
    enum class BrightnessFeature { brightness, contrast };

    using Call = NimboAutomationCall;

    struct Hooks
    {
        std::function<bool()> automationRunning;
        std::function<bool()> hasProtectedRest;
        std::function<bool()> hasRestSession;
        // The settings window's "connection verified" view.
        std::function<void(NimboAutomationClient)> showConnectionVerified;
        // The per-tool branches; none for a tool without a branch.
        std::function<std::optional<NimboAutomationResult>(const Call &)> dispatch;
        // The asynchronous brightness operations; each answers once on the
        // main thread. Unset: the tools are answered as having no branch.
        std::function<void(std::optional<QString> displayID, std::optional<int> percent, BrightnessFeature feature,
                           const Reply &reply)>
            accessBrightness;
        std::function<void(const QString &tool, const QJsonObject &arguments, const Reply &reply)> accessBrightnessScenes;
        std::function<QDateTime()> now;
        // The application's short version string; "" when there is none.
        QString version = NimboAutomationCLI::applicationVersion();
    };

    explicit NimboAutomationFrontEnd(Hooks hooks, NimboDiagnostics *diagnostics = nullptr, QObject *parent = nullptr);

    // The handler to give NimboAutomationServer. It holds the front end
    // weakly and answers "unavailable" once it is gone.
    NimboAutomationServer::Handler requestHandler();

    void performAutomationRequest(const QString &tool, const QJsonObject &arguments, const Reply &reply);
    NimboAutomationResult performAutomation(const QString &tool, const QJsonObject &arguments);

    // Starts (or replaces) the pending test; none when no code could be drawn.
    std::optional<NimboAutomationConnectionTest> startConnectionTest(NimboAutomationClient client);
    const std::optional<NimboAutomationConnectionTest> &connectionTest() const { return m_connectionTest; }
    // When automation stops.
    void clearConnectionTest() { m_connectionTest.reset(); }
    // A pending test with a known code, for the self-check.
    void setConnectionTest(const NimboAutomationConnectionTest &test) { m_connectionTest = test; }

    static NimboAutomationResult unknownTool();
    static NimboAutomationResult withSavingState(const NimboAutomationResult &result);
    // Names the argument and what it takes ("an integer from 1 to 9"), so that
    // a caller can correct itself.
    static NimboAutomationResult invalidArguments(const QString &argument, const QString &expected);
    // A full message, for a check that spans several arguments.
    static NimboAutomationResult invalidArguments(const QString &message);
    // As the two-argument form, with what the tool's schema says the argument takes.
    static NimboAutomationResult invalidSchemaArgument(const QString &tool, const QString &argument);
    // What the tool's schema says the argument takes ("true or false").
    static QString schemaExpectation(const QString &tool, const QString &argument);

    // Whether a list tool's reply (`listing`) still fits the message limit
    // once a change puts `added` in its list in place of `replaced` (none: an
    // addition), leaving each of the list's `items` room to grow by
    // `itemGrowth` bytes later (a date that appears, a name that changes)
    // and the rest of the reply a reserve. What automation creates, it must
    // be able to list; a change that does not grow the reply always fits.
    static bool listingFits(const NimboAutomationResult &listing, qsizetype items, qsizetype itemGrowth,
                            const QJsonObject &added, const std::optional<QJsonObject> &replaced = std::nullopt);
    // The refusal of a change that would not fit: "limit_reached".
    static NimboAutomationResult limitReached(const QString &message);

private:
    Reply makeFinish(const QString &tool, const Reply &serverReply);
    NimboAutomationResult testConnection(const QJsonObject &arguments);
    QDateTime now() const;

    Hooks m_hooks;
    NimboDiagnostics *m_diagnostics;
    std::optional<NimboAutomationConnectionTest> m_connectionTest;
};
