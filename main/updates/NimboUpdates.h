#pragma once

#include "main/updates/NimboApplicationBundle.h"
#include "main/updates/NimboUpdateChannel.h"
#include "platform/UpdateFramework.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class NimboUpdateUserDriver;

// The program's one update controller: decides whether updates are
// configured, starts the outside update framework, couples its automatic
// checks and downloads to one switch, answers its delegate questions and
// holds update interaction back while the user must not be interrupted.
class NimboUpdates : public QObject, private UpdateFrameworkDelegate
{
    Q_OBJECT
public:
    using Channel = NimboUpdateChannel;

    // Keys of the bundle's information for the feed, its key and the five
    // switches the feed requires.
    static constexpr const char *kFeedAddressKey = "NimbrellaUpdateFeedURL";
    static constexpr const char *kPublicKeyKey = "NimbrellaUpdatePublicEdKey";
    static constexpr const char *kAutomaticChecksKey = "NimbrellaUpdateAutomaticChecks";
    static constexpr const char *kAllowsAutomaticUpdatesKey = "NimbrellaUpdateAllowsAutomaticUpdates";
    static constexpr const char *kUpdatesWithoutAskingKey = "NimbrellaUpdateWithoutAsking";
    static constexpr const char *kVerifiesBeforeExtractionKey = "NimbrellaUpdateVerifiesBeforeExtraction";
    static constexpr const char *kRequiresSignedFeedKey = "NimbrellaUpdateRequiresSignedFeed";

    static constexpr const char *kErrorDomain = "Nimbrella.Updates";
    enum RefusalCode { needsManualReplacement = 1, insecureDownload = 2, unverifiedSignature = 3, manualInstallation = 4 };

    // `framework` is the updater started by start(); not owned, may be null.
    NimboUpdates(NimboApplicationBundle bundle, std::function<bool()> canInterrupt, UpdateFramework *framework,
                 QObject *parent = nullptr);
    ~NimboUpdates() override;

    const Channel channel = Channel::direct;
    const NimboApplicationBundle bundle;
    const std::function<bool()> canInterrupt;
    const std::optional<QUrl> feedURL;
    // Never set for the direct channel.
    std::optional<QUrl> storeProductURL;
    std::optional<bool> lastAllowsInterruption;
    std::function<void()> onChange;
    // The framework's relaunch, held while it is postponed.
    std::function<void()> pendingRelaunch;

    // Present only after a successful start.
    UpdateFramework *updater() const { return m_updater; }
    bool isConfigured() const { return feedURL.has_value(); }
    // A per-user installation of its own (the marker file), owned and
    // writable by the user in a folder the user may write.
    bool canInstallWithoutAuthorization() const;
    // The driver handed to the updater; present after a successful start.
    NimboUpdateUserDriver *userDriver() const { return m_userDriver.get(); }
    // The framework's standard interface the driver falls back on; tests
    // give a fake.
    std::function<std::unique_ptr<UpdateUserDriver>()> makeStandardInterface;
    // An installation under way may end the process.
    bool installationCanTerminateProcess() const;

    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);

    void start();
    void refreshInterruptionPolicy();
    // A check the user asked for; true when something was started.
    bool checkForUpdates();

    static std::optional<QUrl> validatedFeed(const QVariantMap &information);
    // An https address with a host and nothing else that could redirect it.
    static std::optional<QUrl> httpsAddress(const QVariant &text);
    static bool isCanonicalEd25519Key(const QByteArray &key);
    // OpenSSL accepts the bytes as an Ed25519 public key.
    static bool isAcceptedEd25519Key(const QByteArray &key);
    // `installation` tells a system package (updated by the package
    // manager) from a copy that must be replaced by hand.
    static UpdateError refusal(RefusalCode code, const QString &installation = QString());
    static bool isSystemInstallation(const QString &path);

    // The delegate answers, public for the framework's callers and tests.
    std::optional<QString> feedAddress() override;
    std::optional<UpdateError> mayCheckForUpdates() override;
    std::optional<UpdateError> mayProceed(const UpdateItem &item) override;
    bool shouldPostponeRelaunch(const UpdateItem &item, std::function<void()> relaunchNow) override;
    void cycleFinished(const std::optional<UpdateError> &error) override;

private:
    void notify();
    void turnOffAutomaticUpdates();

    UpdateFramework *const m_framework;
    UpdateFramework *m_updater = nullptr;
    std::unique_ptr<NimboUpdateUserDriver> m_userDriver;
    QList<QMetaObject::Connection> m_observations;
};
