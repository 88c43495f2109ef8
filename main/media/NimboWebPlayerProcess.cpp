/*
 * Stands in for a web player by running the real one in a child process and exchanging JSON lines
 * with it. The first load starts the child; calls become lines on its standard input, and lines
 * from its standard output pass through receive and handle to the handlers. The host widget
 * reports each show, hide and resize to placeView, which tells the child where its view belongs.
 * When the child ends, m_process returns to null, and the next load starts a new one.
 */
#include "main/media/NimboWebPlayerProcess.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QWidget>

// Where the helper's view goes: a native child window of the cover that the
// helper makes the parent of its own, told again whenever it shows or resizes.
class NimboWebPlayerHostWidget : public QWidget
{
public:
    explicit NimboWebPlayerHostWidget(NimboWebPlayerProcess *owner) : m_owner(owner)
    {
        // The widget needs a native window of its own, since its id is what the helper embeds
        // into; the second attribute keeps its ancestors from becoming native along with it.
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
    }

protected:
    // The three event overrides make the same call, because placeView reads visibility and size
    // from the widget itself.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_owner)
            m_owner->placeView();
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        if (m_owner)
            m_owner->placeView();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_owner)
            m_owner->placeView();
    }

private:
    QPointer<NimboWebPlayerProcess> m_owner;
};

namespace {

// Gives the name a domain has on the wire. domainNamed compares against these same names, so a new
// domain needs a case here and an entry in the list there.
QString domainName(NimboEmbeddedPlayerWeb::ErrorDomain domain)
{
    switch (domain) {
    case NimboEmbeddedPlayerWeb::ErrorDomain::network:
        return QStringLiteral("network");
    case NimboEmbeddedPlayerWeb::ErrorDomain::webView:
        return QStringLiteral("webView");
    case NimboEmbeddedPlayerWeb::ErrorDomain::other:
        break;
    }
    return QStringLiteral("other");
}

// The inverse of domainName; a name it does not know becomes other.
NimboEmbeddedPlayerWeb::ErrorDomain domainNamed(const QString &name)
{
    for (auto domain : {NimboEmbeddedPlayerWeb::ErrorDomain::network, NimboEmbeddedPlayerWeb::ErrorDomain::webView})
        if (name == domainName(domain))
            return domain;
    return NimboEmbeddedPlayerWeb::ErrorDomain::other;
}

} // namespace

NimboWebPlayerProcess::NimboWebPlayerProcess(const QString &program, const QStringList &arguments, bool autoPlay, QObject *parent)
    : NimboEmbeddedPlayerWeb(parent)
    , m_program(program)
    , m_arguments(arguments)
{
    // Nothing is started here; the argument waits in m_arguments until the first load.
    if (autoPlay)
        m_arguments.append(QStringLiteral("--autoplay"));
}

NimboWebPlayerProcess::~NimboWebPlayerProcess()
{
    m_handlers = {};
    m_stopping = true;
    if (m_process) {
        // From here on neither finished nor errorOccurred reaches this object, while the process
        // may outlive it.
        disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() == QProcess::NotRunning) {
            delete m_process;
        } else {
            // Without its input the helper quits, one that hangs is killed,
            // and the cover going away waits for neither.
            m_process->setParent(QCoreApplication::instance());
            // The process deletes itself when it finishes. It is also the timer's context, so if
            // it is gone before the 3000 ms are over, kill is not called.
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
            QTimer::singleShot(3000, m_process, &QProcess::kill);
            m_process->closeWriteChannel();
        }
    }
    // The cover may already have deleted the widget as its child; the QPointer is then null and
    // this does nothing.
    delete m_host;
}

QWidget *NimboWebPlayerProcess::widget()
{
    if (!m_host)
        m_host = new NimboWebPlayerHostWidget(this);
    return m_host;
}

void NimboWebPlayerProcess::setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

// A process still starting counts as running, so send can write at once and QProcess holds the
// data until the child is up.
bool NimboWebPlayerProcess::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

void NimboWebPlayerProcess::start()
{
    // A further load reuses the running helper. After ended() the pointer is null, and a load
    // starts a fresh one.
    if (m_process)
        return;
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(m_arguments);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &NimboWebPlayerProcess::receive);
    connect(m_process, &QProcess::finished, this, &NimboWebPlayerProcess::ended);
    // A program that cannot be started emits no finished signal, so that case is reported here; a
    // crash is followed by finished and needs nothing more.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
    m_process->start();
    // The view's place is sent before start() returns, so it goes out ahead of the load line.
    placeView();
}

void NimboWebPlayerProcess::ended()
{
    if (m_stopping || !m_process)
        return;
    // Deleted later, because this runs inside one of the process's own signals.
    m_process->deleteLater();
    // Cleared before the handler is called, so a handler that calls load gets a new helper.
    m_process = nullptr;
    // Half a line left by the old helper would otherwise be joined to the first line of the next.
    m_received.clear();
    // To the cover, a helper gone is a page whose content process stopped.
    if (m_handlers.contentProcessTerminated)
        m_handlers.contentProcessTerminated();
}

void NimboWebPlayerProcess::send(const QJsonObject &message)
{
    if (!isRunning())
        return;
    m_process->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

// Sends the host's current state rather than a change, so it can be called at any time. Without a
// process it does nothing, as start() calls it again; without a visible host it sends hide.
void NimboWebPlayerProcess::placeView()
{
    if (!m_process)
        return;
    if (!m_host || !m_host->isVisible()) {
        send({{QStringLiteral("type"), QStringLiteral("hide")}});
        return;
    }
    send({{QStringLiteral("type"), QStringLiteral("show")},
          {QStringLiteral("window"), QString::number(m_host->winId())},
          {QStringLiteral("width"), m_host->width()},
          {QStringLiteral("height"), m_host->height()}});
}

void NimboWebPlayerProcess::load(const NimboYouTubeVideo::EmbedRequest &request)
{
    start();
    send({{QStringLiteral("type"), QStringLiteral("load")},
          {QStringLiteral("url"), request.url.toString(QUrl::FullyEncoded)},
          {QStringLiteral("referer"), QString::fromLatin1(request.referer)},
          {QStringLiteral("timeout"), request.timeoutMilliseconds}});
}

void NimboWebPlayerProcess::pauseAllMedia() { send({{QStringLiteral("type"), QStringLiteral("pause")}}); }

QUrl NimboWebPlayerProcess::mainFrameURL() const { return m_url; }

void NimboWebPlayerProcess::receive()
{
    if (!m_process)
        return;
    m_received += m_process->readAllStandardOutput();
    qsizetype end;
    // The pointer is checked on each turn, as a handler called from handle may lead to the
    // helper's end. Output arrives in arbitrary pieces, so a last line without its newline stays
    // in m_received for the next call.
    while (m_process && (end = m_received.indexOf('\n')) >= 0) {
        const QByteArray line = m_received.left(end);
        // Removed before it is handled, so a nested receive does not see the line a second time.
        m_received.remove(0, end + 1);
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (!message.isEmpty())
            handle(message);
    }
}

void NimboWebPlayerProcess::handle(const QJsonObject &message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("navigation")) {
        Navigation navigation;
        navigation.url = QUrl(message.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        const QJsonValue mainFrame = message.value(QStringLiteral("mainFrame"));
        // The frame has three states: true, false, or unset when the helper sent null.
        if (mainFrame.isBool())
            navigation.mainFrame = mainFrame.toBool();
        navigation.kind = message.value(QStringLiteral("linkClicked")).toBool() ? NavigationKind::linkClicked : NavigationKind::other;
        // An invalid address, or the lack of a handler, refuses the navigation without asking.
        const bool allowed = navigation.url.isValid() && m_handlers.decideNavigation && m_handlers.decideNavigation(navigation);
        // An answer goes out in every case, because the helper blocks until it has one or its wait
        // runs out. The id is returned unchanged: an answer to 7 cannot settle navigation 8.
        send({{QStringLiteral("type"), QStringLiteral("decision")},
              {QStringLiteral("id"), message.value(QStringLiteral("id"))},
              {QStringLiteral("allow"), allowed}});
    } else if (type == QLatin1String("url")) {
        // The only place m_url changes, so mainFrameURL() gives the address last reported, not one
        // asked of the engine at the moment of the call.
        m_url = QUrl(message.value(QStringLiteral("url")).toString());
    } else if (type == QLatin1String("httpError")) {
        if (m_handlers.mainFrameHTTPError)
            m_handlers.mainFrameHTTPError(message.value(QStringLiteral("status")).toInt());
    } else if (type == QLatin1String("failed")) {
        if (m_handlers.navigationFailed)
            m_handlers.navigationFailed(domainNamed(message.value(QStringLiteral("domain")).toString()),
                                        message.value(QStringLiteral("code")).toInteger(),
                                        message.value(QStringLiteral("cancelled")).toBool());
    } else if (type == QLatin1String("terminated")) {
        // The same handler as in ended(), but here the helper itself still runs, and the next load
        // goes to the same process.
        if (m_handlers.contentProcessTerminated)
            m_handlers.contentProcessTerminated();
    } else if (type == QLatin1String("pressed")) {
        if (m_handlers.pressed)
            m_handlers.pressed();
    } else if (type == QLatin1String("playback")) {
        if (m_handlers.playbackMessage)
            m_handlers.playbackMessage(message.value(QStringLiteral("mainFrame")).toBool(),
                                       message.value(QStringLiteral("body")).toVariant());
    }
}

// The helper's side of the same lines.
QJsonObject NimboWebPlayerProcess::navigationMessage(qint64 id, const Navigation &navigation)
{
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("navigation")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("url"), navigation.url.toString(QUrl::FullyEncoded)},
                        {QStringLiteral("linkClicked"), navigation.kind == NavigationKind::linkClicked}};
    // An unset frame is written as null, which handle reads back as unset; leaving it false would
    // claim a subframe.
    message.insert(QStringLiteral("mainFrame"), navigation.mainFrame ? QJsonValue(*navigation.mainFrame) : QJsonValue());
    return message;
}

// The helper builds this, and the failed branch of handle takes it apart: webView, 5 and false
// travel as "webView", 5 and false and reach navigationFailed as the same three values.
QJsonObject NimboWebPlayerProcess::failureMessage(ErrorDomain domain, qint64 code, bool cancelled)
{
    return {{QStringLiteral("type"), QStringLiteral("failed")},
            {QStringLiteral("domain"), domainName(domain)},
            {QStringLiteral("code"), code},
            {QStringLiteral("cancelled"), cancelled}};
}
