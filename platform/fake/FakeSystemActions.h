#pragma once

#include "platform/SystemActions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QMutex>

#include <functional>

// Records every action instead of doing it, and answers what the test set.
// With NIMBRELLA_FAKE_SYSTEM_ACTIONS naming a file, each action is also
// appended there as a line ("displaySleep"), so that a black-box run of the
// real program can be checked from outside.
class FakeSystemActions final : public SystemActions
{
public:
    FakeSystemActions();

    Result perform(Action action) override;
    Access powerOffAccess() override;
    Missing missing(Action action) override;

    static QString name(Action action);

    QList<Action> performed() const;
    void setResult(Action action, const Result &result);
    void setPowerOffAccess(Access access);
    void setMissing(Action action, Missing missing);
    // Called on the worker thread before an action answers (tests hold it there).
    std::function<void(Action)> onPerform;

private:
    mutable QMutex m_mutex;
    QList<Action> m_performed;
    QHash<int, Result> m_results;
    QHash<int, Missing> m_missing;
    Access m_access = Access::granted;
    QString m_logPath;
};
