/*
 * Runs the whole update path: it fetches a signed feed, picks an item, downloads and verifies its
 * archive, unpacks it beside the installation and swaps the trees. All state of one run lives in a
 * single cycle object, which beginCheck creates and finish destroys, so there is at most one run
 * at a time. Asynchronous callbacks remember the cycle they belong to and do nothing once it is no
 * longer the current one. Runs that a person started report through the user driver, while
 * automatic ones stay quiet until there is something to offer. An update put off at the last step
 * outlives its cycle and is installed when the application quits.
 */
#include "platform/linux/HttpsUpdateFramework.h"

#include "platform/AppPaths.h"
#include "platform/UpdateArchive.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateInstallation.h"
#include "platform/UserDefaults.h"
#include "platform/WebTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>

#include <list>

#include <unistd.h>

namespace {

QString setting(const char *name)
{
    return QString::fromLatin1(name);
}

// Used both for the first address of a transfer and for each redirect, so a redirect cannot leave
// https.
bool isHttps(const QUrl &address)
{
    return address.isValid() && address.scheme().toLower() == QLatin1String("https") && !address.host().isEmpty();
}

// Waits for this process to end, so that the new program does not meet the
// old one's single-instance lock, then starts the launcher. The launcher and
// the process id travel as arguments, never inside the script.
void relaunchAfterExit(const QString &launcher)
{
    // With `sh -c`, the first argument after the script becomes $0 and the next $1, here the
    // launcher and the process id. `kill -0` sends no signal and only tests whether the process
    // exists; exec then turns the shell into the launcher.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\""),
                             launcher, QString::number(::getpid())});
}

} // namespace

// The state of one check, from beginCheck to finish. Its existence means busy, and its address
// serves callbacks as a token to tell whether their run is still the current one.
struct HttpsUpdateFramework::Cycle
{
    bool userInitiated = false;
    UpdateItem item;
    // The folder and the archive in it are deleted when this object is destroyed, however the
    // cycle ends.
    std::unique_ptr<QTemporaryDir> downloads;
    QString archivePath;
    // Not empty while the cycle owns an unpacked tree. Whoever takes the tree over must clear
    // this, or finish deletes it.
    QString staged;
    // Running transfers; they end with the cycle.
    std::list<std::unique_ptr<WebTransfer>> transfers;
};

HttpsUpdateFramework::HttpsUpdateFramework(QObject *parent)
    : UpdateFramework(parent)
    , relaunch(relaunchAfterExit)
    , terminate([] { QCoreApplication::quit(); })
{
    // Single shot, because the delay changes after the first firing: each timeout sets the flag
    // and then schedules the next one itself. A firing during a running cycle starts no check and
    // just waits for the next.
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
    // Its transfers end with the cycle, without a word.
    const std::unique_ptr<Cycle> cycle = std::move(m_cycle);
    // Only the tree of an unfinished cycle is removed here; one put off until quitting is dealt
    // with in installOnQuit.
    if (cycle && !cycle->staged.isEmpty())
        QDir(cycle->staged).removeRecursively();
}

bool HttpsUpdateFramework::start(const Host &host, UpdateFrameworkDelegate *delegate, UpdateUserDriver *userDriver)
{
    // The program has checked the key already; the framework reads it from
    // the same information.
    const QByteArray key = QByteArray::fromBase64(
        host.information.value(QStringLiteral("NimbrellaUpdatePublicEdKey")).toString().toLatin1());
    // A missing entry decodes to an empty array and is refused here as well, so nothing later has
    // to cope with an absent key.
    if (key.size() != 32) {
        m_error = QStringLiteral("No update signing key.");
        return false;
    }
    if (!delegate || !userDriver) {
        m_error = QStringLiteral("No delegate or user driver.");
        return false;
    }
    // Members are set only after all checks have passed: a refused start leaves canCheckForUpdates
    // false and the reason in m_error.
    m_host = host;
    m_publicKey = key;
    m_delegate = delegate;
    m_driver = userDriver;
    m_started = true;
    // The relaunched program is running: the tree it replaced can go.
    UpdateInstallation::removePrevious(host.bundlePath);
    // The unique connection keeps a second start from running installOnQuit twice for one quit.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &HttpsUpdateFramework::installOnQuit,
                Qt::UniqueConnection);
    // Must follow m_started, since scheduling stops the timer while the framework is not started.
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
    // Applies the new value at once: turning checks off stops a waiting timer, turning them on
    // starts one.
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
    // Only a real boolean counts. A missing entry or the text "true" reads as not allowed.
    return allowed.typeId() == QMetaType::Bool && allowed.toBool();
}

// Calling this while the timer runs leaves the due time alone, so repeated calls do not push a
// check further away.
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

// Within the cycle, which owns the transfer: null when there is none or
// the network module is missing. Redirects only to https; a size over the
// limit ends the transfer as failed.
WebTransfer *HttpsUpdateFramework::get(const QUrl &address, qint64 limit, std::function<void(bool complete)> finished,
                                       std::function<void(const QByteArray &chunk)> received,
                                       std::function<void(qint64 length)> answered)
{
    // A transfer has to belong to a cycle, since that is what ends it.
    if (!m_cycle)
        return nullptr;
    WebTransfer::Request request;
    request.address = address;
    request.limit = limit;
    request.maximumRedirects = 5;
    request.mayRedirect = isHttps;
    request.idleTimeoutMs = 60 * 1000;
    request.extraCertificates = extraCertificates;
    WebTransfer::Events events;
    // An answer without a length is passed on as 0, so receivers must read 0 as unknown.
    if (answered)
        events.answered = [answered](const WebTransfer::Answer &answer) { answered(answer.length.value_or(0)); };
    events.received = std::move(received);
    // A finished transfer leaves the cycle.
    auto self = std::make_shared<const WebTransfer *>(nullptr);
    // The callback has to know its transfer, which exists only after start returns, so it reads
    // the address from a shared cell that is filled in below.
    events.finished = [this, self, finished = std::move(finished)](bool complete) {
        if (m_cycle)
            m_cycle->transfers.remove_if([&](const std::unique_ptr<WebTransfer> &t) { return t.get() == *self; });
        // Also called when m_cycle is already null; callers compare their own cycle before acting.
        finished(complete);
    };
    std::unique_ptr<WebTransfer> transfer = WebTransfer::start(request, std::move(events));
    if (!transfer)
        return nullptr;
    *self = transfer.get();
    m_cycle->transfers.push_back(std::move(transfer));
    return m_cycle->transfers.back().get();
}

// Collects a whole answer in memory and hands over either all of it or nothing. `done` can run
// before this returns, when the address is not https or no transfer could be started, so callers
// must be ready for the cycle to have ended by then.
void HttpsUpdateFramework::fetch(const QUrl &address, qint64 limit, Fetched done)
{
    if (!isHttps(address)) {
        done(std::nullopt);
        return;
    }
    // Shared by the two callbacks below, which outlive this call: one appends, the other delivers.
    auto data = std::make_shared<QByteArray>();
    const WebTransfer *transfer = get(
        address, limit,
        [data, limit, done](bool complete) {
            if (complete && data->size() <= limit)
                done(*data);
            else
                done(std::nullopt);
        },
        [data](const QByteArray &chunk) { data->append(chunk); });
    if (!transfer)
        done(std::nullopt);
}

// ---- The cycle ----------------------------------------------------------------------

UpdateError HttpsUpdateFramework::error(ErrorCode code, const QString &text) const
{
    // Callers pass the untranslated text; the host translates it here, in one place.
    return {QString::fromLatin1(kErrorDomain), int(code), m_host.localize(text)};
}

void HttpsUpdateFramework::checkForUpdates()
{
    if (canCheckForUpdates())
        beginCheck(true);
}

// Needs a started framework and no running cycle, which both callers ensure. The cycle is created
// before the delegate is asked, so that a refusal ends through finish like any other outcome.
void HttpsUpdateFramework::beginCheck(bool userInitiated)
{
    m_cycle = std::make_unique<Cycle>();
    m_cycle->userInitiated = userInitiated;
    emit canCheckForUpdatesChanged();
    if (std::optional<UpdateError> refusal = m_delegate->mayCheckForUpdates()) {
        finish(refusal);
        return;
    }
    // No feed address is treated as a cancellation, not as an error to show.
    const std::optional<QString> feed = m_delegate->feedAddress();
    if (!feed) {
        finish(UpdateError::cancellation());
        return;
    }
    if (userInitiated) {
        // Captured as a token: a cancel that arrives after the cycle has ended finds another
        // pointer, or null, and does nothing.
        Cycle *cycle = m_cycle.get();
        m_driver->showUserInitiatedUpdateCheck([this, cycle] {
            if (m_cycle.get() == cycle)
                finish(UpdateError::cancellation());
        });
    }
    const QUrl feedAddress(*feed);
    QUrl signatureAddress = feedAddress;
    // Only the path changes, so a query survives: "/feed.xml?a=1" becomes "/feed.xml.sig?a=1".
    signatureAddress.setPath(feedAddress.path() + QStringLiteral(".sig"));
    Cycle *cycle = m_cycle.get();
    fetch(feedAddress, UpdateFeed::kMaximumBytes, [this, cycle, signatureAddress](const std::optional<QByteArray> &feed) {
        if (m_cycle.get() != cycle)
            return;
        if (!feed) {
            fail(feedUnavailable, QStringLiteral("无法读取更新源。"));
            return;
        }
        // Fetched only after the feed has arrived. The feed travels along in the lambda, because
        // nothing else keeps it.
        fetch(signatureAddress, 1024, [this, cycle, document = *feed](const std::optional<QByteArray> &signature) {
            if (m_cycle.get() != cycle)
                return;
            // A signature that could not be fetched is passed on as empty bytes, which leaves the
            // decision to the check in feedArrived.
            feedArrived(document, signature.value_or(QByteArray()));
        });
    });
}

// Turns the feed into one item and decides how it goes on: an automatic check with automatic
// downloads fetches the archive first and asks later, everything else offers the item first.
// Expects a current cycle, which beginCheck's callback has just confirmed.
void HttpsUpdateFramework::feedArrived(const QByteArray &feed, const QByteArray &signatureText)
{
    // The feed is read only once its own signature holds.
    const auto signature = QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The text is trimmed first because strict decoding would reject the line break that usually
    // ends such a file.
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
    // A skipped version is passed over only by automatic checks; a person who asks is offered it
    // again.
    const QString skipped =
        m_cycle->userInitiated ? QString() : UserDefaults::standard().stringValue(setting(kSkippedVersionSetting));
    std::optional<UpdateItem> newest = UpdateFeed::newest(*items, installed, skipped);
    if (!newest) {
        // An automatic check that finds nothing ends without showing anything.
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
        // A cancellation or an automatic check ends quietly, with the refusal still reported to
        // the delegate. Otherwise the person sees it first, and the cycle ends on their
        // acknowledgement.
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

// Reached before the download in the usual case, and after it when an automatic check has already
// fetched and unpacked the archive. Whether a staged folder exists tells the two apart, both for
// the stage shown and for what the install choice does.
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
            // Remembered across runs, and read again by the next automatic check.
            UserDefaults::standard().setValue(setting(kSkippedVersionSetting), m_cycle->item.version);
            finish(std::nullopt);
            break;
        case UpdateChoice::dismiss: finish(std::nullopt); break;
        // Marking the cycle as started by the person changes what follows: fail now shows its
        // error, and downloaded goes on to askToInstall instead of offering a second time.
        case UpdateChoice::install:
            // From here on the person is waiting for it.
            m_cycle->userInitiated = true;
            // Such an item has nothing to download, so choosing it just ends the cycle.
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
        // Runs beside the open question and does not hold it up. Missing notes are only reported
        // to the driver; the cycle goes on.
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

// Streams the archive to a file in a temporary folder of the cycle. Each failure here ends in
// fail, which lets finish remove that folder.
void HttpsUpdateFramework::download()
{
    Cycle *cycle = m_cycle.get();
    // An item without a download address gives an empty QUrl, which the https check below turns
    // down.
    const QUrl address = m_cycle->item.downloadAddress.value_or(QUrl());
    if (!isHttps(address)) {
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
        return;
    }
    // QTemporaryDir replaces the XXXXXX with random characters, so each download gets a folder of
    // its own.
    m_cycle->downloads = std::make_unique<QTemporaryDir>(AppPaths::runtime() + QStringLiteral("/update-XXXXXX"));
    if (!m_cycle->downloads->isValid()) {
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
        return;
    }
    m_cycle->archivePath = m_cycle->downloads->filePath(QStringLiteral("update.archive"));
    auto file = std::make_shared<QFile>(m_cycle->archivePath);
    // NewOnly makes opening fail when the file exists, so an existing file is never written over.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
        return;
    }
    // Only a person's own download shows a cancel button; an automatic one has nobody waiting.
    if (m_cycle->userInitiated) {
        m_driver->showDownloadInitiated([this, cycle] {
            if (m_cycle.get() == cycle)
                finish(UpdateError::cancellation());
        });
    }
    const qint64 limit = UpdateArchive::Limits().archiveBytes;
    // The data callback must be able to abort the transfer, but get returns it only after taking
    // that callback; the shared cell bridges the gap.
    auto transfer = std::make_shared<WebTransfer *>(nullptr);
    *transfer = get(
        address, limit,
        [this, cycle, file](bool complete) {
            // Closed before anything else, so that buffered bytes are on disk when downloaded
            // reads the archive by its path.
            file->close();
            if (m_cycle.get() != cycle)
                return;
            if (!complete) {
                fail(downloadFailed, QStringLiteral("无法下载更新。"));
                return;
            }
            downloaded();
        },
        [this, cycle, file, transfer](const QByteArray &chunk) {
            // A short write, as on a full disk, would leave a gap in the archive, so the transfer
            // is stopped.
            if (file->write(chunk) != chunk.size())
                (*transfer)->abort();
            else if (m_cycle.get() == cycle)
                m_driver->showDownloadReceivedData(chunk.size());
        },
        [this, cycle](qint64 length) {
            if (m_cycle.get() == cycle)
                m_driver->showDownloadExpectedContentLength(length);
        });
    // No transfer was started, so the failure is reported from here.
    if (!*transfer) {
        file->close();
        fail(downloadFailed, QStringLiteral("无法下载更新。"));
    }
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
    // Recorded in the cycle before unpacking starts, so a half-unpacked folder is removed by
    // finish as well.
    m_cycle->staged = UpdateInstallation::makeStagingFolder(m_host.bundlePath);
    QString reason;
    Cycle *cycle = m_cycle.get();
    // An empty path means the folder could not be made; extraction is then skipped, and the
    // failure is handled below.
    const bool unpacked = !m_cycle->staged.isEmpty()
        && UpdateArchive::extract(m_cycle->archivePath, m_cycle->staged, &reason, [this, cycle](double progress) {
               if (m_cycle.get() == cycle)
                   m_driver->showExtractionProgress(progress);
           });
    // Not needed any more, whether unpacking worked or not.
    QFile::remove(m_cycle->archivePath);
    // An archive can unpack without error and still not hold a program, so the tree's shape is
    // checked before it may replace anything.
    if (!unpacked || !UpdateInstallation::isInstallationTree(m_cycle->staged)) {
        qWarning("Update not unpacked: %s", qPrintable(reason));
        fail(unpackFailed, QStringLiteral("无法解压更新。"));
        return;
    }
    // A person who already chose to install is asked only about the relaunch; after an automatic
    // download this is the first they hear of the update.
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
        // Every other choice, skip included, counts as putting it off.
        if (choice == UpdateChoice::install) {
            install(true);
            return;
        }
        // Put off: installed when the program quits.
        if (!m_stagedForQuit.isEmpty())
            QDir(m_stagedForQuit).removeRecursively();
        // Ownership of the tree moves from the cycle to the framework. Without the clear on the
        // next line, finish would delete the folder that quitting is to install. At most one such
        // tree is kept; an older one has just been removed.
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
    // The refusal is asked first, so replace does not run where the installation may not be
    // changed.
    if (UpdateInstallation::refusal(m_host.bundlePath)
        || !UpdateInstallation::replace(m_host.bundlePath, m_cycle->staged, &reason)) {
        qWarning("Update not installed: %s", qPrintable(reason));
        fail(installFailed, QStringLiteral("无法安装更新。"));
        return;
    }
    // The staged tree has been put in place, so the cycle no longer owns that path and finish must
    // leave it alone.
    m_cycle->staged.clear();
    if (!relaunchAfterwards)
        return;
    const QString launcher = UpdateInstallation::launcher(QFileInfo(m_host.bundlePath).absoluteFilePath());
    // The order matters: the cycle is finished while the program still runs normally, then the
    // helper that waits for this process is started, and only then is the program told to quit.
    auto relaunchNow = [this, cycle, launcher] {
        m_driver->showUpdateInstalledAndRelaunched(true, [] {});
        if (m_cycle.get() == cycle)
            finish(std::nullopt);
        relaunch(launcher);
        terminate();
    };
    // A delegate that postpones keeps relaunchNow and calls it when ready. Until then the cycle
    // stays open and no new check can begin.
    if (!m_delegate->shouldPostponeRelaunch(m_cycle->item, relaunchNow))
        relaunchNow();
}

// Runs from aboutToQuit, so it shows nothing and does not relaunch. If the swap is refused or
// fails, the staged tree is dropped and the installed version stays.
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

// Needs a current cycle. An automatic run ends at once, with the error going only to the delegate;
// one a person started stays open until they acknowledge the message, and then ends with the same
// error.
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
    // Moved out first, so that any callback that fires during the cleanup finds no current cycle
    // and returns.
    std::unique_ptr<Cycle> ended = std::move(m_cycle);
    // Transfers are stopped before the folders go, so none of them is still writing there.
    if (ended)
        ended->transfers.clear();
    if (ended && !ended->staged.isEmpty())
        QDir(ended->staged).removeRecursively();
    m_driver->dismissUpdateInstallation();
    emit canCheckForUpdatesChanged();
    // Comes last, when m_cycle is empty and the driver is dismissed, so the delegate sees a
    // framework that can check again.
    m_delegate->cycleFinished(failure);
}
