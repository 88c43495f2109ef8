#pragma once

#include "platform/UpdateFramework.h"

#include <QTimer>

#include <memory>

class QTemporaryDir;
class WebTransfer;

// The program's update framework: reads the signed feed over HTTPS (the
// feed's detached signature at "<feed>.sig"), offers the newest release
// through the user driver, downloads its archive, checks the archive's
// Ed25519 signature before unpacking it into a private folder, swaps the
// per-user installation by rename and relaunches through the launcher.
class HttpsUpdateFramework : public UpdateFramework
{
    Q_OBJECT
public:
    static constexpr const char *kErrorDomain = "Nimbrella.UpdateFramework";
    enum ErrorCode { feedUnavailable = 1, feedUnsigned, downloadFailed, archiveUnsigned, unpackFailed, installFailed, upToDate };
    // Settings the framework keeps in the program's standard domain.
    static constexpr const char *kAutomaticChecksSetting = "NimbrellaUpdateAutomaticChecks";
    static constexpr const char *kAutomaticDownloadsSetting = "NimbrellaUpdateAutomaticDownloads";
    static constexpr const char *kSkippedVersionSetting = "NimbrellaUpdateSkippedVersion";
    static constexpr qint64 kMaximumNotesBytes = 1 << 20;
    static constexpr int kAutomaticCheckDelayMs = 60 * 1000;
    static constexpr int kAutomaticCheckIntervalMs = 24 * 60 * 60 * 1000;

    explicit HttpsUpdateFramework(QObject *parent = nullptr);
    ~HttpsUpdateFramework() override;

    bool start(const Host &host, UpdateFrameworkDelegate *delegate, UpdateUserDriver *userDriver) override;
    QString errorString() const override { return m_error; }

    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;
    bool allowsAutomaticUpdates() const override;
    void checkForUpdates() override;

    // PEM certificates trusted beside the system's (a test's own authority).
    QByteArray extraCertificates;
    // Starts the installed launcher once this process has ended; tests
    // start it at once.
    std::function<void(const QString &launcher)> relaunch;
    // Ends the program after an installation.
    std::function<void()> terminate;

private:
    struct Cycle;
    using Fetched = std::function<void(const std::optional<QByteArray> &data)>;

    void beginCheck(bool userInitiated);
    void feedArrived(const QByteArray &feed, const QByteArray &signature);
    void offer(const UpdateItem &item);
    void download();
    void downloaded();
    void askToInstall();
    void install(bool relaunchAfterwards);
    void finish(const std::optional<UpdateError> &error);
    void fail(ErrorCode code, const QString &text);
    void fetch(const QUrl &address, qint64 limit, Fetched done);
    WebTransfer *get(const QUrl &address, qint64 limit, std::function<void(bool complete)> finished,
                     std::function<void(const QByteArray &chunk)> received = {},
                     std::function<void(qint64 length)> answered = {});
    UpdateError error(ErrorCode code, const QString &text) const;
    void installOnQuit();
    void scheduleAutomaticChecks();

    Host m_host;
    QByteArray m_publicKey;
    UpdateFrameworkDelegate *m_delegate = nullptr;
    UpdateUserDriver *m_driver = nullptr;
    QString m_error;
    bool m_started = false;
    QTimer m_automaticChecks;
    bool m_checkedAutomatically = false;
    std::unique_ptr<Cycle> m_cycle;
    // An unpacked update the user put off; installed when the program quits.
    QString m_stagedForQuit;
};
