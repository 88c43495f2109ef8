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
            zwlr_output_mode_v1_destroy(m->object);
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

const zwlr_output_mode_v1_listener modeListener = {
    [](void *data, zwlr_output_mode_v1 *, int32_t width, int32_t height) {
        auto *m = static_cast<Mode *>(data);
        m->width = width;
        m->height = height;
    },
    [](void *data, zwlr_output_mode_v1 *, int32_t refresh) { static_cast<Mode *>(data)->refreshMilliHz = refresh; },
    [](void *, zwlr_output_mode_v1 *) {},
    [](void *data, zwlr_output_mode_v1 *) {
        auto *m = static_cast<Mode *>(data);
        Head *h = m->head;
        if (h->current == m)
            h->current = nullptr;
        zwlr_output_mode_v1_destroy(m->object);
        m->object = nullptr;
        std::erase_if(h->modes, [m](const std::unique_ptr<Mode> &p) { return p.get() == m; });
    },
};

void headFinished(void *data, zwlr_output_head_v1 *);

const zwlr_output_head_v1_listener headListener = {
    [](void *data, zwlr_output_head_v1 *, const char *name) { static_cast<Head *>(data)->name = QString::fromUtf8(name); },
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, int32_t, int32_t) {},
    [](void *data, zwlr_output_head_v1 *, zwlr_output_mode_v1 *object) {
        auto *h = static_cast<Head *>(data);
        auto mode = std::make_unique<Mode>();
        mode->object = object;
        mode->head = h;
        mode->id = h->owner ? h->owner->nextModeId() : 0;
        zwlr_output_mode_v1_add_listener(object, &modeListener, mode.get());
        h->modes.push_back(std::move(mode));
    },
    [](void *data, zwlr_output_head_v1 *, int32_t enabled) { static_cast<Head *>(data)->enabled = enabled != 0; },
    [](void *data, zwlr_output_head_v1 *, zwlr_output_mode_v1 *object) {
        auto *h = static_cast<Head *>(data);
        h->current = object ? static_cast<Mode *>(zwlr_output_mode_v1_get_user_data(object)) : nullptr;
    },
    [](void *, zwlr_output_head_v1 *, int32_t, int32_t) {},
    [](void *data, zwlr_output_head_v1 *, int32_t transform) { static_cast<Head *>(data)->transform = transform; },
    [](void *data, zwlr_output_head_v1 *, wl_fixed_t scale) { static_cast<Head *>(data)->scale = wl_fixed_to_double(scale); },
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

void headFinished(void *data, zwlr_output_head_v1 *)
{
    auto *h = static_cast<Head *>(data);
    h->owner->removeHead(h);
}

} // namespace

WlrDisplayModes::WlrDisplayModes()
{
    if (!isOffered())
        return;
    WaylandClient *client = WaylandClient::instance();
    m_queue = wl_display_create_queue(client->display());
    m_manager = static_cast<zwlr_output_manager_v1 *>(client->bind(&zwlr_output_manager_v1_interface, 2, m_queue));
    if (!m_manager)
        return;
    static const zwlr_output_manager_v1_listener listener = {
        [](void *data, zwlr_output_manager_v1 *, zwlr_output_head_v1 *object) {
            auto *self = static_cast<WlrDisplayModes *>(data);
            auto head = std::make_unique<Head>();
            head->object = object;
            head->owner = self;
            zwlr_output_head_v1_add_listener(object, &headListener, head.get());
            self->m_heads.push_back(std::move(head));
        },
        [](void *, zwlr_output_manager_v1 *, uint32_t) {},
        [](void *data, zwlr_output_manager_v1 *) { static_cast<WlrDisplayModes *>(data)->m_finished = true; },
    };
    zwlr_output_manager_v1_add_listener(m_manager, &listener, this);
}

WlrDisplayModes::~WlrDisplayModes()
{
    m_heads.clear();
    if (m_manager)
        zwlr_output_manager_v1_destroy(m_manager);
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
    if (m_queue)
        wl_event_queue_destroy(m_queue);
}

bool WlrDisplayModes::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_output_manager_v1_interface.name);
}

const WlrDisplayModes::Head *WlrDisplayModes::head(const DisplayInfo &display)
{
    if (!m_manager || m_finished)
        return nullptr;
    // Changes since the last call arrive in this round trip; a new manager
    // sends its whole description in the first.
    if (wl_display_roundtrip_queue(WaylandClient::instance()->display(), m_queue) < 0)
        return nullptr;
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
