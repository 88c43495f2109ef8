#pragma once

#include "platform/UpdateFramework.h"

// Stands in where the program was built without an update framework: it
// never starts, so updates stay manual and the update command disabled.
class UnavailableUpdateFramework : public UpdateFramework
{
    Q_OBJECT
public:
    using UpdateFramework::UpdateFramework;

    bool start(const Host &host, UpdateFrameworkDelegate *delegate) override;
    QString errorString() const override;

    bool canCheckForUpdates() const override { return false; }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    bool allowsAutomaticUpdates() const override { return false; }
    void checkForUpdates() override {}
};
