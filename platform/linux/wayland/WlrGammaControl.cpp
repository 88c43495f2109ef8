/*
 * Sets and reports gamma tables through one control object per output, on an event queue of its
 * own so that replies are handled inside the calls here. setRamp opens a control, sends the table
 * as an in-memory file and keeps the control in m_held; an identity table closes it instead.
 * capacity and ramp answer from the held control, or from one opened briefly to learn the size.
 * These three calls start with held, which drops a control the compositor has ended.
 */
#include "platform/linux/wayland/WlrGammaControl.h"

#include "platform/DisplaySystem.h"
#include "platform/linux/wayland/WaylandClient.h"

#include <wayland-client.h>

#include "wlr-gamma-control-unstable-v1-client.h"

#include <algorithm>
#include <cmath>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Values outside 0 to 1 are clamped before scaling, so the conversion cannot wrap: 1.5 gives
// 65535, and 0.5 gives 32767.5, rounded up to 32768.
quint16 gammaSample(float v)
{
    return quint16(std::lround(std::clamp(double(v), 0.0, 1.0) * 65535.0));
}

// What the output shows after a table is set: the samples as 16 bits carry them.
GammaRamp asSent(const GammaRamp &ramp)
{
    GammaRamp out;
    for (const QList<float> *channel : {&ramp.red, &ramp.green, &ramp.blue}) {
        // The channel's address tells which output list belongs to it. Values come back slightly
        // changed: 0.5 is sent as 32768 and returns as about 0.500008.
        QList<float> &to = channel == &ramp.red ? out.red : channel == &ramp.green ? out.green : out.blue;
        to.reserve(channel->size());
        for (float v : *channel)
            to.append(float(gammaSample(v)) / 65535.0f);
    }
    return out;
}

// Each control's events go to its record, which lives as long as the control.
void gammaSize(void *data, zwlr_gamma_control_v1 *, uint32_t size);
void gammaFailed(void *data, zwlr_gamma_control_v1 *);
const zwlr_gamma_control_v1_listener controlListener = {gammaSize, gammaFailed};

// Compares the 16-bit samples, not the floats, so a difference too small to be sent still counts
// as identity. The channels must be equally long, since the expected table is sized by
// ramp.size(); setRamp checks that first.
bool isIdentity(const GammaRamp &ramp)
{
    const GammaRamp identity = GammaRamp::identity(int(ramp.size()));
    for (const auto &[channel, expected] : {std::pair{&ramp.red, &identity.red}, {&ramp.green, &identity.green}, {&ramp.blue, &identity.blue}})
        for (qsizetype i = 0; i < channel->size(); ++i)
            if (gammaSample(channel->at(i)) != gammaSample(expected->at(i)))
                return false;
    return true;
}

} // namespace

namespace {

void gammaSize(void *data, zwlr_gamma_control_v1 *, uint32_t size)
{
    if (auto *control = static_cast<WlrGammaControl::Control *>(data)) {
        // The cap keeps the conversion to int positive: a reported 4294967295 becomes 1048576
        // rather than -1.
        control->size = int(std::min<uint32_t>(size, 1u << 20));
        control->answered = true;
    }
}

// Can come in answer to a new control, to a table, or later while the control is held. It sets
// `answered` too, so open can tell a refusal from silence.
void gammaFailed(void *data, zwlr_gamma_control_v1 *)
{
    if (auto *control = static_cast<WlrGammaControl::Control *>(data)) {
        control->failed = true;
        control->answered = true;
    }
}

} // namespace

// Without a Wayland client the connection stays empty. The constructor then makes no manager, and
// the calls decline: capacity gives 0, ramp gives none, setRamp gives false.
WlrGammaControl::Connection WlrGammaControl::qtConnection()
{
    Connection c;
    WaylandClient *client = WaylandClient::instance();
    if (!client)
        return c;
    c.display = client->display();
    c.bind = [client](const wl_interface *interface, quint32 version, wl_event_queue *queue) {
        return client->bind(interface, version, queue);
    };
    c.output = [](const DisplayInfo &display) { return WaylandClient::output(WaylandClient::screenNamed(display.screenName)); };
    return c;
}

WlrGammaControl::WlrGammaControl(Connection connection) : m_connection(std::move(connection))
{
    if (!m_connection.display || !m_connection.bind || !m_connection.output)
        return;
    // The queue comes before the bind because objects created from the manager inherit its queue,
    // which is how the controls' events end up here.
    m_queue = wl_display_create_queue(m_connection.display);
    m_manager = static_cast<zwlr_gamma_control_manager_v1 *>(
        m_connection.bind(&zwlr_gamma_control_manager_v1_interface, 1, m_queue));
}

WlrGammaControl::~WlrGammaControl()
{
    // Controls go first, then the manager, and the queue last, since a proxy must not outlive the
    // queue it is assigned to.
    for (const auto &control : std::as_const(m_held))
        close(*control);
    if (m_manager)
        zwlr_gamma_control_manager_v1_destroy(m_manager);
    flush();
    if (m_queue)
        wl_event_queue_destroy(m_queue);
}

// Requests wait in a buffer on the client side; without this, letting go of an output could be
// delayed until something else is sent.
void WlrGammaControl::flush()
{
    if (m_connection.display)
        wl_display_flush(m_connection.display);
}

bool WlrGammaControl::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_gamma_control_manager_v1_interface.name);
}

QByteArray WlrGammaControl::encode(const GammaRamp &ramp)
{
    QByteArray bytes;
    // Three channels of two bytes a sample: 256 entries make 1536 bytes.
    bytes.reserve(ramp.size() * 3 * qsizetype(sizeof(quint16)));
    for (const QList<float> *channel : {&ramp.red, &ramp.green, &ramp.blue})
        for (float v : *channel) {
            const quint16 sample = gammaSample(v);
            bytes.append(reinterpret_cast<const char *>(&sample), sizeof sample);
        }
    return bytes;
}

std::shared_ptr<WlrGammaControl::Control> WlrGammaControl::open(const DisplayInfo &display)
{
    wl_output *output = m_manager ? m_connection.output(display) : nullptr;
    if (!output)
        return nullptr;
    // The output proxy is Qt's, on its queue; the control made from our
    // manager comes to ours, and its events to this record for its life.
    auto control = std::make_shared<Control>();
    control->object = zwlr_gamma_control_manager_v1_get_gamma_control(m_manager, output);
    zwlr_gamma_control_v1_add_listener(control->object, &controlListener, control.get());
    const int sent = wl_display_roundtrip_queue(m_connection.display, m_queue);
    // A size alone is not enough: "failed" in the same round trip also turns the control down.
    if (sent < 0 || !control->answered || control->failed || control->size <= 0) {
        close(*control);
        return nullptr;
    }
    return control;
}

// Closing twice does nothing, as the object is null after the first time. The record's other
// fields stay readable, and capacity relies on that for the size.
void WlrGammaControl::close(Control &control)
{
    if (control.object) {
        zwlr_gamma_control_v1_destroy(control.object);
        control.object = nullptr;
        flush();
    }
}

std::shared_ptr<WlrGammaControl::Control> WlrGammaControl::held(const DisplayInfo &display)
{
    const auto it = m_held.find(display.screenName);
    if (it == m_held.end())
        return nullptr;
    // Handles events already read onto the queue, without waiting, so a "failed" among them is
    // seen before the control is used.
    wl_display_dispatch_queue_pending(m_connection.display, m_queue);
    if ((*it)->failed) {
        close(**it);
        m_held.erase(it);
        return nullptr;
    }
    return *it;
}

int WlrGammaControl::capacity(const DisplayInfo &display)
{
    if (const auto control = held(display))
        return control->size;
    // Asking takes control for a moment; letting go leaves the output as it was.
    const auto probe = open(display);
    if (!probe)
        return 0;
    close(*probe);
    return probe->size;
}

std::optional<GammaRamp> WlrGammaControl::ramp(const DisplayInfo &display)
{
    if (const auto control = held(display))
        return control->applied;
    const int size = capacity(display);
    if (size <= 0)
        return std::nullopt;
    return GammaRamp::identity(size);
}

bool WlrGammaControl::setRamp(const DisplayInfo &display, const GammaRamp &ramp)
{
    // Channels of unequal length are refused here, since isIdentity and the file layout both
    // assume equal ones.
    if (!m_manager || ramp.size() <= 0 || ramp.green.size() != ramp.size() || ramp.blue.size() != ramp.size())
        return false;
    std::shared_ptr<Control> control = held(display);
    if (control && control->size != ramp.size())
        return false;
    if (isIdentity(ramp)) {
        // The compositor's own table is the identity: letting go restores it.
        if (control) {
            close(*control);
            m_held.remove(display.screenName);
            return true;
        }
        // Nothing is held, so the output already shows its own table. Success still requires that
        // it can be controlled and that the size fits.
        return capacity(display) == ramp.size();
    }
    if (!control) {
        control = open(display);
        if (!control)
            return false;
        if (control->size != ramp.size()) {
            close(*control);
            return false;
        }
        m_held.insert(display.screenName, control);
    }
    const QByteArray bytes = encode(ramp);
    const int fd = memfd_create("nimbrella-gamma", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // The descriptor sent shares its file offset with this one, so without the rewind a reader
    // would start at the end. A short write counts as failure.
    if (write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return false;
    }
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed right
    // away.
    zwlr_gamma_control_v1_set_gamma(control->object, fd);
    ::close(fd);
    // A refused table is reported on the control before the round trip ends.
    const int sent = wl_display_roundtrip_queue(m_connection.display, m_queue);
    if (sent < 0 || control->failed) {
        close(*control);
        m_held.remove(display.screenName);
        return false;
    }
    // The rounded samples are kept, so ramp() reports what was really sent.
    control->applied = asSent(ramp);
    return true;
}
