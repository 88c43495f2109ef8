#pragma once

#include "main/media/NimboMediaAsset.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class NimboRemoteVideoAddress;
class NimboVideoProbe;

// One import of what the user chose: a picture or video file copied into the
// media folder once it proved readable or playable, or a typed address that
// becomes an online-video link or a checked https video. Either ends with an
// asset or a failure; a failed or cancelled import leaves nothing behind.
class NimboMediaImport : public QObject
{
    Q_OBJECT
public:
    struct Failure
    {
        std::optional<NimboMediaAsset::ImportError> error;
        // A file-system failure, as the system described it.
        QString systemMessage;
        bool cancelled = false;

        QString description() const;
    };

    static constexpr qint64 kRemoteTimeLimitMs = 12000;

    // Starts at once; `finished` follows on the main thread.
    static NimboMediaImport *importFile(const QUrl &file, QObject *parent = nullptr);
    static NimboMediaImport *importRemote(const QString &text, Clock &clock, QObject *parent = nullptr);
    ~NimboMediaImport() override;

    // The import then ends as cancelled and leaves nothing behind.
    void cancel();

    // How the one owner of an import takes its end.
    struct Completion
    {
        // Whether the end still concerns the owner (its current import, its
        // window shown); a cancelled import never does.
        std::function<bool()> applies;
        // Takes the copied asset; false leaves the copy to be deleted.
        std::function<bool(const NimboMediaAsset &)> adopt;
        std::function<void(const Failure &)> reportFailure;
        // Last, whatever the end: the owner lets go of the import.
        std::function<void()> settle;
    };
    // Hands the end to `owner` on a later turn of its event loop, even when the
    // import has already finished; a copy nobody takes is deleted, and so is
    // the import afterwards.
    void handEndTo(QObject *owner, Completion completion);

    bool isFinished() const { return m_finished; }
    const std::optional<NimboMediaAsset> &asset() const { return m_asset; }
    const Failure &failure() const { return m_failure; }

signals:
    void finished();

private:
    explicit NimboMediaImport(QObject *parent);

    struct Staged;
    void copyFile(const QUrl &file);
    void stagedCopy(std::shared_ptr<Staged> staged);
    void probedStagedVideo(std::shared_ptr<Staged> staged, bool playable);
    void placeStaged(std::shared_ptr<Staged> staged);
    void checkRemote(const QString &text, Clock &clock);
    void remoteAnswered(const QUrl &address, bool playable, bool hasVideo, bool isLive);
    void succeed(const NimboMediaAsset &asset);
    void fail(Failure failure);
    void fail(NimboMediaAsset::ImportError error);
    void stopRemoteWork();

    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    bool m_finished = false;
    std::optional<NimboMediaAsset> m_asset;
    Failure m_failure;
    QPointer<NimboVideoProbe> m_probe;
    QPointer<NimboRemoteVideoAddress> m_resolver;
    std::unique_ptr<ClockTimer> m_timeLimit;
};
