#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The command-line side of local automation, run by the application's own
// executable when its first argument is "--automation" or "--mcp": forwards
// one request to the running application, or speaks the Model Context
// Protocol on standard input and output. Needs no application object and
// touches no settings.
namespace NimboAutomationCLI {

using Forward = std::function<QJsonObject(const QJsonObject &request)>;

struct CallOptions
{
    std::chrono::milliseconds deadline{6000};
    std::chrono::milliseconds brightnessSceneDeadline{25000};
    // How long a connection refused by a full queue is tried again.
    std::chrono::milliseconds busyWait{2000};
    // Empty: $XDG_RUNTIME_DIR.
    QString temporaryDirectory;
};

// Where the bridge reads and writes, and how it reaches the application.
struct Environment
{
    int input = 0;
    int output = 1;
    Forward forward;  // empty: call() with default options
};

inline constexpr qsizetype kStdoutLimit = 524288;

// The process entry: the arguments after the program path; ignores SIGPIPE
// so that a closed standard output is an error, not a signal.
int run(int argc, char **argv);
int run(const QList<QByteArray> &arguments, const Environment &environment = {});

// Sends one request over the socket; the server's reply, or a failure reply
// made here. Never fails.
QJsonObject call(const QJsonObject &request, const CallOptions &options = {});

// The object and a line feed, all written before returning; throws
// NimboAutomationFailure.
void writeStdout(const QJsonObject &object, int fd = 1);

int runMCP(const Environment &environment = {});

// The "usage" lines and the published tool list.
QJsonObject help();

QString applicationVersion();

// One Model Context Protocol session: fresh, negotiated, initialized.
class MCPSession
{
public:
    static const QStringList &knownVersions();

    // The response to one decoded message; nothing for a notification.
    std::optional<QJsonObject> receive(const QJsonObject &message, const Forward &call);
    static QJsonObject error(const QJsonValue &id, int code, const QString &message);

    std::optional<QString> negotiatedVersion;
    bool isInitialized = false;

private:
    QJsonObject callTool(const QJsonValue &id, const QJsonObject &params, const Forward &call) const;
};

} // namespace NimboAutomationCLI
