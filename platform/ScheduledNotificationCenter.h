#pragma once

#include "platform/NotificationCenter.h"

#include <memory>

class Clock;
class ClockTimer;
class SessionMonitor;

// A notification centre that keeps dated requests itself and posts each one
// when its moment comes (through Clock timers), asking the delegate first.
// Subclasses only post.
class ScheduledNotificationCenter : public NotificationCenter
{
    Q_OBJECT
public:
    explicit ScheduledNotificationCenter(Clock &clock, QObject *parent = nullptr);
    ~ScheduledNotificationCenter() override;

    QList<NotificationRequest> pendingRequests() const override { return m_pending; }
    void add(const NotificationRequest &request, AddCompletion completion = {}) override;
    void removePending(const QStringList &identifiers) override;

    // Posts what is due now and re-arms.
    void deliverDueRequests();
    // Dated requests fire at their wall-clock instant, but the timer counts
    // uptime: after a wake, a clock change or a zone change, what fell due
    // meanwhile is posted at once and the timer is armed afresh.
    void followSession(SessionMonitor &session);

protected:
    // Shows one request now and answers `done` once: empty, or the reason it
    // could not be handed over.
    virtual void post(const NotificationRequest &request, const NotificationPresentation &presentation,
                      AddCompletion done) = 0;
    // Whether requests can be taken at all (the service is there).
    virtual bool canPost(QString *error) const;

    Clock &clock() const { return m_clock; }

private:
    void arm();

    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    QList<NotificationRequest> m_pending;
};
