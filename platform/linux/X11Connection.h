#pragma once

// The application's X connection, or null when Qt runs on another platform
// plugin (offscreen, Wayland, vnc...): every X11 service asks here first and
// reports itself unavailable without one.
typedef struct _XDisplay Display;
struct xcb_connection_t;

namespace X11Connection {
Display *display();
xcb_connection_t *connection();
} // namespace X11Connection
