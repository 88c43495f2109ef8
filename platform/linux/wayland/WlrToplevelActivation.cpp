/*
 * Asks the compositor to activate one of the program's own windows, found in its list of
 * toplevels. A QWindow carries no handle that the list knows, so the window is matched by app id
 * and title, and only a single match is acted on. activate does it all in one call on a temporary
 * queue: read the list, match, activate, stop the listing, destroy the objects.
 */
#include "platform/linux/wayland/WlrToplevelActivation.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QWindow>

#include <wayland-client.h>

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace {

struct Toplevel
{
    zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
    QString title;
    QString appId;
};

// The compositor's list, read once on a queue of its own.
struct Listing
{
    QList<Toplevel> toplevels;
    bool finished = false;

    // The pointer is good only until the next append, which may move the records. Null for a
    // handle that is not in the list.
    Toplevel *find(zwlr_foreign_toplevel_handle_v1 *handle)
    {
        for (Toplevel &toplevel : toplevels)
            if (toplevel.handle == handle)
                return &toplevel;
        return nullptr;
    }
};

void title(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *text)
{
    if (Toplevel *toplevel = static_cast<Listing *>(data)->find(handle))
        toplevel->title = QString::fromUtf8(text);
}
void appId(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *id)
{
    if (Toplevel *toplevel = static_cast<Listing *>(data)->find(handle))
        toplevel->appId = QString::fromUtf8(id);
}
// The empty handlers fill the listener's places, since libwayland aborts on an event whose handler
// is null. This one serves both entering and leaving an output.
void output(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void state(void *, zwlr_foreign_toplevel_handle_v1 *, wl_array *) {}
void done(void *, zwlr_foreign_toplevel_handle_v1 *) {}
void closed(void *, zwlr_foreign_toplevel_handle_v1 *) {}
void parent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

const zwlr_foreign_toplevel_handle_v1_listener handleListener = {&title, &appId, &output, &output, &state,
                                                                  &done,   &closed, &parent};

void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
{
    // The handle's events get the whole Listing as data, not the new record: records move when the
    // list grows, while the Listing stays where it is.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, data);
    static_cast<Listing *>(data)->toplevels.append(Toplevel{handle, {}, {}});
}
void finished(void *data, zwlr_foreign_toplevel_manager_v1 *) { static_cast<Listing *>(data)->finished = true; }

const zwlr_foreign_toplevel_manager_v1_listener managerListener = {&toplevel, &finished};

} // namespace

bool WlrToplevelActivation::activate(QWindow *window)
{
    WaylandClient *client = WaylandClient::instance();
    // The seat is needed because the activate request names the one that gets the focus.
    if (!window || !client || !client->offers(zwlr_foreign_toplevel_manager_v1_interface.name) || !client->seat())
        return false;
    // What Qt sent about the window so far (its title) goes out before the
    // listing is asked for, so the compositor lists it as it is now.
    client->flush();
    wl_display *display = client->display();
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(client->bind(&zwlr_foreign_toplevel_manager_v1_interface, 3, queue));
    if (!manager) {
        wl_event_queue_destroy(queue);
        return false;
    }
    Listing listing;
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &managerListener, &listing);
    // The listener is in place before this round trip, which brings the toplevels along with their
    // titles and app ids.
    wl_display_roundtrip_queue(display, queue);

    // The app id is compared without the suffix: "viewer.desktop" becomes "viewer", the suffix
    // being 8 characters long.
    QString wanted = QGuiApplication::desktopFileName();
    if (wanted.endsWith(QLatin1String(".desktop")))
        wanted.chop(8);
    const Toplevel *match = nullptr;
    int matches = 0;
    // The count rises only when both app id and title fit. Two windows with the same title give 2,
    // and then neither is activated, as there is no telling which was meant.
    for (const Toplevel &toplevel : std::as_const(listing.toplevels))
        if (toplevel.appId == wanted && toplevel.title == window->title() && ++matches == 1)
            match = &toplevel;
    if (matches == 1)
        zwlr_foreign_toplevel_handle_v1_activate(match->handle, client->seat());

    // No more toplevels come once the compositor says it has finished (at once, on wlroots).
    zwlr_foreign_toplevel_manager_v1_stop(manager);
    // Waits for "finished" so that toplevels announced in the meantime are in the list and get
    // destroyed below. Ends after three round trips or on a connection error.
    for (int round = 0; round < 3 && !listing.finished && wl_display_roundtrip_queue(display, queue) >= 0; ++round) {
    }
    for (const Toplevel &toplevel : std::as_const(listing.toplevels))
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    wl_event_queue_destroy(queue);
    client->flush();
    // True says that the request was made, not that the compositor granted it.
    return matches == 1;
}
