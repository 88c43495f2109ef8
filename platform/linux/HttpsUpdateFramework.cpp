#include "platform/linux/HttpsUpdateFramework.h"

#include "platform/AppPaths.h"
#include "platform/UpdateArchive.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateInstallation.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

QString setting(const char *name)
{
    return QString::fromLatin1(name);
}

bool isHttps(const QUrl &address)
{
    return address.isValid() && address.scheme().toLower() == QLatin1String("https") && !address.host().isEmpty();
}

// Waits for this process to end, so that the new program does not meet the
// old one's single-instance lock, then starts the launcher. The launcher and
// the process id travel as arguments, never inside the script.
void relaunchAfterExit(const QString &launcher)
{
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\""),
                             launcher, QString::number(::getpid())});
}

} // namespace

struct HttpsUpdateFramework::Cycle
{
    bool userInitiated = false;
    UpdateItem item;
    std::unique_ptr<QTemporaryDir> downloads;
    QString archivePath;
    QString staged;
    QPointer<QNetworkReply> reply;
};

HttpsUpdateFramework::HttpsUpdateFramework(QObject *parent)
    : UpdateFramework(parent)
    , relaunch(relaunchAfterExit)
    , terminate([] { QCoreApplication::quit(); })
{
    m_network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_automaticChecks.setSingleShot(true);
    connect(&m_automaticChecks, &QTimer::timeout, this, [this] {
        m_checkedAutomatically = true;
        if (automaticallyChecksForUpdates() && !m_cycle)
            beginCheck(false);
        scheduleAutomaticChecks();
    });
}

HttpsUpdateFramework::~HttpsUpdateFramework()
{
    // The cycle goes first, so that an aborted transfer's end finds none.
    const std::unique_ptr<Cycle> cycle = std::move(m_cycle);
    if (cycle && cycle->reply)
        cycle->reply->abort();
    if (cycle && !cycle->staged.isEmpty())
        QDir(cycle->staged).removeRecursively();
}

bool HttpsUpdateFramework::start(const Host &host, UpdateFrameworkDelegate *delegate, UpdateUserDriver *userDriver)
{
    // The program has checked the key already; the framework reads it from
    // the same information.
    const QByteArray key = QByteArray::fromBase64(
        host.information.value(QStringLiteral("NimbrellaUpdatePublicEdKey")).toString().toLatin1());
    if (key.size() != 32) {
        m_error = QStringLiteral("No update signing key.");
        return false;
    }
    if (!delegate || !userDriver) {
        m_error = QStringLiteral("No delegate or user driver.");
        return false;
    }
    m_host = host;
    m_publicKey = key;
    m_delegate = delegate;
    m_driver = userDriver;
    m_started = true;
    // The relaunched program is running: the tree it replaced can go.
    UpdateInstallation::removePrevious(host.bundlePath);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &HttpsUpdateFramework::installOnQuit,
                Qt::UniqueConnection);
    scheduleAutomaticChecks();
    emit canCheckForUpdatesChanged();
    return true;
}

// ---- Settings ---------------------------------------------------------------------

bool HttpsUpdateFramework::canCheckForUpdates() const
{
    return m_started && !m_cycle;
}

bool HttpsUpdateFramework::automaticallyChecksForUpdates() const
{
    return UserDefaults::standard().boolValue(setting(kAutomaticChecksSetting), false);
}

void HttpsUpdateFramework::setAutomaticallyChecksForUpdates(bool on)
{
    UserDefaults::standard().setValue(setting(kAutomaticChecksSetting), on);
    scheduleAutomaticChecks();
}

bool HttpsUpdateFramework::automaticallyDownloadsUpdates() const
{
    return UserDefaults::standard().boolValue(setting(kAutomaticDownloadsSetting), false);
}

void HttpsUpdateFramework::setAutomaticallyDownloadsUpdates(bool on)
{
    if (on == automaticallyDownloadsUpdates())
        return;
    UserDefaults::standard().setValue(setting(kAutomaticDownloadsSetting), on);
    emit automaticallyDownloadsUpdatesChanged();
}

bool HttpsUpdateFramework::allowsAutomaticUpdates() const
{
    const QVariant allowed = m_host.information.value(QStringLiteral("NimbrellaUpdateAllowsAutomaticUpdates"));
    return allowed.typeId() == QMetaType::Bool && allowed.toBool();
}

void HttpsUpdateFramework::scheduleAutomaticChecks()
{
    if (!m_started || !automaticallyChecksForUpdates()) {
        m_automaticChecks.stop();
        return;
    }
    // Soon after start, then once a day.
    if (!m_automaticChecks.isActive())
        m_automaticChecks.start(m_checkedAutomatically ? kAutomaticCheckIntervalMs : kAutomaticCheckDelayMs);
}

// ---- Network ----------------------------------------------------------------------

QNetworkReply *HttpsUpdateFramework::get(const QUrl &address, qint64 limit)
{
    QNetworkRequest request(address);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(60 * 1000);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCertificates.isEmpty())
        tls.addCaCertificates(extraCertificates);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = m_network.get(request);
    // Redirects only to https; a size over the limit ends the transfer.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        if (isHttps(to))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit)
            reply->abort();
    });
    return reply;
}

void HttpsUpdateFramework::fetch(const QUrl &address, qint64 limit, Fetched done)
{
    if (!isHttps(address)) {
        done(std::nullopt);
        return;
    }
    QNetworkReply *reply = get(address, limit);
    if (m_cycle)
        m_cycle->reply = reply;
    connect(reply, &QNetworkReply::finished, this, [reply, limit, done] {
        reply->deleteLater();
        const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
        if (reply->error() != QNetworkReply::NoError || data.size() > limit)
            done(std::nullopt);
        else
            done(data);
    });
}

// ---- The cycle ----------------------------------------------------------------------

UpdateError HttpsUpdateFramework::error(ErrorCode code, const QString &text) const
{
    return {QString::fromLatin1(kErrorDomain), int(code), m_host.localize(text)};
}

void HttpsUpdateFramework::checkForUpdates()
{
    if (canCheckForUpdates())
        beginCheck(true);
}

void HttpsUpdateFramework::beginCheck(bool userInitiated)
{
    m_cycle = std::make_unique<Cycle>();
    m_cycle->userInitiated = userInitiated;
    emit canCheckForUpdatesChanged();
    if (std::optional<UpdateError> refusal = m_delegate->mayCheckForUpdates()) {
        finish(refusal);
        return;
    }
    const std::optional<QString> feed = m_delegate->feedAddress();
    if (!feed) {
        finish(UpdateError::cancellation());
        return;
    }
    if (userInitiated) {
        Cycle *cycle = m_cycle.get();
        m_driver->showUserInitiatedUpdateCheck([this, cycle] {
            if (m_cycle.get() != cycle)
                return;
            if (m_cycle->reply)
                m_cycle->reply->abort();
            finish(UpdateError::cancellation());
        });
    }
    const QUrl feedAddress(*feed);
    QUrl signatureAddress = feedAddress;
    signatureAddress.setPath(feedAddress.path() + QStringLiteral(".sig"));
    Cycle *cycle = m_cycle.get();
    fetch(feedAddress, UpdateFeed::kMaximumBytes, [this, cycle, signatureAddress](const std::optional<QByteArray> &feed) {
        if (m_cycle.get() != cycle)
            return;
        if (!feed) {
            fail(feedUnavailable, QStringLiteral("无法读取更新源。"));
            return;
        }
        fetch(signatureAddress, 1024, [this, cycle, document = *feed](const std::optional<QByteArray> &signature) {
            if (m_cycle.get() != cycle)
                return;
            feedArrived(document, signature.value_or(QByteArray()));
        });
    });
}

void HttpsUpdateFramework::feedArrived(const QByteArray &feed, const QByteArray &signatureText)
{
    // The feed is read only once its own signature holds.
    const auto signature = QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || !UpdateArchive::verifySignature(feed, m_publicKey, signature.decoded)) {
        fail(feedUnsigned, QStringLiteral("更新源的签名无效。"));
        return;
    }
    const std::optional<QList<UpdateItem>> items = UpdateFeed::parse(feed);
    if (!items) {
        fail(feedUnavailable, QStringLiteral("无法读取更新源。"));
        return;
    }
    const QString installed = m_host.information.value(QStringLiteral("CFBundleVersion")).toString();
    const QString skipped =
        m_cycle->userInitiated ? QString() : UserDefaults::standard().stringValue(setting(kSkippedVersionSetting));
    std::optional<UpdateItem> newest = UpdateFeed::newest(*items, installed, skipped);
    if (!newest) {
        if (!m_cycle->userInitiated) {
            finish(std::nullopt);
            return;
        }
        Cycle *cycle = m_cycle.get();
        m_driver->showUpdateNotFound(error(upToDate, QStringLiteral("Nimbrella 已是最新版本。")), [this, cycle] {
            if (m_cycle.get() == cycle)
                finish(std::nullopt);
        });
        return;
    }
    // The archive's own signature is checked once it is here; an item
    // without one never gets that far.
    newest->signatureStatus = newest->informationOnly || newest->edSignature.size() == 64
        ? UpdateItem::SignatureStatus::verified
        : UpdateItem::SignatureStatus::missing;
    m_cycle->item = *newest;
    if (std::optional<UpdateError> refusal = m_delegate->mayProceed(m_cycle->item)) {
        if (refusal->isCancellation() || !m_cycle->userInitiated) {
            finish(refusal);
            return;
        }
        Cycle *cycle = m_cycle.get();
        m_driver->showUpdaterError(*refusal, [this, cycle, refusal] {
            if (m_cycle.get() == cycle)
                finish(refusal);
        });
        return;
    }
    if (!m_cycle->userInitiated && automaticallyDownloadsUpdates() && !m_cycle->item.informationOnly)
        download();
    else
        offer(m_cycle->item);
}

void HttpsUpdateFramework::offer(const UpdateItem &item)
{
    Cycle *cycle = m_cycle.get();
    const UpdateState state{m_cycle->staged.isEmpty() ? UpdateState::Stage::notDownloaded
                                                      : UpdateState::Stage::downloaded,
                            m_cycle->userInitiated};
    m_driver->showUpdateFound(item, state, [this, cycle](UpdateChoice choice) {
        if (m_cycle.get() != cycle)
            return;
        switch (choice) {
        case UpdateChoice::skip:
            UserDefaults::standard().setValue(setting(kSkippedVersionSetting), m_cycle->item.version);
            finish(std::nullopt);
            break;
        case UpdateChoice::dismiss: finish(std::nullopt); break;
        case UpdateChoice::install:
            // From here on the person is waiting for it.
            m_cycle->userInitiated = true;
            if (m_cycle->item.informationOnly)
                finish(std::nullopt);
            else if (!m_cycle->staged.isEmpty())
                install(true);
            else
                download();
            break;
        }
    });
    if (item.releaseNotesAddress && state.stage == UpdateState::Stage::notDownloaded) {
        const QUrl address = *item.releaseNotesAddress;
        fetch(address, kMaximumNotesBytes, [this, cycle, address](const std::optional<QByteArray> &notes) {
            if (m_cycle.get() != cycle)
                return;
            if (notes)
                m_driver->showUpdateReleaseNotes(*notes, address);
            else
                m_driver->showUpdateReleaseNotesFailedToDownload(
                    error(downloadFailed, QStringLiteral("无法下载更新。")));
        });
    }
}

void HttpsUpdateFramework::download()
{
    Cycle *cycle = m_cycle.get();
    const QUrl address = m_cycle->item.downloadAddress.value_or(QUrl());
    if (!isHttps(address)) {
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
        return;
    }
    m_cycle->downloads = std::make_unique<QTemporaryDir>(AppPaths::runtime() + QStringLiteral("/update-XXXXXX"));
    if (!m_cycle->downloads->isValid()) {
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
        return;
    }
    m_cycle->archivePath = m_cycle->downloads->filePath(QStringLiteral("update.archive"));
    auto file = std::make_shared<QFile>(m_cycle->archivePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
        return;
    }
    if (m_cycle->userInitiated) {
        m_driver->showDownloadInitiated([this, cycle] {
            if (m_cycle.get() != cycle)
                return;
            if (m_cycle->reply)
                m_cycle->reply->abort();
            finish(UpdateError::cancellation());
        });
    }
    const qint64 limit = UpdateArchive::Limits().archiveBytes;
    QNetworkReply *reply = get(address, limit);
    m_cycle->reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, cycle, reply] {
        if (m_cycle.get() == cycle)
            m_driver->showDownloadExpectedContentLength(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, cycle, reply, file] {
        const QByteArray chunk = reply->readAll();
        if (file->write(chunk) != chunk.size())
            reply->abort();
        else if (m_cycle.get() == cycle)
            m_driver->showDownloadReceivedData(chunk.size());
    });
    connect(reply, &QNetworkReply::finished, this, [this, cycle, reply, file] {
        reply->deleteLater();
        if (reply->isOpen())
            file->write(reply->readAll());
        file->close();
        if (m_cycle.get() != cycle)
            return;
        m_cycle->reply.clear();
        if (reply->error() != QNetworkReply::NoError) {
            fail(downloadFailed, QStringLiteral("无法下载更新。"));
            return;
        }
        downloaded();
    });
}

void HttpsUpdateFramework::downloaded()
{
    // 1. Nothing is unpacked before the signature holds.
    if (!UpdateArchive::verifySignature(m_cycle->archivePath, m_publicKey, m_cycle->item.edSignature)) {
        fail(archiveUnsigned, QStringLiteral("无法验证更新的签名。"));
        return;
    }
    // 2. Unpacked into a fresh private folder beside the installation.
    m_driver->showDownloadStartedExtracting();
    m_cycle->staged = UpdateInstallation::makeStagingFolder(m_host.bundlePath);
    QString reason;
    Cycle *cycle = m_cycle.get();
    const bool unpacked = !m_cycle->staged.isEmpty()
        && UpdateArchive::extract(m_cycle->archivePath, m_cycle->staged, &reason, [this, cycle](double progress) {
               if (m_cycle.get() == cycle)
                   m_driver->showExtractionProgress(progress);
           });
    QFile::remove(m_cycle->archivePath);
    if (!unpacked || !UpdateInstallation::isInstallationTree(m_cycle->staged)) {
        qWarning("Update not unpacked: %s", qPrintable(reason));
        fail(unpackFailed, QStringLiteral("无法解压更新。"));
        return;
    }
    if (m_cycle->userInitiated)
        askToInstall();
    else
        offer(m_cycle->item);
}

void HttpsUpdateFramework::askToInstall()
{
    Cycle *cycle = m_cycle.get();
    m_driver->showReadyToInstallAndRelaunch([this, cycle](UpdateChoice choice) {
        if (m_cycle.get() != cycle)
            return;
        if (choice == UpdateChoice::install) {
            install(true);
            return;
        }
        // Put off: installed when the program quits.
        if (!m_stagedForQuit.isEmpty())
            QDir(m_stagedForQuit).removeRecursively();
        m_stagedForQuit = m_cycle->staged;
        m_cycle->staged.clear();
        finish(std::nullopt);
    });
}

void HttpsUpdateFramework::install(bool relaunchAfterwards)
{
    Cycle *cycle = m_cycle.get();
    m_driver->showInstallingUpdate(false, [] {});
    QString reason;
    if (UpdateInstallation::refusal(m_host.bundlePath)
        || !UpdateInstallation::replace(m_host.bundlePath, m_cycle->staged, &reason)) {
        qWarning("Update not installed: %s", qPrintable(reason));
        fail(installFailed, QStringLiteral("无法安装更新。"));
        return;
    }
    m_cycle->staged.clear();
    if (!relaunchAfterwards)
        return;
    const QString launcher = UpdateInstallation::launcher(QFileInfo(m_host.bundlePath).absoluteFilePath());
    auto relaunchNow = [this, cycle, launcher] {
        m_driver->showUpdateInstalledAndRelaunched(true, [] {});
        if (m_cycle.get() == cycle)
            finish(std::nullopt);
        relaunch(launcher);
        terminate();
    };
    if (!m_delegate->shouldPostponeRelaunch(m_cycle->item, relaunchNow))
        relaunchNow();
}

void HttpsUpdateFramework::installOnQuit()
{
    if (m_stagedForQuit.isEmpty())
        return;
    QString reason;
    if (UpdateInstallation::refusal(m_host.bundlePath)
        || !UpdateInstallation::replace(m_host.bundlePath, m_stagedForQuit, &reason))
        QDir(m_stagedForQuit).removeRecursively();
    m_stagedForQuit.clear();
}

void HttpsUpdateFramework::fail(ErrorCode code, const QString &text)
{
    const UpdateError failure = error(code, text);
    if (!m_cycle->userInitiated) {
        finish(failure);
        return;
    }
    Cycle *cycle = m_cycle.get();
    m_driver->showUpdaterError(failure, [this, cycle, failure] {
        if (m_cycle.get() == cycle)
            finish(failure);
    });
}

void HttpsUpdateFramework::finish(const std::optional<UpdateError> &failure)
{
    std::unique_ptr<Cycle> ended = std::move(m_cycle);
    if (ended && ended->reply)
        ended->reply->abort();
    if (ended && !ended->staged.isEmpty())
        QDir(ended->staged).removeRecursively();
    m_driver->dismissUpdateInstallation();
    emit canCheckForUpdatesChanged();
    m_delegate->cycleFinished(failure);
}
