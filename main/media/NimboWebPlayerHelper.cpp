/*
 * Turns JSON lines read from one descriptor into calls on the web player, and the player's
 * callbacks into JSON lines on another. Input normally arrives through the socket notifier and
 * passes from fill to nextMessage to handle. A navigation needs a reply before the engine can go
 * on, so decide reads the same input itself and sets unrelated messages aside in m_deferred. Both
 * paths share m_received, where an unfinished line waits for its rest.
 */
#include "main/media/NimboWebPlayerHelper.h"

#include "main/media/NimboWebEnginePlayer.h"
#include "main/media/NimboWebPlayerProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {
// How long a navigation waits for the program's answer before it is refused.
constexpr int kDecisionWaitMs = 5000;
} // namespace

NimboWebPlayerHelper::NimboWebPlayerHelper(bool autoPlay, int input, int output, QObject *parent)
    : QObject(parent)
    , m_player(std::make_unique<NimboWebEnginePlayer>(autoPlay))
    , m_input(input)
    , m_output(output)
{
    m_view = m_player->widget();
    // It takes keys: the video's own keyboard controls work once the cover,
    // told of a press, takes the keyboard.
    m_view->setWindowFlags(Qt::FramelessWindowHint);

    NimboEmbeddedPlayerWeb::Handlers handlers;
    // The id grows by one with each navigation, so decide can tell the answer to this request from
    // a late answer to an earlier one.
    handlers.decideNavigation = [this](const NimboEmbeddedPlayerWeb::Navigation &navigation) {
        return decide(NimboWebPlayerProcess::navigationMessage(m_nextNavigation++, navigation));
    };
    handlers.mainFrameHTTPError = [this](int status) {
        send({{QStringLiteral("type"), QStringLiteral("httpError")}, {QStringLiteral("status"), status}});
    };
    handlers.navigationFailed = [this](NimboEmbeddedPlayerWeb::ErrorDomain domain, qint64 code, bool cancelled) {
        send(NimboWebPlayerProcess::failureMessage(domain, code, cancelled));
    };
    handlers.contentProcessTerminated = [this] { send({{QStringLiteral("type"), QStringLiteral("terminated")}}); };
    handlers.playbackMessage = [this](bool mainFrame, const QVariant &body) {
        // The program checks the message against the page it came from.
        send({{QStringLiteral("type"), QStringLiteral("url")},
              {QStringLiteral("url"), m_player->mainFrameURL().toString(QUrl::FullyEncoded)}});
        // This line must follow the url line: the program handles lines in order, so its m_url is
        // current when it passes the playback message on.
        send({{QStringLiteral("type"), QStringLiteral("playback")},
              {QStringLiteral("mainFrame"), mainFrame},
              {QStringLiteral("body"), QJsonValue::fromVariant(body)}});
    };
    m_player->setHandlers(std::move(handlers));

    m_notifier = new QSocketNotifier(m_input, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NimboWebPlayerHelper::readInput);
}

NimboWebPlayerHelper::~NimboWebPlayerHelper()
{
    // Emptied first, so that nothing the engine reports during its teardown calls back into a
    // helper that is being destroyed.
    m_player->setHandlers({});
    m_player.reset();
    delete m_host;
}

// Reads what is there; the end of the input ends the helper.
bool NimboWebPlayerHelper::fill(int timeoutMs)
{
    // Polling first bounds the wait and keeps read from blocking: a timeout of 0 only looks
    // whether something is there.
    pollfd p{m_input, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // A timeout counts as success with nothing added, so readInput still goes on to messages
    // already held. A poll error gives false.
    if (ready <= 0)
        return ready == 0;
    char buffer[4096];
    ssize_t count;
    do
        count = ::read(m_input, buffer, sizeof buffer);
    while (count < 0 && errno == EINTR);
    if (count <= 0) {
        // A closed pipe stays readable, so a notifier left enabled would fire without end.
        m_notifier->setEnabled(false);
        // Queued rather than called directly, because decide may be on the stack inside an engine
        // call; the event loop quits once it has control again.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
    }
    m_received.append(buffer, count);
    return true;
}

// Takes the next complete line out of m_received. After one read of {"type":"pause"} with its
// newline and then {"ty, the first call returns the pause and the second returns nullopt, leaving
// {"ty for the next read to complete. Lines that are not a JSON object, or are an empty one, are
// skipped.
std::optional<QJsonObject> NimboWebPlayerHelper::nextMessage()
{
    qsizetype end;
    while ((end = m_received.indexOf('\n')) >= 0) {
        const QJsonObject message = QJsonDocument::fromJson(m_received.left(end)).object();
        m_received.remove(0, end + 1);
        if (!message.isEmpty())
            return message;
    }
    return std::nullopt;
}

void NimboWebPlayerHelper::readInput()
{
    if (!fill(0))
        return;
    // Deferred messages were received before anything still in m_received, so they go first. Each
    // is taken off the list before it is handled, so a nested call cannot handle it twice.
    while (!m_deferred.isEmpty())
        handle(m_deferred.takeFirst());
    while (const auto message = nextMessage())
        handle(*message);
}

void NimboWebPlayerHelper::handle(const QJsonObject &message)
{
    // A type not named below has no effect; a decision that arrives after decide has stopped
    // waiting ends here too.
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("load")) {
        NimboYouTubeVideo::EmbedRequest request;
        request.url = QUrl(message.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        request.referer = message.value(QStringLiteral("referer")).toString().toLatin1();
        // Without a usable timeout in the message, the request keeps its own default.
        request.timeoutMilliseconds = message.value(QStringLiteral("timeout")).toInt(request.timeoutMilliseconds);
        m_player->load(request);
    } else if (type == QLatin1String("pause")) {
        m_player->pauseAllMedia();
    } else if (type == QLatin1String("show")) {
        const WId window = message.value(QStringLiteral("window")).toString().toULongLong();
        // A resize sends the same window again, and then only the geometry below changes; the view
        // is embedded anew only for a different window.
        if (!m_host || m_host->winId() != window) {
            delete m_host;
            m_host = QWindow::fromWinId(window);
            // Asking for the id forces the native window into being, without which windowHandle()
            // could be null on the next line.
            m_view->winId();
            m_view->windowHandle()->setParent(m_host);
            m_view->windowHandle()->installEventFilter(this);
        }
        m_view->setGeometry(0, 0, message.value(QStringLiteral("width")).toInt(), message.value(QStringLiteral("height")).toInt());
        m_view->show();
    } else if (type == QLatin1String("hide")) {
        m_view->hide();
    }
}

// Watches the view's window for presses. The base class returns false, so the press still reaches
// the video after it has been reported.
bool NimboWebPlayerHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        send({{QStringLiteral("type"), QStringLiteral("pressed")}});
    return QObject::eventFilter(watched, event);
}

void NimboWebPlayerHelper::send(const QJsonObject &message)
{
    // Compact JSON contains no raw newline, so the one added here marks the end of the message.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    qsizetype written = 0;
    // A pipe may accept only part of a line: if 4096 of 6000 bytes are taken, the next write
    // starts at byte 4096.
    while (written < line.size()) {
        const ssize_t count = ::write(m_output, line.constData() + written, size_t(line.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += count;
    }
}

// The engine asks synchronously: the program's answer is awaited here, and
// what else arrives meanwhile is handled afterwards, in order.
bool NimboWebPlayerHelper::decide(const QJsonObject &navigation)
{
    send(navigation);
    const QJsonValue id = navigation.value(QStringLiteral("id"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        while (const auto message = nextMessage()) {
            if (message->value(QStringLiteral("type")).toString() == QLatin1String("decision")
                && message->value(QStringLiteral("id")) == id)
                return message->value(QStringLiteral("allow")).toBool();
            m_deferred.append(*message);
        }
        // The limit covers the whole wait, not each read: if an unrelated message arrives after
        // 1200 ms, the next fill waits at most 3800 ms.
        const qint64 left = kDecisionWaitMs - waited.elapsed();
        if (left <= 0 || !fill(int(left)))
            break;
    }
    if (!m_deferred.isEmpty())
        QTimer::singleShot(0, this, &NimboWebPlayerHelper::readInput);
    // A wait that ran out and an input that closed both end here, as a refusal.
    return false;
}

int NimboWebPlayerHelper::main(int argc, char **argv)
{
    // Lines to the program go out on a descriptor of their own: whatever the
    // engine or Qt prints on standard output lands in the error stream.
    const int output = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    bool autoPlay = false;
    for (int i = 1; i < argc; ++i)
        autoPlay = autoPlay || qstrcmp(argv[i], "--autoplay") == 0;
    // The engine shares the GUI's GL contexts, asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbrella"));
    // The view is hidden and shown on command, so the end of the input decides when to quit, not a
    // closed window.
    QApplication::setQuitOnLastWindowClosed(false);
    NimboWebPlayerHelper helper(autoPlay, STDIN_FILENO, output);
    return app.exec();
}
