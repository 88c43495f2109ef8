#pragma once

#include "platform/UpdateFramework.h"

#include <QStringList>

// The framework's standard interface as tests see it: every call is
// recorded by name, and the last reply, cancellation or acknowledgement
// handed over is kept so that a test can answer as a person would.
class FakeUpdateUserInterface : public UpdateUserDriver
{
public:
    void showUpdatePermissionRequest(std::function<void(Permission)> reply) override;
    void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
    void showUpdateFound(const UpdateItem &item, const UpdateState &state,
                         std::function<void(UpdateChoice)> reply) override;
    void showUpdateReleaseNotes(const QByteArray &data, const QUrl &address) override;
    void showUpdateReleaseNotesFailedToDownload(const UpdateError &error) override;
    void showUpdateNotFound(const UpdateError &error, std::function<void()> acknowledgement) override;
    void showUpdaterError(const UpdateError &error, std::function<void()> acknowledgement) override;
    void showDownloadInitiated(std::function<void()> cancellation) override;
    void showDownloadExpectedContentLength(qint64 length) override;
    void showDownloadReceivedData(qint64 length) override;
    void showDownloadStartedExtracting() override;
    void showExtractionProgress(double progress) override;
    void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement) override;
    void dismissUpdateInstallation() override;
    void showUpdateInFocus() override;

    QStringList calls;
    std::function<void(UpdateChoice)> reply;
    std::function<void()> cancellation;
    std::function<void()> retry;
};
