#pragma once

#include <QImage>
#include <QMimeType>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMediaPlayer;

// One video opened by the media framework. The framework and the sound
// libraries it brings live in the module "nimbrella-multimedia", loaded with
// the first video a cover plays or an import checks, not at every start; so
// this side names none of its types. No Q_OBJECT: the module holds its own
// copy of this class.
class NimboMediaPlayback : public QObject
{
public:
    enum class Status { none, loading, loaded, stalled, buffering, buffered, ended, invalid };

    // Each is optional; a handler may replace the handlers or drop this
    // playback (deleteLater).
    struct Handlers
    {
        // Each picture of the video, decoded.
        std::function<void(const QImage &)> frame;
        std::function<void()> stateChanged;
        std::function<void(Status)> statusChanged;
        std::function<void()> failed;
    };

    using QObject::QObject;

    virtual void setHandlers(Handlers handlers) = 0;
    // Plays once or over and over, seamlessly.
    virtual void setLooping(bool looping) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and lets go of the source.
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;

    virtual Status status() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool hasFailed() const = 0;
    virtual qint64 duration() const = 0;
    virtual qint64 position() const = 0;
    virtual bool isSeekable() const = 0;
    virtual bool hasVideo() const = 0;
    // The framework's player itself, for tests that watch it.
    virtual QMediaPlayer *mediaPlayer() const = 0;

    // Opens `source`, a child of `parent`. With an output volume the video
    // is shown and heard, muted until told; without, it is neither (a
    // check that it plays). Null, with a warning, when the module cannot be
    // loaded.
    // A local file that is no self-contained video (see below) is not
    // opened either: null, as for a video that cannot play.
    static NimboMediaPlayback *open(const QUrl &source, QObject *parent, std::optional<float> outputVolume);
    // Whether a local file's content, whatever its name, is a video that
    // holds its own pictures: not a playlist or streaming manifest, which
    // would have the framework open the files and hosts it names.
    static bool isSelfContainedVideo(const QString &path);
    // A local file's type as its content shows it; by its name only where
    // its content is binary that no rule knows.
    static QMimeType contentType(const QString &path);
    // The video types ("video/mp4") whose files the installed decoders
    // play; none when the module cannot be loaded.
    static QStringList playableVideoTypes();
};
