#pragma once

#include <QObject>
#include <QUrl>

class NimboMediaPlayback;

// Opens a video silently to learn whether it plays and shows a picture, and
// whether it is a live stream (no length, not seekable). Answers once; not
// playable when the media framework cannot be loaded.
class NimboVideoProbe : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool playable = false;
        bool hasVideo = false;
        bool isLive = false;
    };

    explicit NimboVideoProbe(const QUrl &url, QObject *parent = nullptr);
    ~NimboVideoProbe() override;

    void start();
    // Stops loading; no answer follows.
    void cancel();

signals:
    void finished(NimboVideoProbe::Result result);

private:
    void inspect();
    void answer(Result result);

    QUrl m_url;
    NimboMediaPlayback *m_player = nullptr;
    bool m_answered = false;
};
