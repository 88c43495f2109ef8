#pragma once

#include "platform/linux/wayland/WaylandClient.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QWidget;
struct wl_callback;
struct wl_surface;
struct zwlr_layer_surface_v1;

// A pop-up shown through a layer surface (LayerShellMirror) has no grab of
// the compositor's: nothing would close it when the user clicks beside it.
// While it shows, transparent overlay-layer surfaces lie over every output
// beneath it and hand their clicks to the pop-up's window, which closes as
// it would under its own grab. One set at a time, for the first pop-up of a
// chain (a menu and its submenus); it goes when that pop-up hides.
class OutsideClickCatcher : public QObject
{
    Q_OBJECT
public:
    // Lays the catchers beneath `popup`, shown or about to show, unless a
    // pop-up has them already. False where the compositor offers no layer
    // shell or has no seat.
    static bool beneath(QWidget *popup);
    // Lays them before `popup` shows, to learn where the pointer is: the
    // compositor tells a surface the pointer lies over as it appears.
    // `located` is called once, from the event loop: with that position
    // (global), else with nothing once every catcher shows. Catchers left
    // without a shown pop-up then go. False, and no call, where they cannot be laid.
    static bool locatePointer(QWidget *popup, std::function<void(std::optional<QPoint>)> located);

    ~OutsideClickCatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Piece
    {
        OutsideClickCatcher *owner = nullptr;
        QPointer<QScreen> screen;
        wl_surface *surface = nullptr;
        zwlr_layer_surface_v1 *layer = nullptr;
        wl_callback *sync = nullptr;
        WaylandClient::ShmBuffer buffer;
        bool shown = false;
    };

    explicit OutsideClickCatcher(QWidget *popup);
    static OutsideClickCatcher *lay(QWidget *popup);
    void addPiece(QScreen *screen);
    void configured(Piece &piece, uint32_t width, uint32_t height);
    void pieceShown(Piece &piece);
    void destroyPiece(Piece &piece);
    void located(std::optional<QPoint> at);

    QPointer<QWidget> m_popup;
    std::vector<std::unique_ptr<Piece>> m_pieces;
    std::function<void(std::optional<QPoint>)> m_located;
};
