/*
 * Tells whether blur can be had and writes or deletes a window's blur region property on the X
 * server. setBlurBehind() asks isBlurBehindAvailable() before enabling, which uses the injected
 * check or else windowManagerOffersBlur(), and that in turn needs compositorRuns(). No answer is
 * cached here, so the built-in check follows a compositor that starts or stops while the program
 * runs.
 */
#include "platform/linux/X11WindowEffects.h"

#include "platform/linux/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

constexpr char kBlurRegionAtom[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";

Display *x11Display() { return X11Connection::display(); }

// Passing True to XInternAtom only looks the name up: None means no client has ever used it, so no
// list can exist.
bool rootListsSupported(Display *dpy, Window root, Atom wanted)
{
    const Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", True);
    if (supported == None)
        return false;
    bool found = false;
    long offset = 0;
    // Read in chunks: a window manager can list a few hundred atoms.
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy, root, supported, offset, 1024, False, XA_ATOM, &type, &format, &items, &after, &data) != Success)
            break;
        if (type == XA_ATOM && format == 32 && data) {
            // Xlib delivers format 32 items as C longs, even where a long has 64 bits, so the data
            // reads directly as an array of Atom.
            const auto *atoms = reinterpret_cast<const Atom *>(data);
            for (unsigned long i = 0; i < items && !found; ++i)
                found = atoms[i] == wanted;
        }
        if (data)
            XFree(data);
        if (found || after == 0 || items == 0)
            break;
        // The offset counts 32-bit units, here one per atom: after a full first chunk of 1024 the
        // next read starts at atom 1024.
        offset += long(items);
    }
    return found;
}

// KWin's blur effect announces itself with a property of the protocol's name
// on the root window.
bool rootCarriesProperty(Display *dpy, Window root, Atom wanted)
{
    int count = 0;
    // A root without properties gives null and a count of 0, so the loop is skipped and nothing is
    // freed.
    Atom *properties = XListProperties(dpy, root, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = properties[i] == wanted;
    if (properties)
        XFree(properties);
    return found;
}

} // namespace

X11WindowEffects::X11WindowEffects(std::function<bool()> availability) : m_availability(std::move(availability)) {}

bool X11WindowEffects::isBlurBehindAvailable() const
{
    return m_availability ? m_availability() : windowManagerOffersBlur();
}

bool X11WindowEffects::isCompositing() const { return compositorRuns(); }

bool X11WindowEffects::compositorRuns()
{
    Display *dpy = x11Display();
    // Other window systems (Wayland, offscreen) always blend.
    if (!dpy)
        return true;
    // The selection is named per screen: screen 0 gives _NET_WM_CM_S0.
    const QByteArray cm = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    const Atom cmSelection = XInternAtom(dpy, cm.constData(), True);
    return cmSelection != None && XGetSelectionOwner(dpy, cmSelection) != None;
}

bool X11WindowEffects::windowManagerOffersBlur()
{
    Display *dpy = x11Display();
    if (!dpy)
        return false;
    // An atom nobody has interned cannot have been advertised.
    const Atom blur = XInternAtom(dpy, kBlurRegionAtom, True);
    if (blur == None)
        return false;
    // Blur needs a running compositor.
    if (!compositorRuns())
        return false;
    const Window root = DefaultRootWindow(dpy);
    return rootListsSupported(dpy, root, blur) || rootCarriesProperty(dpy, root, blur);
}

void X11WindowEffects::setBlurBehind(QWindow *window, bool enabled, const QRegion &region)
{
    Display *dpy = x11Display();
    if (!dpy || !window)
        return;
    // Only enabling depends on availability; a property set earlier can still be removed after the
    // compositor has gone.
    if (enabled && !isBlurBehindAvailable())
        return;
    const Window xid = Window(window->winId());
    const Atom blur = XInternAtom(dpy, kBlurRegionAtom, False);
    if (!enabled) {
        XDeleteProperty(dpy, xid, blur);
        XFlush(dpy);
        return;
    }
    // The property holds device pixels: x, y, width, height per rectangle;
    // no rectangles means the whole window.
    const qreal dpr = window->devicePixelRatio();
    std::vector<long> values;
    for (const QRect &r : region) {
        // Rounds outwards so no partly covered pixel is lost: at a ratio of 1.5, x 1 and width 3
        // span 1.5 to 6.0 and become x 1, width 5.
        const QRect device = QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
        values.insert(values.end(), {long(device.x()), long(device.y()), long(device.width()), long(device.height())});
    }
    // Format 32 makes Xlib read C longs, which is why the values are not stored as int. The count
    // is of values, four per rectangle.
    XChangeProperty(dpy, xid, blur, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values.data()), int(values.size()));
    XFlush(dpy);
}
