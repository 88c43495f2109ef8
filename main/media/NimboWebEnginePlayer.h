#pragma once

#include "main/media/NimboEmbeddedPlayerWeb.h"

#include <QPointer>

class QTimer;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;
class QWebEngineView;

// The embedded player in QtWebEngine: an off-the-record profile, the Referer
// the service asks of embedding programs, navigation decided by the cover,
// and the playback script talking over a web channel in its own script world,
// out of reach of the page's scripts.
class NimboWebEnginePlayer : public NimboEmbeddedPlayerWeb
{
    Q_OBJECT
public:
    explicit NimboWebEnginePlayer(bool autoPlay, QObject *parent = nullptr);
    ~NimboWebEnginePlayer() override;

    QWidget *widget() override;
    void setHandlers(Handlers handlers) override;
    void load(const NimboYouTubeVideo::EmbedRequest &request) override;
    void pauseAllMedia() override;
    QUrl mainFrameURL() const override;

private:
    friend class NimboWebEnginePage;
    friend class NimboPlaybackMessages;

    QWebEngineProfile *m_profile = nullptr;
    QWebEngineUrlRequestInterceptor *m_interceptor = nullptr;
    QWebEnginePage *m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    QWebChannel *m_channel = nullptr;
    QTimer *m_loadTimeout = nullptr;
    Handlers m_handlers;
};
