/*
 * Shows an embedded player page in a web engine view and passes what happens there to the owner's
 * handlers. load() prepares the Referer and the time limit before the page starts; the page then
 * asks the handlers about each navigation request, and failed loads and a lost renderer are
 * reported to them too. Play state takes another path: a script injected into the page reports
 * through a web channel to NimboPlaybackMessages. The profile serves the page and has to outlive
 * it, which sets the order of destruction.
 */
#include "main/media/NimboWebEnginePlayer.h"

#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Our scripts run here, apart from the page's own.
constexpr quint32 kScriptWorld = QWebEngineScript::ApplicationWorld;

// Adds the Referer to the main page's request: the service refuses embeds
// that do not name the embedding program.
class RefererInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Set together with the referer by load(), before the page is asked to load.
    QUrl target;
    QByteArray referer;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // Queries are left out of the comparison: the target's path with another query still gets
        // the header, while another path, a subframe or an image does not.
        if (!referer.isEmpty() && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && info.requestUrl().adjusted(QUrl::RemoveQuery) == target.adjusted(QUrl::RemoveQuery))
            info.setHttpHeader("Referer", referer);
    }
};

// Defines the function through which a script in the same world reports play state. Order is kept:
// true and then false, reported early, wait as [true, false] and are sent that way once the
// channel object is known.
QString channelBootstrap()
{
    // Reports made before the channel is up wait for it.
    return QStringLiteral(R"JS((function () {
  var queue = [], target = null;
  window.nimboPlayback = function (playing) {
    if (target) target.report(playing); else queue.push(playing);
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    target = channel.objects.nimboPlayback;
    queue.forEach(function (v) { target.report(v); });
    queue = [];
  });
})();)JS");
}

QWebEngineScript script(const QString &name, const QString &source)
{
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    // Runs before the page's own scripts, so early playback is not missed.
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(kScriptWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

} // namespace

// The web channel's one object: the playback script's messages.
class NimboPlaybackMessages : public QObject
{
    Q_OBJECT
public:
    NimboPlaybackMessages(NimboWebEnginePlayer *player)
        : QObject(player)
        , m_player(player)
    {
    }

    // The script and its channel live in the main frame only.
    Q_INVOKABLE void report(const QVariant &playing)
    {
        if (m_player && m_player->m_handlers.playbackMessage)
            m_player->m_handlers.playbackMessage(true, playing);
    }

private:
    QPointer<NimboWebEnginePlayer> m_player;
};

// Puts navigation to the player's handler and keeps new windows and console messages from having
// any effect.
class NimboWebEnginePage : public QWebEnginePage
{
public:
    NimboWebEnginePage(QWebEngineProfile *profile, NimboWebEnginePlayer *player)
        : QWebEnginePage(profile, player)
        , m_player(player)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Without a handler every request put to this method is refused, so setHandlers() belongs
        // before load().
        if (!m_player || !m_player->m_handlers.decideNavigation)
            return false;
        NimboEmbeddedPlayerWeb::Navigation navigation;
        navigation.url = url;
        navigation.mainFrame = isMainFrame;
        // Only a clicked link is told apart; typed addresses, reloads, redirects and the rest all
        // count as other.
        navigation.kind = type == NavigationTypeLinkClicked ? NimboEmbeddedPlayerWeb::NavigationKind::linkClicked
                                                            : NimboEmbeddedPlayerWeb::NavigationKind::other;
        return m_player->m_handlers.decideNavigation(navigation);
    }

    // New windows are never opened; the cover decides what the click meant.
    QWebEnginePage *createWindow(WebWindowType) override
    {
        return nullptr;
    }

    // The empty body keeps the page's console messages out of the program's own log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    QPointer<NimboWebEnginePlayer> m_player;
};

NimboWebEnginePlayer::NimboWebEnginePlayer(bool autoPlay, QObject *parent)
    : NimboEmbeddedPlayerWeb(parent)
{
    // 1. Nothing of the page outlives it: no cookies, no storage, no cache on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_interceptor = new RefererInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(m_interceptor);

    // 2.
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    // The library and the bootstrap are joined into one script because the bootstrap uses
    // QWebChannel at once and needs it defined first.
    m_profile->scripts()->insert(script(QStringLiteral("nimboChannel"),
                                        QString::fromUtf8(channelScript.readAll()) + channelBootstrap()));
    m_profile->scripts()->insert(script(QStringLiteral("nimboPlayback"), playbackScript()));

    m_page = new NimboWebEnginePage(m_profile, this);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !autoPlay);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_page->setBackgroundColor(Qt::black);

    m_channel = new QWebChannel(this);
    // The name must match channel.objects.nimboPlayback in the bootstrap. The object is registered
    // before the channel is given to the page, so it is there when the script connects.
    m_channel->registerObject(QStringLiteral("nimboPlayback"), new NimboPlaybackMessages(this));
    // Must be the world the scripts run in, or they find no qt.webChannelTransport.
    m_page->setWebChannel(m_channel, kScriptWorld);

    // The request's time limit.
    m_loadTimeout = new QTimer(this);
    m_loadTimeout->setSingleShot(true);
    // Holds only for a start() without an argument; load() passes the request's own limit, which
    // replaces it.
    m_loadTimeout->setInterval(20000);
    connect(m_loadTimeout, &QTimer::timeout, this, [this] {
        m_page->triggerAction(QWebEnginePage::Stop);
        // Reported as a failure that was not cancelled, which sets it apart from the aborted load
        // that the stop above may bring about.
        if (m_handlers.navigationFailed)
            m_handlers.navigationFailed(ErrorDomain::network, -7, false);
    });

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        // Any end of the load, good or bad, calls off the time limit; the start of a load leaves
        // it running.
        m_loadTimeout->stop();
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        const int code = info.errorCode();
        // A status such as 404 goes to mainFrameHTTPError alone: the return keeps it from being
        // reported a second time as a failed navigation. Codes outside 400 to 599 are not
        // reported.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            if (code >= 400 && code <= 599 && m_handlers.mainFrameHTTPError)
                m_handlers.mainFrameHTTPError(code);
            return;
        }
        // A load this side refused or stopped ends as aborted (-3).
        const bool cancelled = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus || code == -3;
        ErrorDomain domain = ErrorDomain::other;
        // Folds the engine's domains into three: connection, certificate, HTTP, DNS and FTP errors
        // become network, internal ones webView, and whatever is left stays other.
        switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::ConnectionErrorDomain:
        case QWebEngineLoadingInfo::CertificateErrorDomain:
        case QWebEngineLoadingInfo::HttpErrorDomain:
        case QWebEngineLoadingInfo::DnsErrorDomain:
        case QWebEngineLoadingInfo::FtpErrorDomain:
            domain = ErrorDomain::network;
            break;
        case QWebEngineLoadingInfo::InternalErrorDomain:
            domain = ErrorDomain::webView;
            break;
        default:
            break;
        }
        if (m_handlers.navigationFailed)
            m_handlers.navigationFailed(domain, code, cancelled);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A renderer that exits normally is not reported; a crash, a kill or an abnormal
                // exit is.
                if (status != QWebEnginePage::NormalTerminationStatus && m_handlers.contentProcessTerminated)
                    m_handlers.contentProcessTerminated();
            });
}

NimboWebEnginePlayer::~NimboWebEnginePlayer()
{
    // Cleared first, because taking down the view and the page may still raise signals whose
    // lambdas would call the owner.
    m_handlers = {};
    if (m_view) {
        // The page is detached because it is deleted separately below; the view was made without a
        // parent, so it is deleted by hand.
        m_view->setPage(nullptr);
        delete m_view;
    }
    // The page goes before its profile.
    delete m_page;
    m_page = nullptr;
}

QWidget *NimboWebEnginePlayer::widget()
{
    // Made on the first call, so a page can load before anything shows it; later calls return the
    // same view.
    if (!m_view) {
        m_view = new QWebEngineView;
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
    }
    return m_view;
}

void NimboWebEnginePlayer::setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

void NimboWebEnginePlayer::load(const NimboYouTubeVideo::EmbedRequest &request)
{
    // The cast holds because the constructor stores a RefererInterceptor here.
    auto *interceptor = static_cast<RefererInterceptor *>(m_interceptor);
    interceptor->target = request.url;
    interceptor->referer = request.referer;
    // Started before the load so that a quick end can stop it. A second load() restarts it and
    // gets its full time.
    m_loadTimeout->start(request.timeoutMilliseconds);
    m_page->load(request.url);
}

void NimboWebEnginePlayer::pauseAllMedia()
{
    // The script world has its own variables but shares the page's document, so the media elements
    // can be reached from it. Only the main frame's document is searched, not frames inside it.
    m_page->runJavaScript(QStringLiteral("document.querySelectorAll('video, audio').forEach(function (m) { m.pause(); });"),
                          kScriptWorld);
}

QUrl NimboWebEnginePlayer::mainFrameURL() const { return m_page->url(); }

#include "NimboWebEnginePlayer.moc"
