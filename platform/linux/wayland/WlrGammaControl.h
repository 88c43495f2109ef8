#pragma once

#include "platform/GammaControl.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_output;
struct zwlr_gamma_control_manager_v1;
struct zwlr_gamma_control_v1;

// Transfer tables of outputs on a wlroots desktop (zwlr_gamma_control_v1).
// The protocol cannot read a table: an output nobody controls shows the
// compositor's own, an identity table, and one the program controls shows
// what it set. Control of an output is held only while a table other than
// the identity is applied, so night-light tools are not locked out, and the
// compositor gives the output its own table back the moment the program lets
// go or ends. An output another program controls has no table here.
class WlrGammaControl final : public GammaControl
{
public:
    // Where the protocol is reached: Qt's own connection, or one of a test's.
    struct Connection
    {
        wl_display *display = nullptr;
        // Binds a global on the queue; null where it is not offered.
        std::function<void *(const wl_interface *, quint32 version, wl_event_queue *)> bind;
        std::function<wl_output *(const DisplayInfo &)> output;
    };
    static Connection qtConnection();

    WlrGammaControl() : WlrGammaControl(qtConnection()) {}
    explicit WlrGammaControl(Connection connection);
    ~WlrGammaControl() override;

    // Whether the compositor offers the protocol at all.
    static bool isOffered();
    // The file contents set_gamma sends: each channel in turn, 16-bit samples
    // in the machine's byte order.
    static QByteArray encode(const GammaRamp &ramp);

    int capacity(const DisplayInfo &display) override;
    std::optional<GammaRamp> ramp(const DisplayInfo &display) override;
    bool setRamp(const DisplayInfo &display, const GammaRamp &ramp) override;

    // One output's control, while a call waits for it or while it is held.
    struct Control
    {
        zwlr_gamma_control_v1 *object = nullptr;
        int size = 0;
        bool failed = false;
        bool answered = false;
        GammaRamp applied;
    };

private:
    // A new control of the display's output, answered; null when the output
    // is unknown or the compositor refused it.
    std::shared_ptr<Control> open(const DisplayInfo &display);
    void close(Control &control);
    // The control held for the display, after the compositor's latest news:
    // one it ended (the output went) is let go.
    std::shared_ptr<Control> held(const DisplayInfo &display);

    void flush();

    Connection m_connection;
    wl_event_queue *m_queue = nullptr;
    zwlr_gamma_control_manager_v1 *m_manager = nullptr;
    QHash<QString, std::shared_ptr<Control>> m_held; // by screen name
};
