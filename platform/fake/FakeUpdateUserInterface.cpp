/*
 * Stands in for the update windows by adding a line to `calls` for each step shown. Permission
 * requests and plain notices are answered on the spot, so the flow goes on without a user.
 * Choices, cancellation and retry are stored instead, for the test to invoke when it wants to.
 */
#include "platform/fake/FakeUpdateUserInterface.h"

void FakeUpdateUserInterface::showUpdatePermissionRequest(std::function<void(Permission)> answer)
{
    calls << QStringLiteral("permissionRequest");
    // Answers with a value-initialized Permission, before this method returns.
    answer({});
}

void FakeUpdateUserInterface::showUserInitiatedUpdateCheck(std::function<void()> cancel)
{
    calls << QStringLiteral("userInitiatedCheck");
    // The download step stores its handler in the same member, so `cancellation` belongs to
    // whichever of the two was shown last.
    cancellation = std::move(cancel);
}

void FakeUpdateUserInterface::showUpdateFound(const UpdateItem &item, const UpdateState &,
                                              std::function<void(UpdateChoice)> answer)
{
    calls << QStringLiteral("updateFound ") + item.displayVersion;
    // Shared with showReadyToInstallAndRelaunch(): the later question replaces the earlier one's
    // callback, so a test answers the first before expecting the second.
    reply = std::move(answer);
}

void FakeUpdateUserInterface::showUpdateReleaseNotes(const QByteArray &, const QUrl &)
{
    calls << QStringLiteral("releaseNotes");
}

void FakeUpdateUserInterface::showUpdateReleaseNotesFailedToDownload(const UpdateError &)
{
    calls << QStringLiteral("releaseNotesFailed");
}

void FakeUpdateUserInterface::showUpdateNotFound(const UpdateError &, std::function<void()> acknowledgement)
{
    calls << QStringLiteral("updateNotFound");
    // Called after the entry is added, so steps triggered by the acknowledgement appear behind it
    // in `calls`.
    acknowledgement();
}

void FakeUpdateUserInterface::showUpdaterError(const UpdateError &, std::function<void()> acknowledgement)
{
    calls << QStringLiteral("updaterError");
    acknowledgement();
}

void FakeUpdateUserInterface::showDownloadInitiated(std::function<void()> cancel)
{
    calls << QStringLiteral("downloadInitiated");
    cancellation = std::move(cancel);
}

void FakeUpdateUserInterface::showDownloadExpectedContentLength(qint64 length)
{
    // The number is part of the entry: a length of 2048 gives "expectedLength 2048".
    calls << QStringLiteral("expectedLength %1").arg(length);
}

void FakeUpdateUserInterface::showDownloadReceivedData(qint64 length)
{
    calls << QStringLiteral("receivedData %1").arg(length);
}

void FakeUpdateUserInterface::showDownloadStartedExtracting()
{
    calls << QStringLiteral("extracting");
}

void FakeUpdateUserInterface::showExtractionProgress(double)
{
    // The progress value is left out, so repeated reports give identical entries.
    calls << QStringLiteral("extractionProgress");
}

void FakeUpdateUserInterface::showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> answer)
{
    calls << QStringLiteral("readyToInstall");
    reply = std::move(answer);
}

void FakeUpdateUserInterface::showInstallingUpdate(bool applicationTerminated, std::function<void()> retryHandler)
{
    // Gives "installing terminated" or "installing running", depending on whether the application
    // has already ended.
    calls << QStringLiteral("installing %1").arg(applicationTerminated ? QStringLiteral("terminated")
                                                                        : QStringLiteral("running"));
    retry = std::move(retryHandler);
}

void FakeUpdateUserInterface::showUpdateInstalledAndRelaunched(bool, std::function<void()> acknowledgement)
{
    calls << QStringLiteral("installed");
    acknowledgement();
}

void FakeUpdateUserInterface::dismissUpdateInstallation()
{
    // Stored callbacks are not cleared here; they remain until another step replaces them.
    calls << QStringLiteral("dismiss");
}

void FakeUpdateUserInterface::showUpdateInFocus()
{
    calls << QStringLiteral("focus");
}
