#pragma once

#include <QObject>
#include <QString>

#include <memory>

class LockFile;
class QSocketNotifier;

// Keeps one running program per user. The first launch holds a lock and
// listens on a socket in an owner-only runtime folder; a later launch finds
// the lock taken, asks the running one to reopen over the socket and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Primary,     // this process is the running instance
        HandedOver,  // the running instance took the request: exit 0
        Unavailable, // no runtime folder ($XDG_RUNTIME_DIR unset): run unguarded
        Failed,      // unsafe folder, or the running instance did not answer
    };

    // The folder defaults to $XDG_RUNTIME_DIR/local.prototype.nimbrella.
    explicit SingleInstance(QObject *parent = nullptr);
    SingleInstance(const QString &directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands a reopen request to the one
    // that runs; blocks at most `timeoutMs` waiting for its answer. Call once.
    Outcome claim(int timeoutMs = 5000);
    QString errorString() const { return m_error; }

    QString directory() const { return m_directory; }
    QString socketPath() const;
    QString lockPath() const;

signals:
    // Another launch asked the running instance to show itself.
    void reopenRequested();

private:
    bool prepareDirectory();
    bool tryBecomePrimary();
    bool listen();
    bool tryHandOver(int timeoutMs);
    void onNewConnection();
    void closeListener();

    QString m_directory;
    QString m_error;
    // Why the lock file cannot be used at all; empty while it can.
    QString m_lockProblem;
    std::unique_ptr<LockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier *m_incoming = nullptr;
};
