#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

namespace {
QNativeInterface::QX11Application *x11Application()
{
    // The native interface answers on every plugin, with a null display off xcb.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}
} // namespace

namespace X11Connection {

Display *display()
{
    auto *x11 = x11Application();
    return x11 ? x11->display() : nullptr;
}

xcb_connection_t *connection()
{
    auto *x11 = x11Application();
    return x11 && x11->display() ? x11->connection() : nullptr;
}

} // namespace X11Connection
