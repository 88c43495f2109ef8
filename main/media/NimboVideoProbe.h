#pragma once

#include <QObject>
#include <QUrl>

class QMediaPlayer;

// Opens a video silently to learn whether it plays and shows a picture, and
// whether it is a live stream (no length, not seekable). Answers once.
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
    QMediaPlayer *m_player = nullptr;
    bool m_answered = false;
};
