#pragma once

#include <QImage>
#include <QObject>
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
    virtual bool isSeekable() const = 0;
    virtual bool hasVideo() const = 0;
    // The framework's player itself, for tests that watch it.
    virtual QMediaPlayer *mediaPlayer() const = 0;

    // Opens `source`, a child of `parent`. With an output volume the video
    // is shown and heard, muted until told; without, it is neither (a
    // check that it plays). Null, with a warning, when the module cannot be
    // loaded.
    static NimboMediaPlayback *open(const QUrl &source, QObject *parent, std::optional<float> outputVolume);
};
