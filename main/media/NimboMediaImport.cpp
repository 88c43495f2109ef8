/*
 * Turns a chosen file or a typed address into a media asset and ends each import with one outcome,
 * an asset or a failure. A file is checked and copied into a hidden staging folder on a pool
 * thread, then returns to the main thread, where videos are probed and the folder is renamed into
 * place. An address is resolved and probed on the main thread against a time limit. Every path
 * ends in succeed() or fail(), which record the outcome before emitting finished(). handEndTo()
 * passes that outcome to an owner and deletes copies nobody adopts.
 */
#include "main/media/NimboMediaImport.h"

#include "main/media/NimboMediaPlayback.h"
#include "main/media/NimboRemoteVideoAddress.h"
#include "main/media/NimboVideoProbe.h"
#include "main/shell/Localization.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QTimer>

namespace {

QString uuidFolderName(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

// The work of a file import between its steps; the staging folder goes
// whenever the last holder lets go of it, whatever the outcome.
struct NimboMediaImport::Staged
{
    NimboMediaAsset asset;
    // Non-empty means this record must delete the folder. It is cleared when the folder could not
    // be created and once it has been moved into place.
    QString stagingFolder;
    QString stagedFile;
    // Filled for pictures only; it stays null for videos, so placeStaged() caches nothing for
    // them.
    QImage picture;
    // Stays empty as long as every step on the pool thread has succeeded.
    std::optional<Failure> failure;

    ~Staged()
    {
        // The empty test matters: QDir takes an empty path as the current directory, which would
        // then be deleted.
        if (!stagingFolder.isEmpty() && !QFileInfo(stagingFolder).isSymLink())
            QDir(stagingFolder).removeRecursively();
    }
};

// A known import error wins over the system's text. Cancelling sets neither, only its own flag.
QString NimboMediaImport::Failure::description() const
{
    if (error)
        return NimboMediaAsset::description(*error);
    return systemMessage;
}

NimboMediaImport::NimboMediaImport(QObject *parent)
    : QObject(parent)
{
}

NimboMediaImport::~NimboMediaImport()
{
    *m_cancelled = true;
    // Unlike cancel(), this ends the work without emitting finished(). A running copy keeps its
    // own hold on the flag and can still read it after this object is gone.
    stopRemoteWork();
}

// No outcome is reported before this returns, since even a refusal is queued, so the caller can
// still connect to finished() or call handEndTo().
NimboMediaImport *NimboMediaImport::importFile(const QUrl &file, QObject *parent)
{
    auto *import = new NimboMediaImport(parent);
    import->copyFile(file);
    return import;
}

NimboMediaImport *NimboMediaImport::importRemote(const QString &text, Clock &clock, QObject *parent)
{
    auto *import = new NimboMediaImport(parent);
    import->checkRemote(text, clock);
    return import;
}

void NimboMediaImport::cancel()
{
    // An outcome already recorded stands; cancelling afterwards neither changes it nor deletes the
    // asset.
    if (m_finished)
        return;
    *m_cancelled = true;
    stopRemoteWork();
    Failure f;
    f.cancelled = true;
    // A copy still running off the main thread sees the flag and discards
    // its work; its late answer finds the import finished.
    fail(f);
}

// The completion runs from the event loop, never inside this call. An asset is offered to adopt()
// only if the import still applies, and its local copy is removed when it is refused. settle()
// comes last after success, failure and cancellation alike.
void NimboMediaImport::handEndTo(QObject *owner, Completion completion)
{
    const QPointer<QObject> guard(owner);
    const auto finish = [this, guard, completion = std::move(completion)] {
        if (!guard) {
            // An owner gone meanwhile: what was copied goes too.
            if (m_asset)
                m_asset->removeLocalCopy();
            return;
        }
        // A cancelled import does not ask applies() at all, so it reports no failure and only
        // settles.
        const bool applies = !m_failure.cancelled && completion.applies();
        if (m_asset) {
            if (!applies || !completion.adopt(*m_asset))
                m_asset->removeLocalCopy();
        } else if (applies) {
            completion.reportFailure(m_failure);
        }
        // Deletion is deferred, so this object still exists while settle() runs.
        deleteLater();
        completion.settle();
    };
    // A finished import will not emit again, so a zero timer takes the place of the signal. With
    // `owner` as context, neither route fires once the owner is destroyed.
    if (m_finished)
        QTimer::singleShot(0, owner, finish);
    else
        connect(this, &NimboMediaImport::finished, owner, finish, Qt::QueuedConnection);
}

// ---- Files ------------------------------------------------------------------------

void NimboMediaImport::copyFile(const QUrl &file)
{
    // 1.
    if (!file.isLocalFile()) {
        // Queued because importFile() has not yet returned the object, so nobody could be
        // listening.
        QMetaObject::invokeMethod(this, [this] { fail(NimboMediaAsset::ImportError::unsupportedFile); },
                                  Qt::QueuedConnection);
        return;
    }
    const QString chosen = file.toLocalFile();
    const auto cancelled = m_cancelled;
    // The pool thread only carries this pointer; it is tested and used on the main thread, where
    // the import lives.
    QPointer<NimboMediaImport> self(this);
    // 2. Off the main thread.
    QThreadPool::globalInstance()->start([chosen, cancelled, self] {
        auto staged = std::make_shared<Staged>();
        const auto failWith = [&](NimboMediaAsset::ImportError e) { staged->failure = Failure{e, {}, false}; };
        const auto failSystem = [&](const QString &message) { staged->failure = Failure{{}, message, false}; };
        // The steps sit in a lambda called on the spot, so a failing step can return early and
        // still reach the cancellation test and the hand-over below.
        [&] {
            // 4.
            const QFileInfo chosenInfo(chosen);
            // Follows symbolic links to the real file and is empty when there is none. The open
            // attempt below serves only to obtain the system's error text.
            const QString resolved = chosenInfo.canonicalFilePath();
            if (resolved.isEmpty()) {
                QFile missing(chosen);
                missing.open(QIODevice::ReadOnly);
                return failSystem(missing.errorString());
            }
            const QFileInfo info(resolved);
            if (!info.isFile())
                return failWith(NimboMediaAsset::ImportError::unsupportedFile);
            // 5-6. By content: a playlist named like a video is no video.
            const QMimeType type = NimboMediaPlayback::contentType(resolved);
            // Accepts a type by its own name or by that of any ancestor, so specialised formats
            // count through their general parent type.
            const auto conforms = [&](const QString &prefix) {
                if (type.name().startsWith(prefix))
                    return true;
                for (const QString &parent : type.allAncestors())
                    if (parent.startsWith(prefix))
                        return true;
                return false;
            };
            NimboMediaAsset::Kind kind;
            // The default type means the content was not recognised.
            if (type.isDefault())
                return failWith(NimboMediaAsset::ImportError::unsupportedFile);
            // Pictures are tested first, so a type that descends from both families is imported as
            // a picture.
            if (conforms(QStringLiteral("image/")))
                kind = NimboMediaAsset::Kind::image;
            else if (conforms(QStringLiteral("video/")))
                kind = NimboMediaAsset::Kind::video;
            else
                return failWith(NimboMediaAsset::ImportError::unsupportedFile);
            // 7.
            NimboMediaAsset &asset = staged->asset;
            asset.id = QUuid::createUuid();
            // The name comes from the chosen path but the extension from the resolved file: a link
            // "Sky" to "a.JPG" is shown as "Sky" and stored with "jpg".
            asset.displayName = chosenInfo.fileName();
            asset.kind = kind;
            asset.fileExtension = info.suffix().toLower();
            // 8.
            const QString finalFile = asset.localFilePath();
            // An extension that could lead out of the asset's folder gives an empty path, and is
            // refused here before anything is written.
            if (finalFile.isEmpty())
                return failWith(NimboMediaAsset::ImportError::unsupportedFile);
            // 9.
            staged->stagingFolder =
                NimboMediaAsset::mediaFolder() + QStringLiteral("/.") + uuidFolderName(asset.id);
            // Owner-only like the data folder it sits in, whatever the umask.
            if (!AtomicFile::ensureDirectory(staged->stagingFolder, 0700)) {
                const QString folder = staged->stagingFolder;
                // The folder could not be set up, so the record gives up its claim and its
                // destructor deletes nothing. The name was saved first for the message.
                staged->stagingFolder.clear();
                return failSystem(L("无法创建文件夹“%@”。", folder));
            }
            // 10.
            staged->stagedFile = staged->stagingFolder + QLatin1Char('/') + QFileInfo(finalFile).fileName();
            // Copies the resolved file, the one whose type was examined. The copy already bears
            // its final name, so later only the folder has to be renamed.
            QFile source(resolved);
            if (!source.copy(staged->stagedFile))
                return failSystem(source.errorString());
            // 11.
            if (kind == NimboMediaAsset::Kind::image) {
                // Decodes the copy rather than the source, so that what is kept is what was
                // checked, even if the source changes meanwhile.
                staged->picture = NimboMediaAsset::decodeImage(staged->stagedFile);
                if (staged->picture.isNull())
                    return failWith(NimboMediaAsset::ImportError::unsupportedFile);
            }
        }();
        // Nothing is posted after a cancellation; releasing `staged` here deletes its folder on
        // this thread.
        if (*cancelled)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, staged] {
                if (self)
                    self->stagedCopy(staged);
            },
            Qt::QueuedConnection);
    });
}

// Back on the main thread. Each early return lets go of `staged`, and with the last holder its
// folder is deleted.
void NimboMediaImport::stagedCopy(std::shared_ptr<Staged> staged)
{
    if (m_finished)
        return;
    if (staged->failure)
        return fail(*staged->failure);
    if (staged->asset.kind == NimboMediaAsset::Kind::image)
        return placeStaged(staged);
    // 12. The player lives on the main thread.
    auto *probe = new NimboVideoProbe(QUrl::fromLocalFile(staged->stagedFile), this);
    // Kept so that cancelling can reach the probe through stopRemoteWork(), which serves file
    // imports too.
    m_probe = probe;
    // The connection holds `staged`, which keeps the file on disk for as long as the probe reads
    // it.
    connect(probe, &NimboVideoProbe::finished, this, [this, probe, staged](NimboVideoProbe::Result r) {
        probe->deleteLater();
        // Both answers are needed: a file that plays but has only sound is refused as a backdrop.
        probedStagedVideo(staged, r.playable && r.hasVideo);
    });
    probe->start();
}

void NimboMediaImport::probedStagedVideo(std::shared_ptr<Staged> staged, bool playable)
{
    if (m_finished)
        return;
    if (!playable)
        return fail(NimboMediaAsset::ImportError::unsupportedFile);
    placeStaged(staged);
}

void NimboMediaImport::placeStaged(std::shared_ptr<Staged> staged)
{
    // 13.
    if (*m_cancelled) {
        Failure f;
        f.cancelled = true;
        return fail(f);
    }
    // Renaming the whole folder moves the finished copy in one step, so no half-copied file
    // appears at the final location. If it fails, the staging folder is deleted with `staged`.
    const QString finalFolder = QFileInfo(staged->asset.localFilePath()).absolutePath();
    if (!QDir().rename(staged->stagingFolder, finalFolder))
        return fail(Failure{{}, L("无法移动文件夹“%@”。", staged->stagingFolder), false});
    // The files now belong to the asset, so the record must no longer try to delete them.
    staged->stagingFolder.clear();
    // 14.
    if (!staged->picture.isNull())
        NimboMediaAsset::cacheImage(staged->asset.localFilePath(), staged->picture);
    // Comes after caching, so that those reacting to finished() can find the decoded picture under
    // its final path.
    succeed(staged->asset);
}

// ---- Addresses --------------------------------------------------------------------

void NimboMediaImport::checkRemote(const QString &text, Clock &clock)
{
    // 1. An online-video link is taken without any network access.
    if (const auto link = NimboMediaAsset::youTubeAsset(text)) {
        // Queued so that the caller receives the import first; a cancellation in between is caught
        // by the m_finished test.
        QMetaObject::invokeMethod(
            this,
            [this, asset = *link] {
                if (!m_finished)
                    succeed(asset);
            },
            Qt::QueuedConnection);
        return;
    }
    // 2.
    NimboMediaAsset::ImportError error{};
    const auto address = NimboMediaAsset::parseRemoteURL(text, &error);
    if (!address) {
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (!m_finished)
                    fail(error);
            },
            Qt::QueuedConnection);
        return;
    }
    // 4. The check races the time limit.
    m_timeLimit = clock.createTimer();
    // A single limit covers both resolving and probing, because it starts before the resolver and
    // is not restarted for the probe.
    m_timeLimit->setSingleShot(true);
    connect(m_timeLimit.get(), &ClockTimer::timeout, this, [this] {
        // Stops the resolver and the probe before the failure is announced, so neither keeps
        // working for an import that is over.
        stopRemoteWork();
        fail(NimboMediaAsset::ImportError::remoteTimeout);
    });
    m_timeLimit->start(kRemoteTimeLimitMs);

    auto *resolver = new NimboRemoteVideoAddress(*address, this);
    m_resolver = resolver;
    // Second stage: the probe plays the address the resolver found, while the typed one travels
    // along for the asset.
    connect(resolver, &NimboRemoteVideoAddress::resolved, this, [this, resolver, address = *address](std::optional<QUrl> played) {
        resolver->deleteLater();
        if (m_finished)
            return;
        if (!played) {
            stopRemoteWork();
            return fail(NimboMediaAsset::ImportError::unplayableRemote);
        }
        auto *probe = new NimboVideoProbe(*played, this);
        m_probe = probe;
        // The asset keeps the typed address: a redirect's target may be signed
        // and expire, and playback follows the redirects again each time.
        connect(probe, &NimboVideoProbe::finished, this, [this, probe, address](NimboVideoProbe::Result r) {
            probe->deleteLater();
            remoteAnswered(address, r.playable, r.hasVideo, r.isLive);
        });
        probe->start();
    });
    resolver->start();
}

void NimboMediaImport::remoteAnswered(const QUrl &address, bool playable, bool hasVideo, bool isLive)
{
    if (m_finished)
        return;
    // Also stops the time limit, which would otherwise keep running after the answer.
    stopRemoteWork();
    if (!playable || !hasVideo)
        return fail(NimboMediaAsset::ImportError::unplayableRemote);
    NimboMediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.displayName = address.host().isEmpty() ? QFileInfo(address.path()).fileName() : address.host();
    asset.kind = NimboMediaAsset::Kind::video;
    asset.remoteAddress = address;
    // Otherwise left unset rather than false; supportsLooping() treats an unset value as not live.
    if (isLive)
        asset.identifiedLive = true;
    succeed(asset);
}

// Stops whatever is running but records no outcome, so callers that need one must follow with
// succeed() or fail(). Parts that were not started are skipped, which makes it usable for both
// kinds of import.
void NimboMediaImport::stopRemoteWork()
{
    if (m_timeLimit)
        m_timeLimit->stop();
    if (m_resolver)
        m_resolver->cancel();
    if (m_probe) {
        // Its answer holds the staged copy: dropping the connection lets
        // the copy go now rather than with this import.
        m_probe->disconnect(this);
        m_probe->cancel();
        m_probe->deleteLater();
    }
}

// ---- Outcome ----------------------------------------------------------------------

void NimboMediaImport::succeed(const NimboMediaAsset &asset)
{
    // Does not test m_finished itself: the callers do so beforehand. Flag and asset are set before
    // the signal, since directly connected slots may read them at once.
    m_finished = true;
    m_asset = asset;
    emit finished();
}

void NimboMediaImport::fail(Failure failure)
{
    // The first outcome wins: a time limit or probe answer arriving after a cancellation changes
    // nothing and emits nothing.
    if (m_finished)
        return;
    // Set before emitting, so a slot that calls cancel() in response returns at once instead of
    // ending the import again.
    m_finished = true;
    m_failure = std::move(failure);
    emit finished();
}

void NimboMediaImport::fail(NimboMediaAsset::ImportError error) { fail(Failure{error, {}, false}); }
