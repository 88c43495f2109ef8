// Gamma tables on wlroots, against a compositor of the test's own: headless
// wlroots refuses gamma control, so what is sent is checked here, in
// a server on the other end of a socket pair that serves the protocol as
// wlroots does (one controlling client per output; letting go restores).
#include "platform/DisplaySystem.h"
#include "platform/linux/wayland/WlrGammaControl.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wayland-client.h>
#include <wayland-server.h>

#include "wlr-gamma-control-unstable-v1-server.h"

#include <gtest/gtest.h>

namespace {

class GammaCompositor
{
public:
    explicit GammaCompositor(int gammaSize) : m_gammaSize(gammaSize)
    {
        m_display = wl_display_create();
        wl_global_create(m_display, &wl_output_interface, 1, this, [](wl_client *client, void *, uint32_t version, uint32_t id) {
            wl_resource *output = wl_resource_create(client, &wl_output_interface, int(version), id);
            wl_resource_set_implementation(output, nullptr, nullptr, nullptr);
        });
        wl_global_create(m_display, &zwlr_gamma_control_manager_v1_interface, 1, this, &GammaCompositor::bindManager);
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        wl_client_create(m_display, fds[0]);
        m_clientFd = fds[1];
        m_thread = std::thread([this] {
            wl_event_loop *loop = wl_display_get_event_loop(m_display);
            pollfd events{wl_event_loop_get_fd(loop), POLLIN, 0};
            while (!m_stop) {
                // Waits unlocked, so the test can look or act meanwhile.
                poll(&events, 1, 10);
                std::lock_guard lock(m_mutex);
                wl_event_loop_dispatch(loop, 0);
                wl_display_flush_clients(m_display);
            }
        });
    }
    ~GammaCompositor()
    {
        m_stop = true;
        m_thread.join();
        std::lock_guard lock(m_mutex);
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
    }

    int clientFd() const { return m_clientFd; }

    struct Record
    {
        QList<QByteArray> tables; // each set_gamma's contents
        int controlsMade = 0;
        int restored = 0; // controls let go, the output's own table back
        bool held = false;
    };
    Record record()
    {
        std::lock_guard lock(m_mutex);
        return m_record;
    }
    // Another program takes the output's table.
    void holdForAnotherProgram(bool hold)
    {
        std::lock_guard lock(m_mutex);
        m_otherHolds = hold;
    }
    // What wlroots does to the controlling client when the output goes.
    void endHeldControl()
    {
        std::lock_guard lock(m_mutex);
        if (m_holder) {
            zwlr_gamma_control_v1_send_failed(m_holder);
            m_holder = nullptr;
            m_record.held = false;
        }
    }

private:
    static GammaCompositor *self(wl_resource *resource) { return static_cast<GammaCompositor *>(wl_resource_get_user_data(resource)); }

    static void bindManager(wl_client *client, void *data, uint32_t version, uint32_t id)
    {
        static const struct zwlr_gamma_control_manager_v1_interface manager = {
            &GammaCompositor::getControl,
            [](wl_client *, wl_resource *resource) { wl_resource_destroy(resource); },
        };
        wl_resource *resource = wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(resource, &manager, data, nullptr);
    }

    static void getControl(wl_client *client, wl_resource *manager, uint32_t id, wl_resource *)
    {
        static const struct zwlr_gamma_control_v1_interface control = {
            &GammaCompositor::setGamma,
            [](wl_client *, wl_resource *resource) { wl_resource_destroy(resource); },
        };
        GammaCompositor *s = self(manager);
        std::lock_guard lock(s->m_mutex);
        wl_resource *resource = wl_resource_create(client, &zwlr_gamma_control_v1_interface, wl_resource_get_version(manager), id);
        wl_resource_set_implementation(resource, &control, s, &GammaCompositor::controlGone);
        ++s->m_record.controlsMade;
        if (s->m_otherHolds || s->m_holder || s->m_gammaSize == 0) {
            zwlr_gamma_control_v1_send_failed(resource);
            return;
        }
        s->m_holder = resource;
        s->m_record.held = true;
        zwlr_gamma_control_v1_send_gamma_size(resource, uint32_t(s->m_gammaSize));
    }

    static void setGamma(wl_client *, wl_resource *resource, int32_t fd)
    {
        GammaCompositor *s = self(resource);
        std::lock_guard lock(s->m_mutex);
        QByteArray table(s->m_gammaSize * 3 * 2, Qt::Uninitialized);
        const bool whole = resource == s->m_holder && pread(fd, table.data(), size_t(table.size()), 0) == table.size();
        close(fd);
        if (!whole) {
            zwlr_gamma_control_v1_send_failed(resource);
            return;
        }
        s->m_record.tables.append(table);
    }

    static void controlGone(wl_resource *resource)
    {
        GammaCompositor *s = self(resource);
        std::lock_guard lock(s->m_mutex);
        if (s->m_holder == resource) {
            s->m_holder = nullptr;
            s->m_record.held = false;
            ++s->m_record.restored;
        }
    }

    wl_display *m_display = nullptr;
    int m_clientFd = -1;
    int m_gammaSize = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // libwayland-server is not thread-safe: the server's thread holds this
    // while it runs, the test while it looks or acts.
    std::recursive_mutex m_mutex;
    Record m_record;
    bool m_otherHolds = false;
    wl_resource *m_holder = nullptr;
};

// The test's own client connection to the compositor, with its one output.
class GammaClient
{
public:
    explicit GammaClient(int fd)
    {
        m_display = wl_display_connect_to_fd(fd);
        m_registry = wl_display_get_registry(m_display);
        static const wl_registry_listener listener = {
            [](void *data, wl_registry *, uint32_t name, const char *interface, uint32_t) {
                static_cast<GammaClient *>(data)->m_globals.append({QByteArray(interface), name});
            },
            [](void *, wl_registry *, uint32_t) {},
        };
        wl_registry_add_listener(m_registry, &listener, this);
        wl_display_roundtrip(m_display);
        m_output = static_cast<wl_output *>(bindGlobal(&wl_output_interface, 1, nullptr));
    }
    ~GammaClient()
    {
        wl_output_destroy(m_output);
        wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }

    WlrGammaControl::Connection connection()
    {
        WlrGammaControl::Connection c;
        c.display = m_display;
        c.bind = [this](const wl_interface *interface, quint32 version, wl_event_queue *queue) {
            return bindGlobal(interface, version, queue);
        };
        c.output = [this](const DisplayInfo &display) {
            return display.screenName == QLatin1String("FAKE-1") ? m_output : nullptr;
        };
        return c;
    }
    // Waits until the compositor has handled everything sent so far.
    void sync() { wl_display_roundtrip(m_display); }

private:
    void *bindGlobal(const wl_interface *interface, quint32 version, wl_event_queue *queue)
    {
        for (const auto &[name, id] : m_globals) {
            if (name != interface->name)
                continue;
            auto *registry = static_cast<wl_registry *>(wl_proxy_create_wrapper(m_registry));
            if (queue)
                wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(registry), queue);
            void *bound = wl_registry_bind(registry, id, interface, version);
            wl_proxy_wrapper_destroy(registry);
            return bound;
        }
        return nullptr;
    }

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_output *m_output = nullptr;
    QList<std::pair<QByteArray, uint32_t>> m_globals;
};

DisplayInfo fakeOutput()
{
    DisplayInfo d;
    d.screenName = QStringLiteral("FAKE-1");
    return d;
}

// A table with distinct channels, as a contrast curve on a tinted table makes.
GammaRamp tintedRamp(int size)
{
    GammaRamp r = GammaRamp::identity(size);
    for (int i = 0; i < size; ++i) {
        r.red[i] = r.red[i] * 0.9f;
        r.blue[i] = 0.1f + r.blue[i] * 0.8f;
    }
    return r;
}

} // namespace

TEST(WlrGammaControl, EncodesEachChannelInTurnAsSixteenBitSamples)
{
    GammaRamp r;
    r.red = {0.0f, 1.0f};
    r.green = {0.5f, 2.0f}; // out of range: clamped
    r.blue = {-1.0f, 0.25f};
    const QByteArray bytes = WlrGammaControl::encode(r);
    ASSERT_EQ(bytes.size(), 12);
    const auto *samples = reinterpret_cast<const quint16 *>(bytes.constData());
    EXPECT_EQ(QList<quint16>(samples, samples + 6), (QList<quint16>{0, 65535, 32768, 65535, 0, 16384}));
    EXPECT_EQ(GammaRamp::identity(3).red, (QList<float>{0.0f, 0.5f, 1.0f}));
}

// Reading asks for control only for a moment; a table is sent whole and kept
// with the control; the identity lets go, which gives the compositor's own
// table back.
TEST(WlrGammaControl, SendsTablesAndLetsGoForTheIdentity)
{
    GammaCompositor compositor(256);
    GammaClient client(compositor.clientFd());
    WlrGammaControl gamma(client.connection());
    const DisplayInfo out = fakeOutput();

    EXPECT_EQ(gamma.capacity(out), 256);
    EXPECT_EQ(gamma.ramp(out), GammaRamp::identity(256));
    client.sync();
    EXPECT_FALSE(compositor.record().held) << "a reading kept control of the output";
    EXPECT_TRUE(compositor.record().tables.isEmpty());

    const GammaRamp tinted = tintedRamp(256);
    ASSERT_TRUE(gamma.setRamp(out, tinted));
    auto record = compositor.record();
    ASSERT_EQ(record.tables.size(), 1);
    EXPECT_EQ(record.tables.constFirst(), WlrGammaControl::encode(tinted));
    EXPECT_TRUE(record.held);
    // What reads back is what the output shows: the table at 16 bits.
    const std::optional<GammaRamp> shown = gamma.ramp(out);
    ASSERT_TRUE(shown);
    EXPECT_EQ(WlrGammaControl::encode(*shown), WlrGammaControl::encode(tinted));
    EXPECT_EQ(gamma.capacity(out), 256);

    // A second table goes through the control already held.
    GammaRamp second = tinted;
    second.green[10] = 0.5f;
    ASSERT_TRUE(gamma.setRamp(out, second));
    record = compositor.record();
    EXPECT_EQ(record.tables.size(), 2);
    EXPECT_EQ(record.tables.constLast(), WlrGammaControl::encode(second));
    const int made = record.controlsMade;
    const int restored = record.restored;

    ASSERT_TRUE(gamma.setRamp(out, GammaRamp::identity(256)));
    client.sync();
    record = compositor.record();
    EXPECT_FALSE(record.held);
    EXPECT_EQ(record.restored, restored + 1);
    EXPECT_EQ(record.tables.size(), 2) << "the identity is the compositor's own table, not one to send";
    EXPECT_EQ(record.controlsMade, made);
    EXPECT_EQ(gamma.ramp(out), GammaRamp::identity(256));
}

TEST(WlrGammaControl, RefusesWhatTheOutputCannotTake)
{
    GammaCompositor compositor(256);
    GammaClient client(compositor.clientFd());
    WlrGammaControl gamma(client.connection());
    const DisplayInfo out = fakeOutput();

    // A table of another size, or with a channel short, is never sent.
    EXPECT_FALSE(gamma.setRamp(out, tintedRamp(128)));
    GammaRamp ragged = tintedRamp(256);
    ragged.blue.removeLast();
    EXPECT_FALSE(gamma.setRamp(out, ragged));
    // An output the connection does not know.
    DisplayInfo elsewhere;
    elsewhere.screenName = QStringLiteral("FAKE-9");
    EXPECT_EQ(gamma.capacity(elsewhere), 0);
    EXPECT_EQ(gamma.ramp(elsewhere), std::nullopt);
    EXPECT_FALSE(gamma.setRamp(elsewhere, tintedRamp(256)));
    EXPECT_TRUE(compositor.record().tables.isEmpty());

    // A night-light program holds the table: none to read or set.
    compositor.holdForAnotherProgram(true);
    EXPECT_EQ(gamma.capacity(out), 0);
    EXPECT_EQ(gamma.ramp(out), std::nullopt);
    EXPECT_FALSE(gamma.setRamp(out, tintedRamp(256)));
    EXPECT_TRUE(compositor.record().tables.isEmpty());
    compositor.holdForAnotherProgram(false);

    // The compositor ends the control (the output went): the table set before
    // is no longer claimed, and the next one takes control anew.
    ASSERT_TRUE(gamma.setRamp(out, tintedRamp(256)));
    compositor.endHeldControl();
    client.sync();
    EXPECT_EQ(gamma.ramp(out), GammaRamp::identity(256));
    EXPECT_TRUE(gamma.setRamp(out, tintedRamp(256)));
    EXPECT_TRUE(compositor.record().held);
}

TEST(WlrGammaControl, NothingWithoutTheProtocol)
{
    WlrGammaControl gamma(WlrGammaControl::Connection{});
    EXPECT_EQ(gamma.capacity(fakeOutput()), 0);
    EXPECT_EQ(gamma.ramp(fakeOutput()), std::nullopt);
    EXPECT_FALSE(gamma.setRamp(fakeOutput(), tintedRamp(4)));
}
