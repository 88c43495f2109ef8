/*
 * Turns the session's outputs off by making one power object per screen on a temporary queue,
 * asking each for the off mode and counting refusals over a single round trip. The objects share
 * one Answers record, which lives on sleepAll's stack and so must outlast the dispatching there.
 */
#include "platform/linux/wayland/WlrOutputPower.h"

#include "platform/linux/wayland/WaylandClient.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>

#include <wayland-client.h>

#include "wlr-output-power-management-unstable-v1-client.h"

namespace {

struct Answers
{
    int failed = 0;
};

// The reported mode is not needed, but libwayland aborts on an event whose handler is null.
void powerMode(void *, zwlr_output_power_v1 *, uint32_t) {}

void powerFailed(void *data, zwlr_output_power_v1 *)
{
    ++static_cast<Answers *>(data)->failed;
}

const zwlr_output_power_v1_listener powerListener = {powerMode, powerFailed};

} // namespace

namespace WlrOutputPower {

bool isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_output_power_manager_v1_interface.name);
}

bool sleepAll()
{
    if (!isOffered())
        return false;
    WaylandClient *client = WaylandClient::instance();
    // A queue of its own lets the round trip below deliver "failed" here, before the result is
    // worked out.
    wl_event_queue *queue = wl_display_create_queue(client->display());
    auto *manager = static_cast<zwlr_output_power_manager_v1 *>(
        client->bind(&zwlr_output_power_manager_v1_interface, 1, queue));
    Answers answers;
    QList<zwlr_output_power_v1 *> powers;
    if (manager) {
        for (QScreen *screen : QGuiApplication::screens()) {
            wl_output *output = WaylandClient::output(screen);
            if (!output)
                continue;
            zwlr_output_power_v1 *power = zwlr_output_power_manager_v1_get_output_power(manager, output);
            zwlr_output_power_v1_add_listener(power, &powerListener, &answers);
            zwlr_output_power_v1_set_mode(power, ZWLR_OUTPUT_POWER_V1_MODE_OFF);
            powers.append(power);
        }
        // A refusal arrives as "failed" before the round trip ends.
        wl_display_roundtrip_queue(client->display(), queue);
        for (zwlr_output_power_v1 *power : std::as_const(powers))
            zwlr_output_power_v1_destroy(power);
        zwlr_output_power_manager_v1_destroy(manager);
        wl_display_flush(client->display());
    }
    wl_event_queue_destroy(queue);
    // With no output to ask, the answer is false. One refusal among three screens also gives
    // false, though the other two were asked to turn off.
    return !powers.isEmpty() && answers.failed == 0;
}

} // namespace WlrOutputPower
