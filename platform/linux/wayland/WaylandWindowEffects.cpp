/*
 * Has KWin blur what lies behind a window, keeping one blur object for each window blurred on its
 * own Qt surface. setBlurBehind() hands the request to the layer surface when one shows the
 * window. Both paths need the blur manager, which globalsChanged() binds or drops as the
 * compositor offers or withdraws it. The blur objects go at each such change, so callers have to
 * set their blurs again after onBlurAvailabilityChanged.
 */
#include "platform/linux/wayland/WaylandWindowEffects.h"

#include "platform/linux/wayland/LayerShellMirror.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <QWindow>

#include <atomic>

#include <wayland-client.h>

#include "blur-client.h"

namespace {
QtMessageHandler previousOpacityHandler = nullptr;
// Atomic because Qt calls a message handler on whichever thread logs.
std::atomic_bool opacityWarned = false;

// Qt's Wayland plugin has no window opacity and says so at every fade step
// of every notice: once is enough.
void sayOpacityUnsupportedOnce(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // exchange() returns the old value: the first such warning gets false and is passed on, later
    // ones get true and stop here.
    if (type == QtWarningMsg && message.contains(QLatin1String("does not support setting window opacity"))
        && opacityWarned.exchange(true))
        return;
    if (previousOpacityHandler)
        previousOpacityHandler(type, context, message);
}
} // namespace

WaylandWindowEffects::WaylandWindowEffects()
{
    // Installed once per process: a second time would store our own handler as the previous one,
    // and it would call itself without end.
    static const bool installed = [] {
        previousOpacityHandler = qInstallMessageHandler(sayOpacityUnsupportedOnce);
        return true;
    }();
    Q_UNUSED(installed);
    if (WaylandClient *client = WaylandClient::instance()) {
        m_manager = static_cast<org_kde_kwin_blur_manager *>(client->bind(&org_kde_kwin_blur_manager_interface, 1));
        m_listener = client->addGlobalsListener(
            [this](const QString &interface, bool offered) { globalsChanged(interface, offered); });
    }
}

WaylandWindowEffects::~WaylandWindowEffects()
{
    // The listener captured this object, so it goes first.
    if (WaylandClient *client = WaylandClient::instance())
        client->removeGlobalsListener(m_listener);
    for (org_kde_kwin_blur *blur : std::as_const(m_blurs))
        org_kde_kwin_blur_release(blur);
    if (m_manager)
        org_kde_kwin_blur_manager_destroy(m_manager);
}

void WaylandWindowEffects::globalsChanged(const QString &interface, bool offered)
{
    // Skips other interfaces and news that changes nothing, such as an offer while a manager is
    // already bound.
    if (interface != QLatin1String(org_kde_kwin_blur_manager_interface.name) || offered == (m_manager != nullptr))
        return;
    WaylandClient *client = WaylandClient::instance();
    // The blurs of a manager taken away blur nothing any more.
    for (org_kde_kwin_blur *blur : std::as_const(m_blurs))
        org_kde_kwin_blur_release(blur);
    m_blurs.clear();
    if (m_manager)
        org_kde_kwin_blur_manager_destroy(m_manager);
    m_manager = offered && client
        ? static_cast<org_kde_kwin_blur_manager *>(client->bind(&org_kde_kwin_blur_manager_interface, 1))
        : nullptr;
    if (client)
        client->flush();
    // Called last, so that isBlurBehindAvailable() already gives the new answer inside the
    // callback.
    if (onBlurAvailabilityChanged)
        onBlurAvailabilityChanged();
}

void WaylandWindowEffects::release(QWindow *window)
{
    const auto it = m_blurs.find(window);
    if (it == m_blurs.end())
        return;
    org_kde_kwin_blur_release(*it);
    m_blurs.erase(it);
}

void WaylandWindowEffects::setBlurBehind(QWindow *window, bool enabled, const QRegion &region)
{
    // A window shown through a layer surface is never mapped itself.
    if (LayerShellMirror *mirror = LayerShellMirror::of(window)) {
        // Drops a blur left from when the window was shown on its own surface.
        release(window);
        if (m_manager)
            mirror->setBlurBehind(enabled, region);
        return;
    }
    WaylandClient *client = WaylandClient::instance();
    wl_surface *surface = WaylandClient::surface(window);
    if (!m_manager || !client || !surface)
        return;
    release(window);
    if (!enabled) {
        org_kde_kwin_blur_manager_unset(m_manager, surface);
        client->flush();
        return;
    }
    // Surface coordinates are logical, as the region is; null is the whole surface.
    wl_region *area = region.isEmpty() ? nullptr : client->createRegion(region);
    org_kde_kwin_blur *blur = org_kde_kwin_blur_manager_create(m_manager, surface);
    org_kde_kwin_blur_set_region(blur, area);
    org_kde_kwin_blur_commit(blur);
    if (area)
        wl_region_destroy(area);
    // release() above has removed any earlier entry; insert() would otherwise overwrite its handle
    // and leave that object unreleased.
    m_blurs.insert(window, blur);
    // The blur state is double-buffered with the surface's own.
    window->requestUpdate();
    client->flush();
}
