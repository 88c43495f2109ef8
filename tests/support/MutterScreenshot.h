#pragma once

// One monitor of a headless mutter as it shows, or null. Mutter has no
// screenshot interface of its own: a screen cast of the monitor is recorded
// on its bus (tests/support/run-on-wayland.sh --mutter --screenshots gives
// its address and runs PipeWire and WirePlumber beside it) and one frame of
// it is read through GStreamer's PipeWire source.

#include <QImage>
#include <QString>

namespace WaylandTest {

// The monitor by its connector (Meta-0, Meta-1: the order of
// --virtual-monitor), which is also the name Qt gives its screen.
QImage shootMutterOutput(const QString &connector);

} // namespace WaylandTest
