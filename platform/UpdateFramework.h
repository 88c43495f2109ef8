#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// An error handed between the update framework and its delegate: a refusal
// of the program's own, the framework's failure, or a task cancellation.
struct UpdateError
{
    QString domain;
    int code = 0;
    QString localizedDescription;

    static UpdateError cancellation() { return {QString::fromLatin1(kCancellationDomain), 0, {}}; }
    bool isCancellation() const { return domain == QLatin1String(kCancellationDomain); }
    bool operator==(const UpdateError &) const = default;

    static constexpr const char *kCancellationDomain = "TaskCancellation";
};

// One entry of the update feed.
struct UpdateItem
{
    enum class SignatureStatus { verified, missing, invalid };
    SignatureStatus signatureStatus = SignatureStatus::missing;
    // Only tells of a release; nothing is downloaded or installed.
    bool informationOnly = false;
    std::optional<QUrl> downloadAddress;
    QString installationType;
    // Needs more than the installed system offers, or is marked as one.
    bool majorUpgrade = false;
    bool critical = false;

    // The build number the installed one is compared with, and the version
    // shown to people.
    QString version;
    QString displayVersion;
    std::optional<QDateTime> date;
    std::optional<QUrl> releaseNotesAddress;
    std::optional<QUrl> fullReleaseNotesAddress;
    // Release notes carried by the feed itself, with their format
    // ("markdown", "plain-text", "html"); empty format when none was given.
    std::optional<QString> itemDescription;
    QString descriptionFormat;
    // The archive's Ed25519 signature and its announced length.
    QByteArray edSignature;
    qint64 length = 0;

    static constexpr const char *kApplicationInstallation = "application";
};

// The answer to an offered update.
enum class UpdateChoice { skip, install, dismiss };

// How far an offered update has come.
struct UpdateState
{
    enum class Stage { notDownloaded, downloaded, installing };
    Stage stage = Stage::notDownloaded;
    bool userInitiated = false;
};

// The questions the framework asks its delegate during an update cycle.
class UpdateFrameworkDelegate
{
public:
    virtual ~UpdateFrameworkDelegate() = default;

    // The feed to read; none stops the check.
    virtual std::optional<QString> feedAddress() = 0;
    // None lets the check run.
    virtual std::optional<UpdateError> mayCheckForUpdates() = 0;
    // None lets the item be downloaded and installed.
    virtual std::optional<UpdateError> mayProceed(const UpdateItem &item) = 0;
    // True keeps the relaunch back; `relaunchNow` then performs it later.
    virtual bool shouldPostponeRelaunch(const UpdateItem &item, std::function<void()> relaunchNow) = 0;
    virtual void cycleFinished(const std::optional<UpdateError> &error) = 0;
};

// Everything the framework shows or asks of the person during a cycle. The
// program hands one of its own; the framework's standard interface is
// another. Replies may come later, and at most once.
class UpdateUserDriver
{
public:
    virtual ~UpdateUserDriver() = default;

    struct Permission
    {
        bool automaticChecks = false;
        bool sendSystemProfile = false;
    };
    virtual void showUpdatePermissionRequest(std::function<void(Permission)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancellation) = 0;
    virtual void showUpdateFound(const UpdateItem &item, const UpdateState &state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdateReleaseNotes(const QByteArray &data, const QUrl &address) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const UpdateError &error) = 0;
    virtual void showUpdateNotFound(const UpdateError &error, std::function<void()> acknowledgement) = 0;
    virtual void showUpdaterError(const UpdateError &error, std::function<void()> acknowledgement) = 0;
    virtual void showDownloadInitiated(std::function<void()> cancellation) = 0;
    virtual void showDownloadExpectedContentLength(qint64 length) = 0;
    virtual void showDownloadReceivedData(qint64 length) = 0;
    virtual void showDownloadStartedExtracting() = 0;
    virtual void showExtractionProgress(double progress) = 0;
    // Install (and relaunch) now, or skip until the program quits.
    virtual void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
    virtual void showUpdateInFocus() = 0;
};

// The outside software-update framework's updater: reads the signed feed,
// downloads, verifies and installs updates and relaunches the program. It is
// started once for the installed program; the two observed properties may
// change from another thread.
class UpdateFramework : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed program: its folder, its build-time information, and
    // the translation of the framework's own texts into its language.
    struct Host
    {
        QString bundlePath;
        QVariantMap information;
        std::function<QString(const QString &)> localize = [](const QString &text) { return text; };
    };

    // False, with a reason in errorString(), when no updater can run. Both
    // the delegate and the driver outlive the updater's use of them.
    virtual bool start(const Host &host, UpdateFrameworkDelegate *delegate, UpdateUserDriver *userDriver) = 0;
    virtual QString errorString() const = 0;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual bool allowsAutomaticUpdates() const = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
    void automaticallyDownloadsUpdatesChanged();
};
