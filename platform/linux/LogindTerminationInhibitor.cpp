/*
 * Keeps a logind "delay" inhibitor, which makes logind wait for a limited time before sleep or
 * shutdown while state is saved. acquireHold() sends an asynchronous Inhibit, onInhibitReply()
 * keeps a duplicate of the returned descriptor in m_hold, and releaseHold() drops it. m_wanted
 * carries the latest wish across that round trip and across logind restarts. Signals from logind's
 * owner become announce() or resume().
 */
#include "platform/linux/LogindTerminationInhibitor.h"

#include "platform/linux/BusNameOwner.h"
#include "platform/linux/Logind.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

LogindTerminationInhibitor::LogindTerminationInhibitor(const QDBusConnection &bus, QObject *parent)
    : TerminationInhibitor(parent)
    , m_bus(bus)
{
    if (m_bus.isConnected()) {
        m_logind = new BusNameOwner(m_bus, Logind::service, this);
        m_bus.connect(Logind::service, Logind::path, Logind::managerInterface, QStringLiteral("PrepareForSleep"),
                      this, SLOT(onPrepareForSleep(bool,QDBusMessage)));
        m_bus.connect(Logind::service, Logind::path, Logind::managerInterface, QStringLiteral("PrepareForShutdown"),
                      this, SLOT(onPrepareForShutdown(bool,QDBusMessage)));
        // A restarted logind knows nothing of the old hold.
        connect(m_logind, &BusNameOwner::ownerChanged, this, [this](const QString &owner) {
            m_hold = QDBusUnixFileDescriptor();
            // A hold released before the restart stays released; only one still wanted is
            // requested again.
            if (!owner.isEmpty() && m_wanted)
                acquireHold();
        });
    }
    // Taken at construction because the delay works only if the inhibitor exists before logind
    // announces a sleep or shutdown.
    acquireHold();
}

LogindTerminationInhibitor::~LogindTerminationInhibitor() = default;

void LogindTerminationInhibitor::acquireHold()
{
    // Set before the early return: after a release during a pending request, calling this again
    // lets that request's reply be kept instead of sending a second one.
    m_wanted = true;
    if (m_hold.isValid() || m_request)
        return;
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("The system bus is not available.");
        return;
    }
    if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        m_error = QStringLiteral("The system bus cannot pass file descriptors.");
        return;
    }
    m_error.clear();
    QDBusMessage message = QDBusMessage::createMethodCall(Logind::service, Logind::path, Logind::managerInterface,
                                                          QStringLiteral("Inhibit"));
    message.setArguments({QStringLiteral("sleep:shutdown"), QStringLiteral("Nimbrella"),
                          QStringLiteral("Saving state before the computer sleeps or shuts down"),
                          QStringLiteral("delay")});
    m_request = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(m_request, &QDBusPendingCallWatcher::finished, this, &LogindTerminationInhibitor::onInhibitReply);
}

void LogindTerminationInhibitor::onInhibitReply(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    // Only the request currently tracked may change the hold or the error.
    if (call != m_request)
        return;
    m_request = nullptr;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError()) {
        m_error = reply.error().message();
        return;
    }
    // A release that came while the request was on its way wins; dropping
    // the descriptor is the release.
    if (!m_wanted)
        return;
    // A descriptor of our own: the reply's copy goes with the reply.
    const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    m_hold.giveFileDescriptor(fd);
}

void LogindTerminationInhibitor::releaseHold()
{
    m_wanted = false;
    // Replacing the descriptor with an empty one closes it, and logind need not wait for this
    // program any longer.
    m_hold = QDBusUnixFileDescriptor();
}

void LogindTerminationInhibitor::onPrepareForSleep(bool start, const QDBusMessage &message)
{
    if (!m_logind || !m_logind->isFromOwner(message))
        return;
    // False means the computer has woken up.
    if (start)
        announce(Pending::Sleep);
    else
        resume();
}

void LogindTerminationInhibitor::onPrepareForShutdown(bool start, const QDBusMessage &message)
{
    if (!m_logind || !m_logind->isFromOwner(message))
        return;
    // False here means that the announced shutdown was called off, so work resumes as it does
    // after a sleep.
    if (start)
        announce(Pending::Shutdown);
    else
        resume();
}
