#include "platform/linux/wayland/WlrDisplayModes.h"

#include "platform/DisplaySystem.h"
#include "platform/DesktopSettingsPanels.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <QScreen>

#include <wayland-client.h>

#include "wlr-output-management-unstable-v1-client.h"

#include <cmath>

struct WlrDisplayModes::Mode
{
    zwlr_output_mode_v1 *object = nullptr;
    quint32 id = 0;
    int width = 0, height = 0; // pixels
    int refreshMilliHz = 0;
    Head *head = nullptr;
};

struct WlrDisplayModes::Head
{
    zwlr_output_head_v1 *object = nullptr;
    WlrDisplayModes *owner = nullptr;
    QString name;
    bool enabled = false;
    Mode *current = nullptr;
    double scale = 1.0;
    int transform = 0;
    std::vector<std::unique_ptr<Mode>> modes;

    ~Head()
    {
        for (auto &m : modes)
            if (m->object)
                zwlr_output_mode_v1_destroy(m->object);
        if (object)
            zwlr_output_head_v1_destroy(object);
    }
};

namespace {

using Mode = WlrDisplayModes::Mode;
using Head = WlrDisplayModes::Head;

DisplayMode describeMode(const Head &head, const Mode &mode)
{
    DisplayMode d;
    d.id = mode.id;
    d.pixelWidth = mode.width;
    d.pixelHeight = mode.height;
    // A quarter turn swaps the sides the desktop sees.
    const bool turned = head.transform % 2 == 1;
    const double s = head.scale > 0 ? head.scale : 1.0;
    d.width = int(std::lround((turned ? mode.height : mode.width) / s));
    d.height = int(std::lround((turned ? mode.width : mode.height) / s));
    d.refreshRate = mode.refreshMilliHz > 0 ? mode.refreshMilliHz / 1000.0 : 0;
    return d;
}

// A record whose owner is gone (null data) still follows the compositor
// until it says the object is finished: the ids the compositor hands out
// are checked against the ones this connection still holds, and one
// dropped or held too long ends the whole connection.
const zwlr_output_mode_v1_listener modeListener = {
    [](void *data, zwlr_output_mode_v1 *, int32_t width, int32_t height) {
        if (auto *m = static_cast<Mode *>(data)) {
            m->width = width;
            m->height = height;
        }
    },
    [](void *data, zwlr_output_mode_v1 *, int32_t refresh) {
        if (auto *m = static_cast<Mode *>(data))
            m->refreshMilliHz = refresh;
    },
    [](void *, zwlr_output_mode_v1 *) {},
    [](void *data, zwlr_output_mode_v1 *object) {
        auto *m = static_cast<Mode *>(data);
        if (!m) {
            zwlr_output_mode_v1_destroy(object);
            return;
        }
        Head *h = m->head;
        if (h->current == m)
            h->current = nullptr;
        zwlr_output_mode_v1_destroy(m->object);
        m->object = nullptr;
        std::erase_if(h->modes, [m](const std::unique_ptr<Mode> &p) { return p.get() == m; });
    },
};

void headFinished(void *data, zwlr_output_head_v1 *);

Head *headOf(void *data) { return static_cast<Head *>(data); }

const zwlr_output_head_v1_listener headListener = {
    [](void *data, zwlr_output_head_v1 *, const char *name) {
        if (Head *h = headOf(data))
            h->name = QString::fromUtf8(name);
    },
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, int32_t, int32_t) {},
    [](void *data, zwlr_output_head_v1 *, zwlr_output_mode_v1 *object) {
        Head *h = headOf(data);
        if (!h) {
            zwlr_output_mode_v1_add_listener(object, &modeListener, nullptr);
            return;
        }
        auto mode = std::make_unique<Mode>();
        mode->object = object;
        mode->head = h;
        mode->id = h->owner->nextModeId();
        h->owner->follow(reinterpret_cast<wl_proxy *>(object));
        zwlr_output_mode_v1_add_listener(object, &modeListener, mode.get());
        h->modes.push_back(std::move(mode));
    },
    [](void *data, zwlr_output_head_v1 *, int32_t enabled) {
        if (Head *h = headOf(data))
            h->enabled = enabled != 0;
    },
    [](void *data, zwlr_output_head_v1 *, zwlr_output_mode_v1 *object) {
        if (Head *h = headOf(data))
            h->current = object ? static_cast<Mode *>(zwlr_output_mode_v1_get_user_data(object)) : nullptr;
    },
    [](void *, zwlr_output_head_v1 *, int32_t, int32_t) {},
    [](void *data, zwlr_output_head_v1 *, int32_t transform) {
        if (Head *h = headOf(data))
            h->transform = transform;
    },
    [](void *data, zwlr_output_head_v1 *, wl_fixed_t scale) {
        if (Head *h = headOf(data))
            h->scale = wl_fixed_to_double(scale);
    },
    headFinished,
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, const char *) {},
};

} // namespace

quint32 WlrDisplayModes::nextModeId()
{
    return m_nextModeId++;
}

void WlrDisplayModes::removeHead(Head *head)
{
    std::erase_if(m_heads, [head](const std::unique_ptr<Head> &p) { return p.get() == head; });
}

namespace {

void headFinished(void *data, zwlr_output_head_v1 *object)
{
    if (Head *h = headOf(data))
        h->owner->removeHead(h);
    else
        zwlr_output_head_v1_destroy(object);
}


void managerHead(void *data, zwlr_output_manager_v1 *, zwlr_output_head_v1 *object)
{
    auto *self = static_cast<WlrDisplayModes *>(data);
    if (!self) {
        zwlr_output_head_v1_add_listener(object, &headListener, nullptr);
        return;
    }
    self->addHead(object);
}

void managerFinished(void *data, zwlr_output_manager_v1 *object)
{
    if (auto *self = static_cast<WlrDisplayModes *>(data))
        self->managerFinished();
    else
        zwlr_output_manager_v1_destroy(object);
}

const zwlr_output_manager_v1_listener managerListener = {managerHead, [](void *, zwlr_output_manager_v1 *, uint32_t) {},
                                                         managerFinished};

} // namespace

WlrDisplayModes::WlrDisplayModes()
{
    if (!isOffered())
        return;
    WaylandClient *client = WaylandClient::instance();
    // The present heads come through a queue of our own, so that the first
    // answer is there at once; later changes go through Qt's dispatch as
    // they arrive. Left waiting, the objects of an output that went away
    // keep ids the compositor gives again to the next one.
    wl_display *display = client->display();
    wl_event_queue *queue = wl_display_create_queue(display);
    m_manager = static_cast<zwlr_output_manager_v1 *>(client->bind(&zwlr_output_manager_v1_interface, 2, queue));
    if (!m_manager) {
        wl_event_queue_destroy(queue);
        return;
    }
    m_firstListing = queue;
    zwlr_output_manager_v1_add_listener(m_manager, &managerListener, this);
    wl_display_roundtrip_queue(display, queue);
    // Moved first, so that what arrives from now on lands in Qt's queue;
    // what already waits in ours is handled here, in order.
    m_firstListing = nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_manager), nullptr);
    for (const auto &h : m_heads) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(h->object), nullptr);
        for (const auto &m : h->modes)
            wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m->object), nullptr);
    }
    wl_display_dispatch_queue_pending(display, queue);
    wl_event_queue_destroy(queue);
}

WlrDisplayModes::~WlrDisplayModes()
{
    // The compositor goes on describing the heads it announced until each
    // is finished: their objects stay, ownerless, until then.
    for (const auto &h : m_heads) {
        for (const auto &m : h->modes) {
            zwlr_output_mode_v1_set_user_data(m->object, nullptr);
            m->object = nullptr;
        }
        h->modes.clear();
        zwlr_output_head_v1_set_user_data(h->object, nullptr);
        h->object = nullptr;
    }
    m_heads.clear();
    if (!m_manager)
        return;
    zwlr_output_manager_v1_set_user_data(m_manager, nullptr);
    zwlr_output_manager_v1_stop(m_manager);
    WaylandClient::instance()->flush();
}

void WlrDisplayModes::follow(wl_proxy *object)
{
    wl_proxy_set_queue(object, m_firstListing);
}

void WlrDisplayModes::addHead(zwlr_output_head_v1 *object)
{
    auto head = std::make_unique<Head>();
    head->object = object;
    head->owner = this;
    follow(reinterpret_cast<wl_proxy *>(object));
    zwlr_output_head_v1_add_listener(object, &headListener, head.get());
    m_heads.push_back(std::move(head));
}

void WlrDisplayModes::managerFinished()
{
    zwlr_output_manager_v1_destroy(m_manager);
    m_manager = nullptr;
}

bool WlrDisplayModes::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_output_manager_v1_interface.name);
}

const WlrDisplayModes::Head *WlrDisplayModes::head(const DisplayInfo &display)
{
    // Changes reach the heads as Qt dispatches the compositor's messages.
    for (const auto &h : m_heads)
        if (h->name == display.screenName || (!display.connector.isEmpty() && h->name == display.connector))
            return h.get();
    return nullptr;
}

std::optional<DisplayMode> WlrDisplayModes::currentMode(const DisplayInfo &display)
{
    const Head *h = head(display);
    if (!h)
        return std::nullopt;
    if (h->enabled && h->current && h->current->width > 0)
        return describeMode(*h, *h->current);
    return customMode(*h);
}

std::optional<QList<DisplayMode>> WlrDisplayModes::modes(const DisplayInfo &display)
{
    const Head *h = head(display);
    if (!h)
        return std::nullopt;
    QList<DisplayMode> list;
    for (const auto &m : h->modes)
        if (m->width > 0 && m->height > 0)
            list.append(describeMode(*h, *m));
    // An output without a list (virtual, nested) offers the one size it shows.
    if (list.isEmpty())
        if (const auto custom = customMode(*h))
            list.append(*custom);
    return list;
}

std::optional<DisplayMode> WlrDisplayModes::customMode(const Head &head) const
{
    // The compositor names no size for a mode of its own making (sway even
    // calls such an output disabled): the screen the output carries has it,
    // and a disabled output carries none.
    const QScreen *screen = WaylandClient::screenNamed(head.name);
    if (!screen)
        return std::nullopt;
    Mode mode;
    mode.id = 0;
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    const bool turned = head.transform % 2 == 1;
    mode.width = turned ? pixels.height() : pixels.width();
    mode.height = turned ? pixels.width() : pixels.height();
    mode.refreshMilliHz = int(std::lround(screen->refreshRate() * 1000.0));
    return describeMode(head, mode);
}

bool WlrDisplayModes::openDisplaySettings()
{
    return DesktopSettingsPanels::open(DesktopSettingsPanels::Panel::display);
}

bool WlrDisplayModes::offersDisplaySettings() const
{
    return DesktopSettingsPanels::command(DesktopSettingsPanels::Panel::display).has_value();
}
