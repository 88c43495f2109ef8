#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;
class WakeListener;

// The daemon's only way in: a listening Unix socket. Each connection is
// admitted by the kernel's word on its peer (SO_PEERCRED): the console
// user's account, a real process, and that process running the installed
// launcher; anyone else's connection is closed at once. Then one bounded
// request is read within a short deadline, the peer is checked again (the
// same process, still running the launcher), and the request is handed to
// the listener and answered, or the connection is closed without an answer.
// A connection whose request came whole as it connected is answered at once
// and needs no place; the console user holds a few connections still waiting
// for theirs, and when they are taken a new one takes the place of a process
// holding more than its own process does. The console user also has a listening socket of its own beside the
// shared one, which only that user may connect to, so that no other user's
// flood of the shared socket can keep its requests out.
class WakeSocketServer : public QObject
{
    Q_OBJECT
public:
    struct Admission
    {
        uint firstUserID = 0;
        // The executable a peer must run, and who may own it.
        QString launcherPath;
        QSet<uint> launcherOwners{0};
        // Where the console user's own socket is kept; none when empty.
        QString consoleSocketFolder;
    };

    // Takes over `listenFd`, a listening socket.
    WakeSocketServer(WakeListener &listener, int listenFd, Admission admission, QObject *parent = nullptr);
    ~WakeSocketServer() override;

    // A socket listening at `path` with `mode` and `owner` from the moment
    // it appears there (an old socket there is replaced), or -1 with errno
    // and `problem` saying why. A folder others may write to is refused.
    static int listenAt(const QString &path, uint mode, std::optional<uint> owner = std::nullopt,
                        QString *problem = nullptr);

    int openConnections() const { return int(m_connections.size()); }
    // The console user's own socket, while there is one.
    QString consoleSocketPath() const { return m_consoleSocketPath; }
    int openConnections(uint uid) const;
    static constexpr int kMostConnections = 16;
    static constexpr int kMostConnectionsPerUser = 4;
    static constexpr int kConnectionDeadlineMs = 2000;
    static constexpr int kConsoleCheckMs = 2000;
    // How long a waiting connection of the console user must have been
    // silent, or stuck inside its request, before one of another process
    // holding as many takes its place.
    static constexpr int kSilentGivesWayMs = 250;
    static constexpr int kStuckGivesWayMs = 20;
    // Taken from the listen queue before any is checked further.
    static constexpr int kMostAcceptedAtOnce = 512;
    static constexpr int kAcceptPauseMs = 100;
    static bool admits(uint uid, int pid, uint firstUserID) { return uid >= firstUserID && pid >= 2; }
    // Whether the process runs the launcher: the same file, owned by a trusted
    // owner and writable by nobody else.
    static bool runsLauncher(int pid, const QString &launcherPath, const QSet<uint> &owners);

signals:
    // A connection came or went.
    void activity();

private:
    struct Connection;

    void acceptConnections(int listenFd);
    // Keeps the console user's own socket for whoever is at the console now.
    void keepConsoleSocket();
    void closeConsoleSocket();
    void readFrom(Connection *connection);
    void answer(Connection *connection);
    void writeReply(Connection *connection);
    void close(Connection *connection);
    // Out of descriptors the listening sockets stay readable: they are left
    // unwatched until a connection closes or a short while has passed.
    void pauseAccepting();
    void resumeAccepting();
    // False when the connection was refused for want of a place.
    bool admit(int fd, uint uid, int pid);
    // Whether `connection`, still waiting for its request, may keep a place.
    bool makeRoomFor(Connection *connection);
    bool isWaiting(const Connection *connection) const;
    bool peerUnchanged(const Connection *connection) const;

    WakeListener &m_listener;
    int m_listenFd;
    Admission m_admission;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_consoleListenFd = -1;
    std::optional<uint> m_consoleSocketUser;
    QString m_consoleSocketPath;
    // Why the console user's own socket could not be made, as last logged.
    QString m_consoleSocketProblem;
    std::unique_ptr<QSocketNotifier> m_consoleAcceptNotifier;
    std::unique_ptr<QTimer> m_consoleCheck;
    std::unique_ptr<QTimer> m_acceptPause;
};
