/*
 * Routes automation calls, given as a tool name and JSON arguments, to the hooks and passes back
 * at most one answer for each. The handler from requestHandler() wraps the reply with makeFinish()
 * and calls performAutomationRequest(). That hands the display and scene tools to hooks together
 * with the reply, and answers the remaining tools at once with the result of performAutomation().
 * Connection tests share m_connectionTest, which startConnectionTest() fills and a successful
 * test_connection call clears.
 */
#include "main/automation/NimboAutomationFrontEnd.h"

#include "main/automation/NimboAutomationTool.h"
#include "main/automation/NimboAutomationWire.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

bool isTool(const QString &tool, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (tool == QLatin1String(name))
            return true;
    return false;
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Casting a double outside the qint64 range is undefined, so the range is checked first. The
    // lower bound is the next double below -2^63, which keeps -2^63 itself allowed; the upper
    // bound is 2^63, already one too many. 50.0 passes as 50, while 50.5 is refused.
    if (!std::isfinite(number) || number != std::trunc(number) || number <= -9.223372036854778e18
        || number >= 9.223372036854776e18)
        return std::nullopt;
    // Reads the stored integer rather than the double, which cannot hold every whole number above
    // 2^53.
    return value.toInteger(qint64(number));
}

// A value of the wrong type reads the same as a missing key: a display_id of 5 reaches the hook as
// no display_id, not as an error.
std::optional<QString> lenientString(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

NimboAutomationResult invalidConnectionCode()
{
    return NimboAutomationResult::failure(QStringLiteral("invalid_connection_code"),
                                          QStringLiteral("Start a new connection test in Nimbrella Settings."));
}

} // namespace

// The diagnostics pointer is not owned, and the handler and replies made here copy it, so it must
// outlive them as well as this object.
NimboAutomationFrontEnd::NimboAutomationFrontEnd(Hooks hooks, NimboDiagnostics *diagnostics, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_diagnostics(diagnostics ? diagnostics : &NimboDiagnostics::shared())
{
}

NimboAutomationResult NimboAutomationFrontEnd::unknownTool()
{
    return NimboAutomationResult::failure(QStringLiteral("unknown_tool"), QStringLiteral("This action is not available."));
}

NimboAutomationResult NimboAutomationFrontEnd::invalidArguments(const QString &argument, const QString &expected)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside an argument name is
    // not expanded.
    return invalidArguments(QStringLiteral("Argument \"%1\" must be %2.").arg(argument, expected));
}

NimboAutomationResult NimboAutomationFrontEnd::invalidArguments(const QString &message)
{
    return NimboAutomationResult::failure(QStringLiteral("invalid_arguments"), message);
}

NimboAutomationResult NimboAutomationFrontEnd::invalidSchemaArgument(const QString &tool, const QString &argument)
{
    return invalidArguments(argument, schemaExpectation(tool, argument));
}

QString NimboAutomationFrontEnd::schemaExpectation(const QString &tool, const QString &argument)
{
    const NimboAutomationTool *found = NimboAutomationTool::find(tool);
    // An unknown tool or argument falls back to the expectation for an empty schema.
    return NimboAutomationTool::expectation(found ? found->properties.value(argument).toObject() : QJsonObject());
}

// Estimates whether the listing still fits in one wire message after an element is added or
// replaced, with itemGrowth bytes set aside for each element. With a listing of 5000 bytes, 10
// items, an itemGrowth of 30 and a new element of 200 bytes, the growth is 201 and the total 5000
// + 201 + 11 * 30 + 1024 = 6555.
bool NimboAutomationFrontEnd::listingFits(const NimboAutomationResult &listing, qsizetype items, qsizetype itemGrowth,
                                          const QJsonObject &added, const std::optional<QJsonObject> &replaced)
{
    // Room for what changes outside the list (dates, tokens, switches).
    constexpr qsizetype kReserve = 1024;
    const auto size = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).size(); };
    // An added element brings its separating comma.
    const qsizetype growth = size(added) - (replaced ? size(*replaced) : -1);
    // A replacement that is no larger passes even if the listing is already over the limit, so
    // elements can still be shrunk.
    if (growth <= 0)
        return true;
    const qsizetype after = size(listing.object()) + growth;
    const qsizetype count = items + (replaced ? 0 : 1);
    return after + count * itemGrowth + kReserve <= NimboAutomationWire::kMessageLimit;
}

NimboAutomationResult NimboAutomationFrontEnd::limitReached(const QString &message)
{
    return NimboAutomationResult::failure(QStringLiteral("limit_reached"), message);
}

// Setting and checking the expiry both go through this clock, so a hook that replaces it governs
// the whole test.
QDateTime NimboAutomationFrontEnd::now() const
{
    return m_hooks.now ? m_hooks.now() : QDateTime::currentDateTimeUtc();
}

NimboAutomationFrontEnd::Reply NimboAutomationFrontEnd::makeFinish(const QString &tool, const Reply &serverReply)
{
    // Copies of the returned function share this flag; a bool captured by value would let each
    // copy answer once. The atomic exchange lets a single caller through, even from several
    // threads.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Captured in place of this, so that a reply arriving after the front end is destroyed can
    // still be logged.
    NimboDiagnostics *diagnostics = m_diagnostics;
    return [tool, serverReply, answered, diagnostics](const NimboAutomationResult &result) {
        if (answered->exchange(true))
            return;
        if (!result.isSuccess())
            diagnostics->record(NimboDiagnostics::Event::automationRequestFailed, std::nullopt, std::nullopt, std::nullopt,
                                tool, result.code());
        if (serverReply)
            serverReply(result);
    };
}

NimboAutomationServer::Handler NimboAutomationFrontEnd::requestHandler()
{
    // The handler may outlive this object; the QPointer turns null on destruction and the call is
    // then answered as unavailable.
    QPointer<NimboAutomationFrontEnd> weak(this);
    NimboDiagnostics *diagnostics = m_diagnostics;
    return [weak, diagnostics](const QString &tool, const QJsonObject &arguments, const Reply &reply) {
        // 1.
        if (!weak) {
            // 2. The controller is gone; its diagnostics log is process-wide.
            diagnostics->record(NimboDiagnostics::Event::automationRequestFailed, std::nullopt, std::nullopt, std::nullopt,
                                tool, QStringLiteral("unavailable"));
            if (reply)
                reply(NimboAutomationResult::failure(QStringLiteral("unavailable"), QStringLiteral("Nimbrella is not available.")));
            return;
        }
        // 3.
        weak->performAutomationRequest(tool, arguments, weak->makeFinish(tool, reply));
    };
}

void NimboAutomationFrontEnd::performAutomationRequest(const QString &tool, const QJsonObject &arguments, const Reply &reply)
{
    // 2.
    if (isTool(tool, {"list_display_brightness", "list_display_contrast"})) {
        if (!m_hooks.accessBrightness)
            return reply(unknownTool());
        const BrightnessFeature feature =
            tool == QLatin1String("list_display_brightness") ? BrightnessFeature::brightness : BrightnessFeature::contrast;
        // No percentage means reading; the set tools below pass a number through the same hook.
        m_hooks.accessBrightness(lenientString(arguments, QStringLiteral("display_id")), std::nullopt, feature, reply);
        return;
    }
    // 3.
    if (isTool(tool, {"list_brightness_scenes", "change_brightness_scene"})) {
        if (!m_hooks.accessBrightnessScenes)
            return reply(unknownTool());
        m_hooks.accessBrightnessScenes(tool, arguments, reply);
        return;
    }
    // 4.
    if (!isTool(tool, {"set_display_brightness", "set_display_contrast"})) {
        // The tools that branch off above never reach performAutomation(), so its checks for
        // running automation and protected rest are not applied to them here.
        reply(performAutomation(tool, arguments));
        return;
    }
    // 5.
    const bool brightness = tool == QLatin1String("set_display_brightness");
    const int lowest = brightness ? 0 : -100;
    const std::optional<qint64> percent = integerValue(arguments.value(QStringLiteral("percent")));
    // Checked before the hook, so a bad percentage is reported as such even where the hook is
    // absent. -5 is refused for brightness but accepted for contrast, and the range makes the
    // later narrowing to int lossless.
    if (!percent || *percent < lowest || *percent > 100) {
        reply(NimboAutomationResult::failure(QStringLiteral("invalid_arguments"),
                                             QStringLiteral("Choose a whole percentage from %1 to 100.").arg(lowest)));
        return;
    }
    if (!m_hooks.accessBrightness)
        return reply(unknownTool());
    m_hooks.accessBrightness(lenientString(arguments, QStringLiteral("display_id")), int(*percent),
                             brightness ? BrightnessFeature::brightness : BrightnessFeature::contrast, reply);
}

// The order of the checks decides which failure a client sees. A missing automationRunning hook
// counts as disabled, a missing hasProtectedRest hook as no protected rest. During protected rest
// even test_connection is refused.
NimboAutomationResult NimboAutomationFrontEnd::performAutomation(const QString &tool, const QJsonObject &arguments)
{
    // 1.
    if (!m_hooks.automationRunning || !m_hooks.automationRunning())
        return NimboAutomationResult::failure(QStringLiteral("unavailable"), QStringLiteral("Local automation is disabled."));
    // 2.
    if (m_hooks.hasProtectedRest && m_hooks.hasProtectedRest() && !isTool(tool, {"get_status", "set_rest_mode"}))
        return NimboAutomationResult::failure(QStringLiteral("protected_rest"),
                                              QStringLiteral("Restore the displays before reading or changing settings via automation."));
    // 3.
    const QJsonValue enabledValue = arguments.value(QStringLiteral("enabled"));
    // Only a JSON boolean counts: 1 or "true" leaves this empty, which a branch can tell apart
    // from an explicit false.
    const std::optional<bool> enabled = enabledValue.isBool() ? std::optional<bool>(enabledValue.toBool()) : std::nullopt;
    // 4.
    if (tool == QLatin1String("test_connection"))
        return testConnection(arguments);
    // 5.
    if (m_hooks.dispatch) {
        // An empty result means that dispatch did not take the tool, and the call ends as
        // unknown_tool.
        if (std::optional<NimboAutomationResult> result = m_hooks.dispatch(Call{tool, arguments, enabled}))
            return withSavingState(*result);
    }
    // 6.
    return unknownTool();
}

// Settings a full disk kept from being written live only in memory until
// the next retry: a kill before it loses them, so the answer cannot stand
// as a plain "ok".
NimboAutomationResult NimboAutomationFrontEnd::withSavingState(const NimboAutomationResult &result)
{
    // A failure keeps its own code and message; only a success is qualified.
    if (!result.isSuccess())
        return result;
    const QList<UserDefaults::Unsaved> unsaved = UserDefaults::unsavedDomains();
    if (unsaved.isEmpty())
        return result;
    // However many domains are unsaved, only the first one's error is quoted.
    return result.notYetSaved(QStringLiteral("Settings are not saved yet (%1): they are kept in memory and written as "
                                             "soon as they can be; ended before then, Nimbrella loses them.")
                                  .arg(unsaved.first().error));
}

// A new test replaces the pending one, whose code stops working at once. If no code can be drawn,
// the earlier test stays as it was.
std::optional<NimboAutomationConnectionTest> NimboAutomationFrontEnd::startConnectionTest(NimboAutomationClient client)
{
    const std::optional<QString> code = NimboAutomationConnectionTest::makeCode();
    if (!code)
        return std::nullopt;
    m_connectionTest = NimboAutomationConnectionTest{*code, now().addSecs(NimboAutomationConnectionTest::kValiditySeconds), client};
    return m_connectionTest;
}

// Every refusal gives the same answer, so a client cannot tell a wrong code from an expired or
// absent test. The code must be a JSON string, not a number, and it is already expired at the very
// instant of expiresAt.
NimboAutomationResult NimboAutomationFrontEnd::testConnection(const QJsonObject &arguments)
{
    // 1.
    const QJsonValue code = arguments.value(QStringLiteral("code"));
    if (!code.isString())
        return invalidConnectionCode();
    // 2.
    if (!m_connectionTest)
        return invalidConnectionCode();
    // 3.
    if (!m_connectionTest->matches(code.toString()))
        return invalidConnectionCode();
    // 4.
    if (!(m_connectionTest->expiresAt > now()))
        return invalidConnectionCode();
    // 5.
    const NimboAutomationClient client = m_connectionTest->client;
    // Cleared before the hook runs, so the code works once and a new test started from within the
    // hook is not wiped. The client is copied first because reset() destroys the stored test.
    m_connectionTest.reset();
    if (m_hooks.showConnectionVerified)
        m_hooks.showConnectionVerified(client);
    return NimboAutomationResult::success({
        {QStringLiteral("connected"), true},
        {QStringLiteral("resting"), m_hooks.hasRestSession ? m_hooks.hasRestSession() : false},
        {QStringLiteral("version"), m_hooks.version},
    });
}
