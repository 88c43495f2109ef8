/*
 * Covers each screen with a transparent overlay surface whose input goes to the pop-up's window,
 * and uses the same surfaces to find the pointer. lay() builds the set, one Piece per screen, and
 * records it as the active one. From there the compositor drives it: a configure event gives a
 * piece its buffer, and a sync reply then marks it shown. The first pointer entry, the last piece
 * shown or a timeout ends a pending position request, whichever comes first. The set deletes
 * itself when the pop-up hides, or after answering if the pop-up is not visible by then.
 */
#include "platform/linux/wayland/OutsideClickCatcher.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandInputForwarder.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

// The generated header uses "namespace" as a parameter name, which C++ reserves; the macro renames
// it for this include alone.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace {

constexpr int kLocateLimitMs = 3000;

// A QPointer, so a catcher deleted along with its pop-up reads as null here.
QPointer<OutsideClickCatcher> &activeCatcher()
{
    static QPointer<OutsideClickCatcher> catcher;
    return catcher;
}

} // namespace

OutsideClickCatcher *OutsideClickCatcher::lay(QWidget *popup)
{
    if (!popup || !LayerShellMirror::isOffered() || !WaylandInputForwarder::instance())
        return nullptr;
    // Forces the native window into being, since addPiece() passes on windowHandle(), which is
    // null before that.
    popup->winId();
    auto *catcher = new OutsideClickCatcher(popup);
    if (catcher->m_pieces.empty()) {
        delete catcher;
        return nullptr;
    }
    activeCatcher() = catcher;
    return catcher;
}

// A visible pop-up's set also serves another pop-up opened over it, such as a submenu. A set still
// waiting for a position counts only for the pop-up it was laid for.
bool OutsideClickCatcher::beneath(QWidget *popup)
{
    if (OutsideClickCatcher *current = activeCatcher(); current && current->m_popup
        && (current->m_popup->isVisible() || (current->m_popup == popup && current->m_located)))
        return true;
    return lay(popup) != nullptr;
}

bool OutsideClickCatcher::locatePointer(QWidget *popup, std::function<void(std::optional<QPoint>)> located)
{
    // A second request while the first still waits adds nothing.
    if (OutsideClickCatcher *current = activeCatcher(); current && current->m_popup == popup && current->m_located)
        return true;
    OutsideClickCatcher *catcher = lay(popup);
    if (!catcher)
        return false;
    // The catcher is the timer's context, so its deletion cancels the call; after an earlier
    // answer m_located is empty and the call does nothing.
    catcher->m_located = std::move(located);
    // Where a compositor never answers, the pop-up still opens.
    QTimer::singleShot(kLocateLimitMs, catcher, [catcher] { catcher->located(std::nullopt); });
    return true;
}

OutsideClickCatcher::OutsideClickCatcher(QWidget *popup) : QObject(popup), m_popup(popup)
{
    popup->installEventFilter(this);
    // The signal reports entries to other forwarded surfaces too, hence the search through our own
    // pieces.
    connect(WaylandInputForwarder::instance(), &WaylandInputForwarder::pointerEntered, this, [this](wl_surface *surface, QPoint global) {
        for (const auto &piece : m_pieces)
            if (piece->surface == surface)
                located(global);
    });
    for (QScreen *screen : QGuiApplication::screens())
        addPiece(screen);
    WaylandClient::instance()->flush();
}

OutsideClickCatcher::~OutsideClickCatcher()
{
    for (const auto &piece : m_pieces)
        destroyPiece(*piece);
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
}

void OutsideClickCatcher::addPiece(QScreen *screen)
{
    WaylandClient *client = WaylandClient::instance();
    zwlr_layer_shell_v1 *shell = client->layerShell();
    wl_output *output = WaylandClient::output(screen);
    if (!shell || !output || !client->compositor())
        return;
    auto piece = std::make_unique<Piece>();
    piece->owner = this;
    piece->screen = screen;
    piece->surface = wl_compositor_create_surface(client->compositor());
    piece->layer = zwlr_layer_shell_v1_get_layer_surface(shell, piece->surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                         "nimbrella-popup-catcher");
    static const zwlr_layer_surface_v1_listener listener = {
        [](void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width, uint32_t height) {
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            auto *piece = static_cast<Piece *>(data);
            piece->owner->configured(*piece, width, height);
        },
        [](void *data, zwlr_layer_surface_v1 *) {
            // The output went away.
            auto *piece = static_cast<Piece *>(data);
            piece->owner->destroyPiece(*piece);
            piece->owner->pieceShown(*piece);
        },
    };
    // The listener keeps the bare Piece address. Pieces are held by unique_ptr, so it stays valid
    // when m_pieces grows.
    zwlr_layer_surface_v1_add_listener(piece->layer, &listener, piece.get());
    zwlr_layer_surface_v1_set_anchor(piece->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                                       | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zero by zero with all four edges anchored leaves the size to the compositor, which sends it
    // in the configure event. The zone of -1 below stretches the surface beneath panels as well.
    zwlr_layer_surface_v1_set_size(piece->layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(piece->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(piece->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    QPointer<QScreen> origin(screen);
    QPointer<QWidget> popup(m_popup);
    // Both origins are read at each call, so they follow a screen or pop-up that moves; one that
    // is gone yields (0, 0).
    WaylandInputForwarder::instance()->addSurface(
        piece->surface, m_popup->windowHandle(), [origin] { return origin ? origin->geometry().topLeft() : QPoint(); },
        [popup] { return popup ? popup->geometry().topLeft() : QPoint(); });
    // This commit carries no buffer on purpose: layer-shell requires one before the first
    // configure, and a buffer may be attached only after that is acknowledged.
    wl_surface_commit(piece->surface);
    m_pieces.push_back(std::move(piece));
}

void OutsideClickCatcher::configured(Piece &piece, uint32_t width, uint32_t height)
{
    WaylandClient *client = WaylandClient::instance();
    const QSize size{int(width), int(height)};
    // A repeated configure of the same size, say 1920x1080 twice, keeps the present buffer. A null
    // surface means the piece was already destroyed.
    if (!piece.surface || size.isEmpty() || size == piece.buffer.size)
        return;
    // A fresh shared-memory file reads as zeros: transparent, never written.
    WaylandClient::ShmBuffer next;
    if (!client->createShmBuffer(size, next))
        return;
    wl_surface_attach(piece.surface, next.buffer, 0, 0);
    wl_surface_damage(piece.surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(piece.surface);
    // The old buffer goes only once the commit has put the new one in its place.
    WaylandClient::destroyShmBuffer(piece.buffer);
    piece.buffer = next;
    // The compositor answers in order: a pointer over the surface is told
    // (enter) before this round trip ends.
    if (!piece.shown && !piece.sync) {
        piece.sync = wl_display_sync(client->display());
        static const wl_callback_listener done = {[](void *data, wl_callback *callback, uint32_t) {
            auto *piece = static_cast<Piece *>(data);
            wl_callback_destroy(callback);
            piece->sync = nullptr;
            piece->owner->pieceShown(*piece);
        }};
        wl_callback_add_listener(piece.sync, &done, &piece);
    }
    client->flush();
}

// With two outputs, the first piece to finish returns from the loop and the second reports that no
// pointer was found. A piece whose output went away also counts as shown, so it cannot hold up the
// answer.
void OutsideClickCatcher::pieceShown(Piece &piece)
{
    piece.shown = true;
    for (const auto &p : m_pieces)
        if (!p->shown)
            return;
    located(std::nullopt);
}

// The sync callback goes first because its data points at this piece, and the layer role goes
// before its wl_surface. Cleared pointers let the destructor pass over a piece that was already
// closed.
void OutsideClickCatcher::destroyPiece(Piece &piece)
{
    if (piece.sync) {
        wl_callback_destroy(piece.sync);
        piece.sync = nullptr;
    }
    if (piece.surface)
        if (WaylandInputForwarder *input = WaylandInputForwarder::instance())
            input->removeSurface(piece.surface);
    if (piece.layer)
        zwlr_layer_surface_v1_destroy(piece.layer);
    if (piece.surface)
        wl_surface_destroy(piece.surface);
    piece.layer = nullptr;
    piece.surface = nullptr;
    WaylandClient::destroyShmBuffer(piece.buffer);
}

// Taking m_located out makes the first answer the only one. Inside the lambda, located is that
// captured callback, not this method. A pop-up must be visible when the callback returns to keep
// its catchers.
void OutsideClickCatcher::located(std::optional<QPoint> at)
{
    if (!m_located)
        return;
    // Answered from the event loop, never inside the connection's dispatch.
    QMetaObject::invokeMethod(this, [this, at, located = std::exchange(m_located, {})] {
        located(at);
        if (!m_popup || !m_popup->isVisible())
            deleteLater();
    }, Qt::QueuedConnection);
}

bool OutsideClickCatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Gone after the click that closed the pop-up has been handled.
    if (watched == m_popup && event->type() == QEvent::Hide) {
        // Cleared at once, not on deletion, so a pop-up opened before the deferred delete runs
        // gets its own set.
        if (activeCatcher() == this)
            activeCatcher() = nullptr;
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
