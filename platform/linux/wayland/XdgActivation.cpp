#include "platform/linux/wayland/XdgActivation.h"

#include "platform/linux/wayland/WaylandClient.h"
#include "platform/linux/wayland/WaylandInputForwarder.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <wayland-client.h>

#include <utility>

#include "xdg-activation-v1-client.h"

namespace {

xdg_activation_v1 *activation()
{
    static xdg_activation_v1 *bound = nullptr;
    WaylandClient *client = WaylandClient::instance();
    if (!bound && client && client->offers(xdg_activation_v1_interface.name))
        bound = static_cast<xdg_activation_v1 *>(client->bind(&xdg_activation_v1_interface, 1));
    return bound;
}

void activateSurface(QWindow *window, const QString &token)
{
    xdg_activation_v1 *manager = activation();
    wl_surface *surface = WaylandClient::surface(window);
    if (!manager || !surface || token.isEmpty())
        return;
    xdg_activation_v1_activate(manager, token.toUtf8().constData(), surface);
    WaylandClient::instance()->flush();
}

// A token asked for the window itself, used once it comes.
struct TokenRequest
{
    QPointer<QWindow> window;
    xdg_activation_token_v1 *token = nullptr;

    static void done(void *data, xdg_activation_token_v1 *token, const char *text)
    {
        auto *request = static_cast<TokenRequest *>(data);
        if (request->window)
            activateSurface(request->window, QString::fromUtf8(text));
        xdg_activation_token_v1_destroy(token);
        delete request;
    }
};

const xdg_activation_token_v1_listener tokenListener = {&TokenRequest::done};

// A token asked for with the user's latest click or key in one of the
// program's windows (a menu item chosen), while that window still shows: the
// window the choice opens takes the focus with it, as a launcher's click gives
// a program it starts. Compositors grant a token only for the serial of fresh
// input on the surface that had it; by the time the chosen item acts, its
// menu has gone.
struct InputToken
{
    // Kept only briefly: an old choice opens nothing now.
    static constexpr qint64 kFreshMs = 3000;

    QString token;
    QElapsedTimer asked;
    bool pending = false;
    // Of the latest request: the answer to an earlier one comes to nothing.
    quintptr request = 0;
    QList<QPointer<QWindow>> waiting;

    static InputToken &latest()
    {
        static InputToken token;
        return token;
    }
    bool isFresh() const { return asked.isValid() && asked.elapsed() < kFreshMs; }
    // Answers the token once, or none.
    QString take()
    {
        QString taken;
        if (isFresh())
            taken = token;
        token.clear();
        return taken;
    }

    static void done(void *data, xdg_activation_token_v1 *object, const char *text)
    {
        xdg_activation_token_v1_destroy(object);
        InputToken &self = latest();
        if (reinterpret_cast<quintptr>(data) != self.request)
            return;
        self.pending = false;
        self.token = QString::fromUtf8(text);
        const QList<QPointer<QWindow>> windows = std::exchange(self.waiting, {});
        for (const QPointer<QWindow> &window : windows)
            if (window)
                activateSurface(window, self.take());
    }
};

const xdg_activation_token_v1_listener inputTokenListener = {&InputToken::done};

void askForInputToken(wl_surface *surface, quint32 serial)
{
    xdg_activation_v1 *manager = activation();
    WaylandInputForwarder *input = WaylandInputForwarder::instance();
    if (!manager || !input || !input->isLiveSurface(surface))
        return;
    InputToken &latest = InputToken::latest();
    latest.token.clear();
    latest.pending = true;
    latest.asked.start();
    xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(manager);
    xdg_activation_token_v1_add_listener(token, &inputTokenListener, reinterpret_cast<void *>(++latest.request));
    xdg_activation_token_v1_set_serial(token, serial, input->seat());
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_commit(token);
    WaylandClient::instance()->flush();
}

void activateNow(QWindow *window, const QString &token)
{
    if (!token.isEmpty())
        return activateSurface(window, token);
    xdg_activation_v1 *manager = activation();
    wl_surface *surface = WaylandClient::surface(window);
    if (!manager || !surface)
        return;
    auto *request = new TokenRequest{window, xdg_activation_v1_get_activation_token(manager)};
    xdg_activation_token_v1_add_listener(request->token, &tokenListener, request);
    xdg_activation_token_v1_set_surface(request->token, surface);
    xdg_activation_token_v1_commit(request->token);
    WaylandClient::instance()->flush();
}

// A window shown just now has no picture yet: a compositor activates only a
// mapped surface, so the token waits for the window's first exposure.
class ActivationOnExposure : public QObject
{
public:
    ActivationOnExposure(QWindow *window, const QString &token) : QObject(window), m_token(token)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            activateNow(window, m_token);
            deleteLater();
        }
        return false;
    }

private:
    QString m_token;
};

} // namespace

void XdgActivation::followUserInput()
{
    static bool following = false;
    WaylandInputForwarder *input = WaylandInputForwarder::instance();
    if (following || !input || !activation())
        return;
    following = true;
    // Mutter grants a token for the press that began a click, KWin for
    // nothing older than the window's latest input, the release.
    const bool onPress = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')).contains(QLatin1String("GNOME"));
    QObject::connect(input, &WaylandInputForwarder::buttonInput, input,
                     [onPress](wl_surface *surface, quint32 serial, bool pressed) {
                         if (pressed == onPress)
                             askForInputToken(surface, serial);
                     });
    QObject::connect(input, &WaylandInputForwarder::keyInput, input, &askForInputToken);
}

void XdgActivation::activate(QWindow *window, const QString &token, bool wasShown)
{
    if (!window || !activation())
        return;
    // Chosen just now in one of our windows: with the token of that choice.
    InputToken &latest = InputToken::latest();
    if (token.isEmpty() && latest.isFresh()) {
        if (latest.pending) {
            latest.waiting.append(window);
            return;
        }
        if (const QString chosen = latest.take(); !chosen.isEmpty())
            return activate(window, chosen, wasShown);
    }
    // With a window of ours in focus (a click in the status menu), Qt asks
    // for a token with that click itself.
    if (token.isEmpty() && QGuiApplication::focusWindow())
        return;
    // A window shown before is mapped, even where Qt takes it for hidden
    // (covered by another window, it gets no frame callbacks).
    if (wasShown || window->isExposed())
        activateNow(window, token);
    else
        new ActivationOnExposure(window, token);
}
