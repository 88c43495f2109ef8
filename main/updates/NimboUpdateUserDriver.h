#pragma once

#include "main/updates/NimboApplicationBundle.h"
#include "main/updates/NimboUpdateOfferWindow.h"
#include "platform/UpdateFramework.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The program's own user driver of the update framework: offers ordinary
// updates with renderable notes in the offer window, hands everything else
// to the framework's standard interface, keeps every presentation away while
// the user must not be interrupted, and accepts at most one pending reply.
class NimboUpdateUserDriver : public QObject, public UpdateUserDriver
{
    Q_OBJECT
public:
    NimboUpdateUserDriver(NimboApplicationBundle bundle, std::unique_ptr<UpdateUserDriver> standard,
                          std::function<bool()> canInterrupt, QObject *parent = nullptr);
    ~NimboUpdateUserDriver() override;

    const NimboApplicationBundle bundle;
    UpdateUserDriver &standard() const { return *m_standard; }
    NimboUpdateOfferWindow *offer() const { return m_offer.get(); }
    NimboBoolBinding automaticDownloads;
    std::function<bool()> allowsAutomaticDownloads = [] { return false; };
    const std::function<bool()> canInterrupt;
    bool isPresenting = false;
    std::optional<QUuid> pendingResponse;
    std::function<void()> cancelPresentation;
    QPointer<QMessageBox> modalWindow;
    bool installationCanTerminateProcess = false;
    // Runs a status alert modally; tests replace it.
    std::function<void(QMessageBox *)> runModal = [](QMessageBox *alert) { alert->exec(); };
    // The changelog page used when an item names no full release notes.
    static QUrl changelogAddress();

    void hidePresentation();
    void respond(UpdateChoice protectedValue, std::function<void(UpdateChoice)> reply,
                 const std::function<void(std::function<void(UpdateChoice)>)> &presentation);
    void showStatusAlert(const UpdateError &error, QMessageBox::Icon style, const std::function<void()> &acknowledgement);
    // An update cycle ended (finished, failed or dismissed): an installation
    // no longer runs, so a quit may go ahead again.
    void cycleEnded();

    // Whether the offer window can show these notes.
    static bool rendersReleaseNotes(const UpdateItem &item);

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

    static constexpr qsizetype kMaximumReleaseNotesBytes = 131072;

private:
    bool gate() const;
    void startCancellablePresentation(std::function<void()> cancellation, const std::function<void()> &forward);

    std::unique_ptr<UpdateUserDriver> m_standard;
    std::unique_ptr<NimboUpdateOfferWindow> m_offer;
};
