#pragma once

#include <QObject>
#include <QString>

#include <memory>

class LockFile;
class QSocketNotifier;

// Keeps one running program per user. The first launch holds a lock and
// listens on a socket in an owner-only runtime folder; a later launch finds
// the lock taken, asks the running one to reopen over the socket and ends.
// Without a runtime folder the lock lies beside the settings instead, and a
// later launch, with no socket to reach the running one through, ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Primary,     // this process is the running instance
        HandedOver,  // the running instance took the request: exit 0
        // No runtime folder: this process is the running instance by the
        // settings folder's lock, which a later launch cannot hand over to.
        PrimaryByLockOnly,
        // No runtime folder, and the settings folder's lock is held: another
        // instance runs and cannot be asked to reopen. errorString says so.
        AlreadyRunning,
        Unavailable, // no runtime folder, and no usable lock file: run unguarded
        Failed,      // unsafe folder, or the running instance did not answer
    };

    // The folder defaults to $XDG_RUNTIME_DIR/local.prototype.nimbrella, the
    // lock used without it to the preferences folder.
    explicit SingleInstance(QObject *parent = nullptr);
    // An empty `directory` stands for a missing runtime folder; `lockFolder`
    // then holds the lock (none: unguarded).
    SingleInstance(const QString &directory, const QString &lockFolder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands a reopen request to the one
    // that runs; blocks at most `timeoutMs` waiting for its answer. Call once.
    // The request carries `activationToken` (see launchActivationToken), so
    // that the running instance may take the focus the desktop gave this
    // launch.
    Outcome claim(int timeoutMs = 5000, const QString &activationToken = {});
    // The Wayland activation token the desktop that started this process
    // gave it to hand the focus on (XDG_ACTIVATION_TOKEN); empty for none.
    static QString launchActivationToken();
    // Whether a token can travel in a request: printable ASCII without
    // spaces, at most 256 bytes.
    static bool isUsableToken(const QString &token);
    QString errorString() const { return m_error; }

    QString directory() const { return m_directory; }
    QString socketPath() const;
    QString lockPath() const;

signals:
    // Another launch asked the running instance to show itself, with the
    // token its desktop gave it (empty for none).
    void reopenRequested(const QString &activationToken);

private:
    Outcome claimByLockOnly();
    bool prepareDirectory();
    bool tryBecomePrimary();
    bool listen();
    bool tryHandOver(int timeoutMs, const QByteArray &request);
    void onNewConnection();
    void closeListener();

    QString m_directory;
    QString m_lockFolder;
    QString m_error;
    // Why the lock file cannot be used at all; empty while it can.
    QString m_lockProblem;
    std::unique_ptr<LockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier *m_incoming = nullptr;
};
