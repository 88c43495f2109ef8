#pragma once

#include "main/automation/NimboAutomationResult.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

#include <sys/socket.h>

// The listening side of local automation inside the running application:
// owns the per-user socket and its lock, serves processes of the same user
// (one request and one reply per connection, at most four requests at once;
// a connection takes a place only once its request arrives, so connections
// that send nothing shut no caller out), checks each request against the
// tool catalogue and hands it to the handler on the thread that created the
// server. Every connection of the user gets a reply line: its answer, or a
// refusal ("invalid_request" when nothing came in time, "timeout" with
// "Nimbrella is busy. Try again." when no place came free in time).
class NimboAutomationServer
{
public:
    using Reply = std::function<void(const NimboAutomationResult &)>;
    // Called on the creating thread; must call the reply exactly once, at
    // once or later, from any thread.
    using Handler = std::function<void(const QString &tool, const QJsonObject &arguments, const Reply &reply)>;

    struct Timing
    {
        std::chrono::milliseconds read{3000};
        std::chrono::milliseconds start{2000};
        std::chrono::milliseconds write{2000};
        std::chrono::milliseconds fallbackWrite{1000};
    };

    // As deep as the system allows: a full queue makes a connect fail with
    // EAGAIN, which gets no reply line at all.
    static constexpr int kBacklog = SOMAXCONN;
    static constexpr int kMaxClients = 4;
    static constexpr int kAcceptsPerEvent = 8;
    // Connections kept while they have sent nothing; past this the oldest
    // of them is told to try again. A request waits for a place for the
    // start time (`Timing::start`), then is told the same.
    static constexpr int kMaxWaiting = 64;
    // Of the process's descriptors, left to the rest of the program (its
    // threads, files, the display): a connection that would take one of
    // these is told to try again at once.
    static constexpr int kReservedDescriptors = 64;

    // An empty temporary directory means $XDG_RUNTIME_DIR.
    explicit NimboAutomationServer(Handler handler);
    NimboAutomationServer(Handler handler, Timing timing, const QString &temporaryDirectory = {});
    ~NimboAutomationServer();
    NimboAutomationServer(const NimboAutomationServer &) = delete;
    NimboAutomationServer &operator=(const NimboAutomationServer &) = delete;

    // Listens; throws NimboAutomationFailure when it cannot. Does nothing
    // while listening already.
    void start();
    // Safe at any time; open connections are shut down, not abandoned.
    void stop();

    // What one request line becomes before the handler sees it: the tool
    // and its checked arguments, or the failure that answers it.
    struct Request
    {
        QString tool;
        QJsonObject arguments;
    };
    static std::variant<Request, NimboAutomationResult> check(const QByteArray &line);

    bool isListening() const;
    // The identifier of the current listening period; null when stopped.
    QUuid identifier() const;
    QString socketPath() const;
    // The connections accepted and not yet closed.
    int clientCount() const;

    struct Core;
    struct Connection;

private:
    std::shared_ptr<Core> m_core;
};
