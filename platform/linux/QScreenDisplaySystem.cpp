#include "platform/linux/QScreenDisplaySystem.h"

#include "platform/linux/EdidIdentity.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11StackedAbove.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QSocketNotifier>
#include <QUuid>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <utility>

namespace {

using OutputFacts = QScreenDisplaySystem::OutputFacts;

Display *x11Display() { return X11Connection::display(); }

// Whether a window says it is a dock or panel (_NET_WM_WINDOW_TYPE_DOCK).
bool isDock(Display *dpy, Window window, Atom typeAtom, Atom dock)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy, window, typeAtom, 0, 16, False, XA_ATOM, &type, &format, &items, &after, &data) == Success && data
        && format == 32) {
        const auto *types = reinterpret_cast<const Atom *>(data);
        found = std::find(types, types + items, dock) != types + items;
    }
    if (data)
        XFree(data);
    return found;
}

// The top-level windows: the root's children and, under a window manager
// that frames them, its list of client windows.
QList<Window> topLevelWindows(Display *dpy, Window root)
{
    QList<Window> windows;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count))
        windows = QList<Window>(children, children + count);
    if (children)
        XFree(children);
    const Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (clientList != None
        && XGetWindowProperty(dpy, root, clientList, 0, 4096, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success
        && data && format == 32) {
        const auto *clients = reinterpret_cast<const Window *>(data);
        for (unsigned long i = 0; i < items; ++i)
            if (!windows.contains(clients[i]))
                windows.append(clients[i]);
    }
    if (data)
        XFree(data);
    return windows;
}

// The room panels and docks reserve along the screen edges
// (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), in root coordinates. A window
// manager folds these into the work area Qt reports; without one (or with
// one that reports a single area for several monitors) they are read here.
// A dock that reserves nothing (a tray host such as trayer by default)
// still covers its own frame: that counts as its strip.
QList<QRect> panelStruts(Display *dpy)
{
    QList<QRect> struts;
    const Window root = DefaultRootWindow(dpy);
    const Atom partial = XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", True);
    const Atom plain = XInternAtom(dpy, "_NET_WM_STRUT", True);
    const Atom windowType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", True);
    const Atom dock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", True);
    XWindowAttributes rootAttributes;
    if (!XGetWindowAttributes(dpy, root, &rootAttributes))
        return struts;
    const int width = rootAttributes.width, height = rootAttributes.height;
    for (const Window window : topLevelWindows(dpy, root)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        long v[12] = {};
        bool found = false;
        for (const Atom atom : {partial, plain}) {
            if (atom == None || found)
                continue;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(dpy, window, atom, 0, 12, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                    == Success
                && data && format == 32 && items >= 4) {
                const auto *values = reinterpret_cast<const long *>(data);
                for (unsigned long k = 0; k < std::min<unsigned long>(items, 12); ++k)
                    v[k] = values[k];
                if (items < 12) { // whole edges
                    v[4] = v[6] = v[8] = v[10] = 0;
                    v[5] = v[7] = height - 1;
                    v[9] = v[11] = width - 1;
                }
                found = true;
            }
            if (data)
                XFree(data);
        }
        if (!found) {
            if (windowType != None && dock != None && isDock(dpy, window, windowType, dock)) {
                int x = 0, y = 0;
                Window child = 0;
                if (XTranslateCoordinates(dpy, window, root, 0, 0, &x, &y, &child))
                    struts << QRect(x, y, attributes.width, attributes.height);
            }
            continue;
        }
        const long left = v[0], right = v[1], top = v[2], bottom = v[3];
        if (left > 0)
            struts << QRect(QPoint(0, int(v[4])), QPoint(int(left) - 1, int(v[5])));
        if (right > 0)
            struts << QRect(QPoint(width - int(right), int(v[6])), QPoint(width - 1, int(v[7])));
        if (top > 0)
            struts << QRect(QPoint(int(v[8]), 0), QPoint(int(v[9]), int(top) - 1));
        if (bottom > 0)
            struts << QRect(QPoint(int(v[10]), height - int(bottom)), QPoint(int(v[11]), height - 1));
    }
    return struts;
}

// The screen's area without the panel strips that lie along its edges.
QRect clearOfPanels(const QRect &screen, QRect visible, const QList<QRect> &struts, qreal scale)
{
    for (const QRect &strut : struts) {
        // Struts are device pixels; a screen keeps its device origin and
        // scales from there.
        const QRect logical(screen.topLeft() + (strut.topLeft() - screen.topLeft()) / scale, strut.size() / scale);
        const QRect on = logical.intersected(screen);
        if (on.isEmpty())
            continue;
        if (on.width() >= on.height()) {
            if (on.top() == screen.top())
                visible.setTop(std::max(visible.top(), on.bottom() + 1));
            else if (on.bottom() == screen.bottom())
                visible.setBottom(std::min(visible.bottom(), on.top() - 1));
        } else {
            if (on.left() == screen.left())
                visible.setLeft(std::max(visible.left(), on.right() + 1));
            else if (on.right() == screen.right())
                visible.setRight(std::min(visible.right(), on.left() - 1));
        }
    }
    return visible.isEmpty() ? screen : visible;
}

QByteArray outputEdid(Display *dpy, RROutput output)
{
    const Atom edidAtom = XInternAtom(dpy, "EDID", True);
    if (edidAtom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    QByteArray result;
    if (XRRGetOutputProperty(dpy, output, edidAtom, 0, 256, False, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
        && format == 8 && data) {
        result = QByteArray(reinterpret_cast<const char *>(data), int(items));
    }
    if (data)
        XFree(data);
    return result;
}

// RandR facts keyed by the name Qt gives each screen: the output name, or the
// monitor name when monitors are defined.
QHash<QString, OutputFacts> randrFacts()
{
    QHash<QString, OutputFacts> facts;
    Display *dpy = x11Display();
    if (!dpy)
        return facts;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(dpy, &eventBase, &errorBase))
        return facts;
    const Window root = DefaultRootWindow(dpy);
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res)
        return facts;
    QHash<RROutput, OutputFacts> byOutput;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo *info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
        if (!info)
            continue;
        OutputFacts f;
        f.id = quint32(res->outputs[i]);
        f.connector = QString::fromUtf8(info->name, info->nameLen);
        if (info->connection == RR_Connected)
            f.edid = outputEdid(dpy, res->outputs[i]);
        byOutput.insert(res->outputs[i], f);
        facts.insert(f.connector, f);
        XRRFreeOutputInfo(info);
    }
    int nmonitors = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(dpy, root, True, &nmonitors);
    for (int i = 0; monitors && i < nmonitors; ++i) {
        char *name = XGetAtomName(dpy, monitors[i].name);
        const QString monitorName = QString::fromUtf8(name);
        XFree(name);
        if (facts.contains(monitorName))
            continue;
        if (monitors[i].noutput > 0 && byOutput.contains(monitors[i].outputs[0])) {
            OutputFacts f = byOutput.value(monitors[i].outputs[0]);
            f.connector = monitorName;
            facts.insert(monitorName, f);
        }
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    XRRFreeScreenResources(res);
    return facts;
}

bool isBuiltInConnector(const QString &connector)
{
    const QString c = connector.toUpper();
    return c.startsWith(QLatin1String("EDP")) || c.startsWith(QLatin1String("LVDS")) || c.startsWith(QLatin1String("DSI"));
}


} // namespace

QScreenDisplaySystem::QScreenDisplaySystem(QObject *parent) : QScreenDisplaySystem(randrFacts, parent) {}

QScreenDisplaySystem::QScreenDisplaySystem(FactsSource facts, QObject *parent) : DisplaySystem(parent), m_facts(std::move(facts))
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, [this] {
        const auto before = m_displays;
        rebuild();
        if (before != m_displays)
            emit displaysChanged();
    });
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *s) { watchScreen(s); scheduleChange(); });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &QScreenDisplaySystem::scheduleChange);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &QScreenDisplaySystem::scheduleChange);
        for (QScreen *s : QGuiApplication::screens())
            watchScreen(s);
    }
    if (Display *dpy = x11Display())
        watchPanels(DisplayString(dpy));
    rebuild();
}

QScreenDisplaySystem::~QScreenDisplaySystem()
{
    m_panelEvents.reset();
    if (m_panelWatch)
        XCloseDisplay(m_panelWatch);
}

void QScreenDisplaySystem::watchPanels(const char *displayName)
{
    // Not Qt's connection: Qt handles the root's events itself, and these
    // are not meant for it.
    m_panelWatch = XOpenDisplay(displayName);
    if (!m_panelWatch)
        return;
    XSelectInput(m_panelWatch, DefaultRootWindow(m_panelWatch), SubstructureNotifyMask);
    XFlush(m_panelWatch);
    m_panelsMoved.setSingleShot(true);
    m_panelsMoved.setInterval(100);
    connect(&m_panelsMoved, &QTimer::timeout, this, &QScreenDisplaySystem::scheduleChange);
    m_panelEvents = std::make_unique<QSocketNotifier>(ConnectionNumber(m_panelWatch), QSocketNotifier::Read);
    connect(m_panelEvents.get(), &QSocketNotifier::activated, this, &QScreenDisplaySystem::readPanelEvents);
}

void QScreenDisplaySystem::readPanelEvents()
{
    bool moved = false;
    while (XPending(m_panelWatch)) {
        XEvent event;
        XNextEvent(m_panelWatch, &event);
        moved = moved || event.type == MapNotify || event.type == UnmapNotify || event.type == ConfigureNotify
                || event.type == DestroyNotify;
    }
    // A window dragged across the screen moves many times: read once per interval.
    if (moved && !m_panelsMoved.isActive())
        m_panelsMoved.start();
}

QList<DisplayInfo> QScreenDisplaySystem::displays() const { return m_displays; }

void QScreenDisplaySystem::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QScreenDisplaySystem::scheduleChange);
    connect(screen, &QScreen::availableGeometryChanged, this, &QScreenDisplaySystem::scheduleChange);
}

void QScreenDisplaySystem::scheduleChange() { m_coalesce.start(); }

namespace {

QUuid nameUuid(const QString &name)
{
    static const QUuid kNamespace(QStringLiteral("{0c8e5a7d-3f41-4b6a-9d2e-71c5b8e04f39}"));
    return QUuid::createUuidV5(kNamespace, QStringLiteral("output:") + name);
}

} // namespace

QString QScreenDisplaySystem::nameIdentifier(const QString &name)
{
    return nameUuid(name).toString(QUuid::WithoutBraces).toUpper();
}

quint32 QScreenDisplaySystem::fallbackId(const QString &name)
{
    // The same in every run for the same output name (qHash is seeded per
    // process), and apart from RandR ids, which stay below 2^30.
    return 0x40000000u | (nameUuid(name).data1 & 0x3FFFFFFFu);
}

void QScreenDisplaySystem::rebuild()
{
    QHash<QString, QString> previous; // screen name → identifier
    for (const DisplayInfo &d : std::as_const(m_displays))
        previous.insert(d.screenName, d.identifier);
    m_displays.clear();
    if (!qGuiApp)
        return;
    const auto facts = m_facts ? m_facts() : QHash<QString, OutputFacts>();
    Display *dpy = x11Display();
    const QList<QRect> struts = dpy ? panelStruts(dpy) : QList<QRect>();
    QScreen *primary = QGuiApplication::primaryScreen();
    struct Found
    {
        DisplayInfo display;
        EdidIdentity edid;
    };
    QList<Found> found;
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->geometry().isEmpty())
            continue;
        DisplayInfo d;
        const OutputFacts f = facts.value(s->name());
        d.id = f.id ? f.id : fallbackId(s->name());
        d.screenName = s->name();
        d.frame = s->geometry();
        d.visibleFrame = clearOfPanels(s->geometry(), s->availableGeometry(), struts, s->devicePixelRatio());
        d.builtIn = isBuiltInConnector(f.connector.isEmpty() ? s->name() : f.connector);
        d.main = s == primary;
        d.scale = s->devicePixelRatio();
        d.connector = f.connector.isEmpty() ? s->name() : f.connector;
        d.edid = f.edid;
        const EdidIdentity edid = EdidIdentity::parse(f.edid);
        // Without EDID the model is the compositor's placeholder ("headless",
        // "MetaVirtualMonitor"); the output name is what the desktop's own
        // display settings show.
        if (!edid.monitorName.isEmpty())
            d.name = edid.monitorName;
        else if (edid.valid && !s->model().isEmpty())
            d.name = s->model();
        else
            d.name = s->name();
        found.append({d, edid});
    }

    // Output names are unique, numbers too; only EDIDs of identical monitors
    // without distinct serials can collide. Such a twin keeps what it had,
    // else what it had last time on this screen, else the plain EDID
    // identifier while free, else one qualified by its screen.
    QSet<QString> taken;
    for (Found &f : found) {
        if (!f.edid.valid)
            f.display.identifier = !f.display.screenName.isEmpty() ? nameIdentifier(f.display.screenName)
                                                                   : QStringLiteral("display-%1").arg(f.display.id);
    }
    auto memoryKey = [](const Found &f) { return f.edid.uuid() + QLatin1Char('@') + f.display.screenName; };
    auto claim = [&](Found &f, const QString &identifier) {
        if (identifier.isEmpty() || taken.contains(identifier))
            return false;
        f.display.identifier = identifier;
        taken.insert(identifier);
        m_edidIdentifiers.insert(memoryKey(f), identifier);
        return true;
    };
    auto isEdidCandidate = [&](const QString &identifier, const Found &f) {
        return identifier == f.edid.uuid() || identifier == f.edid.uuid(f.display.screenName);
    };
    for (Found &f : found)
        if (f.edid.valid && isEdidCandidate(previous.value(f.display.screenName), f))
            claim(f, previous.value(f.display.screenName));
    for (Found &f : found)
        if (f.edid.valid && f.display.identifier.isEmpty())
            claim(f, m_edidIdentifiers.value(memoryKey(f)));
    for (Found &f : found)
        if (f.edid.valid && f.display.identifier.isEmpty() && !claim(f, f.edid.uuid()))
            claim(f, f.edid.uuid(f.display.screenName));

    for (Found &f : found) {
        DisplayInfo &d = f.display;
        for (const Found &o : std::as_const(found)) {
            const DisplayInfo &other = o.display;
            if (other.id != d.id && other.frame == d.frame && !d.main && (other.main || other.id < d.id)) {
                d.mirrorOf = other.id;
                break;
            }
        }
        if (d.main)
            m_displays.prepend(d);
        else
            m_displays.append(d);
    }
}

QImage QScreenDisplaySystem::grabDisplay(const DisplayInfo &display) const
{
    QScreen *screen = screenFor(display);
    if (!screen)
        return {};
    // Null where the platform does not let a client read the screen (Wayland).
    return screen->grabWindow(0).toImage();
}

bool QScreenDisplaySystem::outputsMirror(const QList<OnlineOutput> &outputs)
{
    if (outputs.size() < 2)
        return false;
    for (qsizetype i = 0; i < outputs.size(); ++i)
        for (qsizetype j = i + 1; j < outputs.size(); ++j)
            if (outputs[i].crtc == outputs[j].crtc || outputs[i].area == outputs[j].area)
                return true;
    return false;
}

bool QScreenDisplaySystem::isMirroring() const
{
    Display *dpy = x11Display();
    int eventBase = 0, errorBase = 0;
    if (!dpy || !XRRQueryExtension(dpy, &eventBase, &errorBase))
        return DisplaySystem::isMirroring();
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
    if (!res)
        return false;
    QList<OnlineOutput> online;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo *info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
        if (!info)
            continue;
        if (info->connection == RR_Connected && info->crtc) {
            if (XRRCrtcInfo *crtc = XRRGetCrtcInfo(dpy, res, info->crtc)) {
                online.append({quint64(info->crtc), QRect(crtc->x, crtc->y, int(crtc->width), int(crtc->height))});
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return outputsMirror(online);
}

void QScreenDisplaySystem::showOnAllWorkspaces(QWindow *window)
{
    Display *dpy = x11Display();
    if (!dpy || !window)
        return;
    const Window w = Window(window->winId());
    const Atom desktop = XInternAtom(dpy, "_NET_WM_DESKTOP", False);
    unsigned long all = 0xFFFFFFFFul;
    XChangeProperty(dpy, w, desktop, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&all), 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = desktop;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(0xFFFFFFFFul);
    event.xclient.data.l[1] = 1; // a normal application
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Sticky too: xfwm4 reads the desktop above as its last workspace. Nor
    // is it one of the user's windows: no task list, pager or window switcher
    // (Alt+Tab) offers it. Before it is mapped the state is the window's own
    // property (Qt keeps it when mapping); afterwards the window manager is
    // asked.
    Atom skipStates[] = {XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False), XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False),
                         XInternAtom(dpy, "_NET_WM_STATE_STICKY", False)};
    if (!window->isVisible()) {
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<unsigned char *>(skipStates), 3);
        XFlush(dpy);
        return;
    }
    // Two states a request.
    for (const auto &[first, second] : {std::pair(skipStates[0], skipStates[1]), std::pair(skipStates[2], Atom(None))}) {
        XEvent add{};
        add.xclient.type = ClientMessage;
        add.xclient.window = w;
        add.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
        add.xclient.format = 32;
        add.xclient.data.l[0] = 1; // add
        add.xclient.data.l[1] = long(first);
        add.xclient.data.l[2] = long(second);
        add.xclient.data.l[3] = 1;
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &add);
    }
    XFlush(dpy);
}

void QScreenDisplaySystem::showAsCover(QWindow *window)
{
    showOnAllWorkspaces(window);
    Display *dpy = x11Display();
    if (!dpy || !window)
        return;
    // xfwm4 and Mutter keep a window that is transient for the group (a
    // dialog without a parent: the setup guide, a message) above every
    // window of its group, covers included: a cover belongs to none.
    const Window w = Window(window->winId());
    if (XWMHints *hints = XGetWMHints(dpy, w)) {
        hints->flags &= ~WindowGroupHint;
        XSetWMHints(dpy, w, hints);
        XFree(hints);
    }
    XDeleteProperty(dpy, w, XInternAtom(dpy, "WM_CLIENT_LEADER", False));
    XFlush(dpy);
}

bool QScreenDisplaySystem::giveCoverKeyboard(QWindow *window)
{
    // No window manager gives the keyboard to a window it does not manage,
    // and the server ignores a request older than the last focus change,
    // which the toolkit's time of its last event may be.
    Display *dpy = x11Display();
    if (dpy && window && window->handle() && window->flags().testFlag(Qt::X11BypassWindowManagerHint) && isMapped(window)) {
        XSetInputFocus(dpy, Window(window->winId()), RevertToParent, CurrentTime);
        XFlush(dpy);
    }
    return true;
}

bool QScreenDisplaySystem::hasKeyboard(const QWindow *window) const
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->handle())
        return DisplaySystem::hasKeyboard(window);
    Window focused = None;
    int revert = 0;
    XGetInputFocus(dpy, &focused, &revert);
    return focused == Window(window->winId());
}

bool QScreenDisplaySystem::letsCoversPlaceThemselves() const { return x11Display() != nullptr; }

bool QScreenDisplaySystem::isMapped(QWindow *window) const
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->handle())
        return true;
    XWindowAttributes attributes{};
    return !XGetWindowAttributes(dpy, Window(window->winId()), &attributes) || attributes.map_state != IsUnmapped;
}

namespace {

// `frame`, in Qt's points, in the server's pixels: a screen's corner is the
// same in both, its extent scaled.
QRect nativeFrame(const QWindow *window, const QRect &frame)
{
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = screen ? screen->devicePixelRatio() : window->devicePixelRatio();
    const QPointF corner = QPointF(origin) + QPointF(frame.topLeft() - origin) * ratio;
    return QRect(corner.toPoint(), (QSizeF(frame.size()) * ratio).toSize());
}

} // namespace

bool QScreenDisplaySystem::liesAt(QWindow *window, const QRect &frame) const
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->handle())
        return true;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    const Window w = Window(window->winId());
    if (!XGetWindowAttributes(dpy, w, &attributes) || !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
        return true;
    return QRect(x, y, attributes.width, attributes.height) == nativeFrame(window, frame);
}

void QScreenDisplaySystem::placeUnmanaged(QWindow *window, const QRect &frame)
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->handle())
        return;
    const QRect place = nativeFrame(window, frame);
    XMoveResizeWindow(dpy, Window(window->winId()), place.x(), place.y(), unsigned(place.width()), unsigned(place.height()));
    XFlush(dpy);
}

namespace {

// The name the running window manager gives itself (_NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window); empty without one.
QByteArray windowManagerName(Display *dpy)
{
    const auto windowProperty = [dpy](Window of, Atom property, Atom type) {
        QByteArray value;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy, of, property, 0, 256, False, type, &actual, &format, &count, &after, &data) == Success
            && data && actual == type)
            value = QByteArray(reinterpret_cast<const char *>(data), format == 32 ? int(count * sizeof(long)) : int(count));
        if (data)
            XFree(data);
        return value;
    };
    const QByteArray check = windowProperty(DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    if (check.size() < int(sizeof(long)))
        return {};
    const Window manager = Window(*reinterpret_cast<const long *>(check.constData()));
    return windowProperty(manager, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False));
}

} // namespace

void QScreenDisplaySystem::keepAboveItsOwner(QWindow *window)
{
    Display *dpy = x11Display();
    if (!dpy || !window || !window->handle())
        return;
    // openbox raises a modal window together with its parent and stacks it
    // above every window transient for either, so a panel transient for the
    // modal window goes beneath it at each click there; a panel transient
    // for the program's group (the root window, in ICCCM's old form) it keeps
    // above all of the group's windows. xfwm4 keeps a transient above its
    // modal parent, but not a window made transient for the group once shown.
    if (windowManagerName(dpy) != "Openbox")
        return;
    Window root = DefaultRootWindow(dpy);
    XChangeProperty(dpy, Window(window->winId()), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&root), 1);
    XFlush(dpy);
}

bool QScreenDisplaySystem::setPointerHidden(bool hidden)
{
    Display *dpy = x11Display();
    int event = 0, error = 0;
    if (!dpy || !XFixesQueryExtension(dpy, &event, &error))
        return false;
    // The server counts each hide of a connection: one at a time.
    if (hidden == m_pointerHidden)
        return true;
    m_pointerHidden = hidden;
    if (hidden)
        XFixesHideCursor(dpy, DefaultRootWindow(dpy));
    else
        XFixesShowCursor(dpy, DefaultRootWindow(dpy));
    XFlush(dpy);
    return true;
}

void QScreenDisplaySystem::showAbove(QWindow *window, QWindow *beneath)
{
    X11StackedAbove::shared().keep(window, beneath);
}

void QScreenDisplaySystem::askForDisplay(QWindow *window, const QRect &frame)
{
    Display *dpy = x11Display();
    if (!dpy || !window)
        return;
    // Window managers count monitors as RandR lists them; a screen's corner
    // is the same in Qt's points and the server's pixels.
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        return;
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    long index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (QPoint(monitors[i].x, monitors[i].y) == screen->geometry().topLeft())
            index = i;
    if (monitors)
        XRRFreeMonitors(monitors);
    if (index < 0)
        return;
    const Window w = Window(window->winId());
    const Atom request = XInternAtom(dpy, "_NET_WM_FULLSCREEN_MONITORS", False);
    if (!window->isVisible()) {
        // Read by the window manager as it takes the window on.
        long edges[4] = {index, index, index, index};
        XChangeProperty(dpy, w, request, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(edges), 4);
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = request;
        event.xclient.format = 32;
        for (int edge = 0; edge < 4; ++edge)
            event.xclient.data.l[edge] = index;
        event.xclient.data.l[4] = 1; // a normal application
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XFlush(dpy);
}
