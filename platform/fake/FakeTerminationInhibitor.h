#pragma once

#include "platform/TerminationInhibitor.h"

// An inhibitor that tests drive: they announce sleep or shutdown and check
// whether the hold is still kept.
class FakeTerminationInhibitor : public TerminationInhibitor
{
    Q_OBJECT
public:
    explicit FakeTerminationInhibitor(QObject *parent = nullptr);

    bool isHeld() const override { return m_held; }
    QString errorString() const override { return m_error; }

    // A refused hold behaves like logind refusing the inhibitor.
    void setRefused(bool refused) { m_refused = refused; }

    void announceSleep() { announce(Pending::Sleep); }
    void announceShutdown() { announce(Pending::Shutdown); }
    void announceWake() { resume(); }
    void cancelShutdown() { resume(); }

    int acquireCount() const { return m_acquireCount; }

protected:
    void acquireHold() override;
    void releaseHold() override;

private:
    bool m_held = false;
    bool m_refused = false;
    int m_acquireCount = 0;
    QString m_error;
};
