#pragma once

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

// One entry of the update feed, as far as the delegate judges it.
struct UpdateItem
{
    enum class SignatureStatus { verified, missing, invalid };
    SignatureStatus signatureStatus = SignatureStatus::missing;
    // Only tells of a release; nothing is downloaded or installed.
    bool informationOnly = false;
    std::optional<QUrl> downloadAddress;
    QString installationType;

    static constexpr const char *kApplicationInstallation = "application";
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

// The outside software-update framework's updater: reads the signed feed,
// downloads, verifies and installs updates and relaunches the program. It is
// started once for the installed program; the two observed properties may
// change from another thread.
class UpdateFramework : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed program: its folder and its build-time information.
    struct Host
    {
        QString bundlePath;
        QVariantMap information;
    };

    // False, with a reason in errorString(), when no updater can run.
    virtual bool start(const Host &host, UpdateFrameworkDelegate *delegate) = 0;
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
