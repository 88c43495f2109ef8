#pragma once

#include "platform/NotificationCenter.h"

#include <memory>

class Clock;
class ClockTimer;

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
    bool add(const NotificationRequest &request, QString *error = nullptr) override;
    void removePending(const QStringList &identifiers) override;

    // Posts what is due now and re-arms (after a change of the wall clock).
    void deliverDueRequests();

protected:
    // Shows one request now; false with a reason when it could not be handed over.
    virtual bool post(const NotificationRequest &request, const NotificationPresentation &presentation,
                      QString *error) = 0;
    // Whether requests can be taken at all (the service is there).
    virtual bool canPost(QString *error) const;

    Clock &clock() const { return m_clock; }

private:
    void arm();

    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    QList<NotificationRequest> m_pending;
};
