/*
 * Answers which modes an output has, and which one it shows, by reading the compositor's whole
 * output listing afresh for each question. readHeads binds the output manager on its own
 * connection, lets the listeners fill an OutputListing during a few round trips, copies what they
 * gathered into plain Head values and tears the connection down. currentMode and modes pick their
 * Head by name through head, and describeMode turns its modes into DisplayMode. Mode ids are the
 * place in the head's list plus one; 0 is kept for a size taken from the screen instead.
 */
#include "platform/linux/wayland/WlrDisplayModes.h"

#include "platform/DisplaySystem.h"
#include "platform/DesktopSettingsPanels.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <QScreen>

#include <wayland-client.h>

#include "wlr-output-management-unstable-v1-client.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Mode = WlrDisplayModes::Mode;
using Head = WlrDisplayModes::Head;

// Pixel sizes stay as the output has them; width and height are what the desktop lays out. A
// 3840x2160 mode at scale 1.5 with transform 1 gives pixels 3840x2160, but a width of 2160 / 1.5 =
// 1440 and a height of 3840 / 1.5 = 2560.
DisplayMode describeMode(const Head &head, const Mode &mode, quint32 id)
{
    DisplayMode d;
    d.id = id;
    d.pixelWidth = mode.width;
    d.pixelHeight = mode.height;
    // A quarter turn swaps the sides the desktop sees.
    const bool turned = head.transform % 2 == 1;
    // A scale that is not positive counts as 1, so the divisions below stay defined.
    const double s = head.scale > 0 ? head.scale : 1.0;
    d.width = int(std::lround((turned ? mode.height : mode.width) / s));
    d.height = int(std::lround((turned ? mode.width : mode.height) / s));
    // From thousandths of a hertz to hertz: 59951 becomes 59.951. A rate that was not told stays
    // 0.
    d.refreshRate = mode.refreshMilliHz > 0 ? mode.refreshMilliHz / 1000.0 : 0;
    return d;
}

// The objects of one reading, with what they said. A mode's index in its
// head's list is its place in `modes`.
struct OutputModeObject
{
    zwlr_output_mode_v1 *object = nullptr;
    struct OutputHeadObject *head = nullptr;
    Mode mode;
};

struct OutputHeadObject
{
    zwlr_output_head_v1 *object = nullptr;
    Head head;
    // Held by pointer because each record's address is its listener's data: the vector may move
    // its elements as it grows, the records themselves must stay put.
    std::vector<std::unique_ptr<OutputModeObject>> modes;
    // The compositor names the current mode by its object, so only the pointer is kept here;
    // readHeads turns it into an index by comparison.
    zwlr_output_mode_v1 *current = nullptr;
    // A finished head is left out of the result, but its objects are still destroyed with the
    // others.
    bool finished = false;
};

struct OutputListing
{
    std::vector<std::unique_ptr<OutputHeadObject>> heads;
    bool done = false;
    bool finished = false;
};

const zwlr_output_mode_v1_listener outputModeListener = {
    [](void *data, zwlr_output_mode_v1 *, int32_t width, int32_t height) {
        // A mode that is not given a size keeps 0 by 0, which modes() skips and currentMode() does
        // not take as a size.
        auto *m = static_cast<OutputModeObject *>(data);
        m->mode.width = width;
        m->mode.height = height;
    },
    [](void *data, zwlr_output_mode_v1 *, int32_t refresh) { static_cast<OutputModeObject *>(data)->mode.refreshMilliHz = refresh; },
    [](void *, zwlr_output_mode_v1 *) {},
    // Gone: no longer offered (its object goes with the connection).
    [](void *data, zwlr_output_mode_v1 *) { static_cast<OutputModeObject *>(data)->mode = {}; },
};

OutputHeadObject *outputHeadOf(void *data) { return static_cast<OutputHeadObject *>(data); }

const zwlr_output_head_v1_listener outputHeadListener = {
    [](void *data, zwlr_output_head_v1 *, const char *name) { outputHeadOf(data)->head.name = QString::fromUtf8(name); },
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, int32_t, int32_t) {},
    [](void *data, zwlr_output_head_v1 *, zwlr_output_mode_v1 *object) {
        // The listener is added within this handler because the mode's own events may be next in
        // the queue, and libwayland drops events for an object that has no listener yet.
        OutputHeadObject *h = outputHeadOf(data);
        auto mode = std::make_unique<OutputModeObject>();
        mode->object = object;
        mode->head = h;
        zwlr_output_mode_v1_add_listener(object, &outputModeListener, mode.get());
        h->modes.push_back(std::move(mode));
    },
    [](void *data, zwlr_output_head_v1 *, int32_t enabled) { outputHeadOf(data)->head.enabled = enabled != 0; },
    [](void *data, zwlr_output_head_v1 *, zwlr_output_mode_v1 *object) { outputHeadOf(data)->current = object; },
    [](void *, zwlr_output_head_v1 *, int32_t, int32_t) {},
    [](void *data, zwlr_output_head_v1 *, int32_t transform) { outputHeadOf(data)->head.transform = transform; },
    [](void *data, zwlr_output_head_v1 *, wl_fixed_t scale) { outputHeadOf(data)->head.scale = wl_fixed_to_double(scale); },
    [](void *data, zwlr_output_head_v1 *) { outputHeadOf(data)->finished = true; },
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, const char *) {},
    [](void *, zwlr_output_head_v1 *, const char *) {},
};

const zwlr_output_manager_v1_listener outputManagerListener = {
    [](void *data, zwlr_output_manager_v1 *, zwlr_output_head_v1 *object) {
        auto head = std::make_unique<OutputHeadObject>();
        head->object = object;
        zwlr_output_head_v1_add_listener(object, &outputHeadListener, head.get());
        static_cast<OutputListing *>(data)->heads.push_back(std::move(head));
    },
    [](void *data, zwlr_output_manager_v1 *, uint32_t) { static_cast<OutputListing *>(data)->done = true; },
    [](void *data, zwlr_output_manager_v1 *) { static_cast<OutputListing *>(data)->finished = true; },
};

// What the registry told about the output manager. A manager of 0 means it was not announced, and
// readHeads then binds nothing.
struct OutputRegistry
{
    quint32 manager = 0;
    quint32 version = 0;
};

const wl_registry_listener outputRegistryListener = {
    [](void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version) {
        if (qstrcmp(interface, zwlr_output_manager_v1_interface.name) == 0) {
            auto *r = static_cast<OutputRegistry *>(data);
            r->manager = name;
            r->version = version;
        }
    },
    [](void *, wl_registry *, uint32_t) {},
};

} // namespace

std::optional<QList<Head>> WlrDisplayModes::readHeads()
{
    // The compositor the program shows on; a connection handed over as a
    // file descriptor cannot be opened twice.
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    // An unset or empty variable passes null, which leaves the choice of socket to libwayland's
    // defaults.
    wl_display *display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return std::nullopt;
    OutputRegistry found;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &outputRegistryListener, &found);
    std::optional<QList<Head>> heads;
    OutputListing reading;
    zwlr_output_manager_v1 *manager = nullptr;
    // The first round trip brings the registry's globals; before it ends, `found` cannot be relied
    // on.
    if (wl_display_roundtrip(display) >= 0 && found.manager != 0) {
        // Binding a higher version than announced is a protocol error, hence the minimum: an offer
        // of 4 binds 2, an offer of 1 binds 1.
        manager = static_cast<zwlr_output_manager_v1 *>(
            wl_registry_bind(registry, found.manager, &zwlr_output_manager_v1_interface, std::min(found.version, 2u)));
        zwlr_output_manager_v1_add_listener(manager, &outputManagerListener, &reading);
        // The heads, their modes and then "done" come in answer to the bind.
        for (int round = 0; round < 3 && !reading.done && !reading.finished; ++round)
            if (wl_display_roundtrip(display) < 0)
                break;
        // Only a completed listing counts. An empty list then means there are no outputs, while no
        // value means the listing could not be read.
        if (reading.done) {
            heads.emplace();
            for (const auto &h : reading.heads) {
                if (h->finished)
                    continue;
                Head head = h->head;
                for (const auto &m : h->modes) {
                    // Must come before the append: the list's size is the index this mode is about
                    // to get. With two modes already copied, the third gets current = 2. With no
                    // match, current stays -1.
                    if (m->object == h->current)
                        head.current = int(head.modes.size());
                    // Modes that are gone are copied too, as 0 by 0, so that the indices of those
                    // after them do not shift.
                    head.modes.append(m->mode);
                }
                heads->append(head);
            }
        }
    }
    // Reached after a failed round trip as well as after a good reading. The proxies go before the
    // disconnect, since they belong to the connection; `heads` holds copies and does not depend on
    // them.
    for (const auto &h : reading.heads) {
        for (const auto &m : h->modes)
            zwlr_output_mode_v1_destroy(m->object);
        zwlr_output_head_v1_destroy(h->object);
    }
    if (manager)
        zwlr_output_manager_v1_destroy(manager);
    wl_registry_destroy(registry);
    // The compositor lets go of every object of the connection with it.
    wl_display_disconnect(display);
    return heads;
}

// Asks the program's own connection, so no listing is read for it.
bool WlrDisplayModes::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_output_manager_v1_interface.name);
}

std::optional<Head> WlrDisplayModes::head(const DisplayInfo &display)
{
    if (!isOffered())
        return std::nullopt;
    const std::optional<QList<Head>> heads = readHeads();
    if (!heads)
        return std::nullopt;
    // The first head whose name fits either of the display's names wins. An empty connector is not
    // compared, or it would match a head that gave no name.
    for (const Head &h : *heads)
        if (h.name == display.screenName || (!display.connector.isEmpty() && h.name == display.connector))
            return h;
    return std::nullopt;
}

std::optional<DisplayMode> WlrDisplayModes::currentMode(const DisplayInfo &display)
{
    const std::optional<Head> h = head(display);
    if (!h)
        return std::nullopt;
    // The index is checked before it is used, as at() needs a valid one. A disabled head, one
    // without a current mode, or one whose current mode is gone falls through to the screen's
    // size.
    if (h->enabled && h->current >= 0 && h->modes.at(h->current).width > 0)
        return describeMode(*h, h->modes.at(h->current), quint32(h->current + 1));
    return customMode(*h);
}

// No value means the output could not be looked up; an empty list means it was found but has no
// size to offer.
std::optional<QList<DisplayMode>> WlrDisplayModes::modes(const DisplayInfo &display)
{
    const std::optional<Head> h = head(display);
    if (!h)
        return std::nullopt;
    QList<DisplayMode> list;
    // Ids come from the place in the full list, not in the filtered one: if the second of three
    // modes is skipped, the others keep ids 1 and 3, the same ids currentMode gives them.
    for (qsizetype i = 0; i < h->modes.size(); ++i)
        if (const Mode &m = h->modes.at(i); m.width > 0 && m.height > 0)
            list.append(describeMode(*h, m, quint32(i + 1)));
    // An output without a list (virtual, nested) offers the one size it shows.
    if (list.isEmpty())
        if (const auto custom = customMode(*h))
            list.append(*custom);
    return list;
}

std::optional<DisplayMode> WlrDisplayModes::customMode(const Head &head)
{
    // The compositor names no size for a mode of its own making (sway even
    // calls such an output disabled): the screen the output carries has it,
    // and a disabled output carries none.
    const QScreen *screen = WaylandClient::screenNamed(head.name);
    if (!screen)
        return std::nullopt;
    Mode mode;
    // The screen's geometry is in scaled units and already turned. Multiplying gives pixels, and
    // the swap below undoes the turn because describeMode applies it again: 1080x1920 with
    // transform 1 is stored as 1920x1080 and described as 1080 wide.
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    const bool turned = head.transform % 2 == 1;
    mode.width = turned ? pixels.height() : pixels.width();
    mode.height = turned ? pixels.width() : pixels.height();
    mode.refreshMilliHz = int(std::lround(screen->refreshRate() * 1000.0));
    // Id 0 cannot clash with a listed mode, whose ids start at 1.
    return describeMode(head, mode, 0);
}

bool WlrDisplayModes::openDisplaySettings()
{
    return DesktopSettingsPanels::open(DesktopSettingsPanels::Panel::display);
}

bool WlrDisplayModes::offersDisplaySettings() const
{
    // Looks only for a command that would open the panel; nothing is started.
    return DesktopSettingsPanels::command(DesktopSettingsPanels::Panel::display).has_value();
}
