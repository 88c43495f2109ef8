#pragma once

#include "platform/UpdateFramework.h"

#include <QStringList>

// An updater that tests drive: its start can fail, its properties are set
// directly (the two observed ones announce their change), and every call it
// receives is recorded by name.
class FakeUpdateFramework : public UpdateFramework
{
    Q_OBJECT
public:
    using UpdateFramework::UpdateFramework;

    bool start(const Host &host, UpdateFrameworkDelegate *delegate, UpdateUserDriver *userDriver) override;
    QString errorString() const override { return m_error; }

    bool canCheckForUpdates() const override { return m_canCheck; }
    bool automaticallyChecksForUpdates() const override { return m_automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override { return m_automaticDownloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override;
    bool allowsAutomaticUpdates() const override { return allowsAutomatic; }
    void checkForUpdates() override;

    // What start does: fail with this reason when not empty.
    QString startFailure;
    bool allowsAutomatic = true;
    void setCanCheckForUpdates(bool can);
    // Changes the setting as the framework itself would (no call recorded).
    void changeAutomaticDownloads(bool on);

    // "start", "checkForUpdates", "automaticChecks=on|off", "automaticDownloads=on|off".
    QStringList calls;
    Host host;
    UpdateFrameworkDelegate *delegate = nullptr;
    UpdateUserDriver *userDriver = nullptr;

private:
    QString m_error;
    bool m_canCheck = true;
    bool m_automaticChecks = false;
    bool m_automaticDownloads = false;
};
