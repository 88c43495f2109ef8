#pragma once

#include "main/media/NimboYouTubeVideo.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What the online-video cover needs of a browser engine: a private page that
// shows the embedded player, asks before it goes anywhere, reports load
// failures, a crashed renderer and the playback script's messages, and can
// pause all its media. The engine itself runs in a process of its own.
class NimboEmbeddedPlayerWeb : public QObject
{
    Q_OBJECT
public:
    enum class NavigationKind { linkClicked, other };
    enum class ErrorDomain { network, webView, other };

    struct Navigation
    {
        QUrl url;
        // None for a navigation that would open a new window.
        std::optional<bool> mainFrame;
        NavigationKind kind = NavigationKind::other;
    };

    struct Handlers
    {
        // Whether the page may go there.
        std::function<bool(const Navigation &)> decideNavigation;
        // A main-frame answer with an HTTP status from 400 to 599.
        std::function<void(int status)> mainFrameHTTPError;
        // A failed load; `cancelled` for one this side stopped.
        std::function<void(ErrorDomain domain, qint64 code, bool cancelled)> navigationFailed;
        std::function<void()> contentProcessTerminated;
        // A message of the playback script, with the frame it came from.
        std::function<void(bool mainFrame, const QVariant &body)> playbackMessage;
        // The person pressed on the player: its keys should reach it.
        std::function<void()> pressed;
    };

    using QObject::QObject;
    ~NimboEmbeddedPlayerWeb() override = default;

    virtual QWidget *widget() = 0;
    virtual void setHandlers(Handlers handlers) = 0;
    virtual void load(const NimboYouTubeVideo::EmbedRequest &request) = 0;
    virtual void pauseAllMedia() = 0;
    // The address the main frame shows now.
    virtual QUrl mainFrameURL() const = 0;

    // The engine's constructor, registered by the program; without one, no
    // online video can be shown.
    using Factory = std::function<std::unique_ptr<NimboEmbeddedPlayerWeb>(bool autoPlay)>;
    static void setFactory(Factory factory);
    static std::unique_ptr<NimboEmbeddedPlayerWeb> create(bool autoPlay);

    // Reports playing and paused of the page's videos to the "nimboPlayback"
    // handler: playing at once, a pause only when it lasts 250 ms and is no
    // seek, the end or an emptied video at once.
    static QString playbackScript();
};
