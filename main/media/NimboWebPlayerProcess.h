#pragma once

#include "main/media/NimboEmbeddedPlayerWeb.h"

#include <QPointer>
#include <QStringList>

class QJsonObject;
class QProcess;

// The online-video cover's browser engine in a process of its own, started
// with the cover's first page and ended with the cover, so that the GL stack
// and the engine never load into the program itself. The engine's view is
// embedded in widget() (an X11 child window); the two processes speak one
// JSON object a line over the helper's standard input and output.
class NimboWebPlayerProcess : public NimboEmbeddedPlayerWeb
{
    Q_OBJECT
public:
    // `program` with `arguments` starts the helper; "--autoplay" is added
    // when the page may play without a click.
    NimboWebPlayerProcess(const QString &program, const QStringList &arguments, bool autoPlay, QObject *parent = nullptr);
    ~NimboWebPlayerProcess() override;

    QWidget *widget() override;
    void setHandlers(Handlers handlers) override;
    void load(const NimboYouTubeVideo::EmbedRequest &request) override;
    void pauseAllMedia() override;
    QUrl mainFrameURL() const override;

    // Whether the helper runs now.
    bool isRunning() const;

    // The helper's messages that carry more than a field or two.
    static QJsonObject navigationMessage(qint64 id, const Navigation &navigation);
    static QJsonObject failureMessage(ErrorDomain domain, qint64 code, bool cancelled);

private:
    friend class NimboWebPlayerHostWidget;
    void start();
    void send(const QJsonObject &message);
    void receive();
    void handle(const QJsonObject &message);
    void placeView();
    void ended();

    QString m_program;
    QStringList m_arguments;
    QProcess *m_process = nullptr;
    QPointer<QWidget> m_host;
    QByteArray m_received;
    QUrl m_url;
    Handlers m_handlers;
    bool m_stopping = false;
};
