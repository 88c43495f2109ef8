#include "platform/linux/wayland/XdgActivation.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <wayland-client.h>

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

void XdgActivation::activate(QWindow *window, const QString &token, bool wasShown)
{
    if (!window || !activation())
        return;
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
