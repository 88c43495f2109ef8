#pragma once

#include "platform/DaemonRegistration.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

// The wake daemon's socket unit in the system manager: enabled by the
// package, or on the user's request through the manager's D-Bus API (the
// system asks for an administrator's approval).
class SystemdDaemonRegistration final : public DaemonRegistration
{
public:
    // `daemonExecutable`: where the daemon is installed (tests name their own).
    explicit SystemdDaemonRegistration(QDBusConnection bus, QString daemonExecutable = QString());
    ~SystemdDaemonRegistration() override;

    bool isInstalled() const override;
    Status status() override;
    void registerService(std::function<void(std::optional<QString>)> done) override;
    // No desktop has a page for system services: nothing opens.
    void openApprovalSettings() override {}

private:
    // Asks the manager for the unit's state without waiting; once at a time.
    void askStatus();
    // After an answer that said nothing (an error, a time-out), asks again
    // later, sooner when the state is wanted.
    void askAgainLater();

    QDBusConnection m_bus;
    QString m_daemonExecutable;
    std::optional<Status> m_status;
    bool m_asking = false;
    QTimer *m_retry = nullptr;
    int m_retryMs = 0;
    QElapsedTimer m_lastFailure;
    // Answers that arrive after this object is gone go nowhere.
    std::unique_ptr<QObject> m_answers = std::make_unique<QObject>();
};
