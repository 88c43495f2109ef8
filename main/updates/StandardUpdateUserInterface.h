/*
 * Answers the framework's driver calls with Qt panels and returns the user's choice through the
 * callback passed with each question. Between calls it carries only the current panel, held by one
 * of two weak pointers, and two counters for the download. Calls that update progress change the
 * panel opened by an earlier call and do nothing visible when it is gone.
 */
#pragma once

#include "platform/UpdateFramework.h"

#include <QObject>
#include <QPointer>

class QMessageBox;
class QProgressDialog;

// The update framework's own plain interface: a progress panel for checks,
// downloads, unpacking and installation, and simple question panels for the
// updates the program's offer window does not show.
class StandardUpdateUserInterface : public QObject, public UpdateUserDriver
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~StandardUpdateUserInterface() override;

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

    // Null when neither a progress nor a question panel is open; a notice is not reported.
    QWidget *window() const;

private:
    // An empty `cancellation` gives a panel without a cancel button.
    void showProgress(const QString &text, std::function<void()> cancellation);
    void ask(const QString &text, const QString &details, const QList<std::pair<QString, UpdateChoice>> &buttons,
             std::function<void(UpdateChoice)> reply);
    void notice(const QString &text, QMessageBox::Icon icon, std::function<void()> acknowledgement);

    // The panels delete themselves when closed, so these become null on their own and must be
    // tested before use.
    QPointer<QProgressDialog> m_progress;
    QPointer<QMessageBox> m_question;
    // Zero or less means the length is unknown, and the bar then stays busy.
    qint64 m_expected = 0;
    // Sum of the pieces received since the current progress panel was made.
    qint64 m_received = 0;
};
