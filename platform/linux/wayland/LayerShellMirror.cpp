#include "platform/linux/wayland/LayerShellMirror.h"

#include "platform/linux/wayland/KeyboardHoldSurface.h"
#include "platform/linux/wayland/OutsideClickCatcher.h"
#include "platform/linux/wayland/WaylandClient.h"
#include "platform/linux/wayland/WaylandInputForwarder.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

#include <wayland-client.h>

#include "blur-client.h"
// The protocol names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <algorithm>
#include <cstring>

namespace {

// What the window drew last: its backing store once it has painted into it
// (before that Qt's Wayland store has no buffer to hand out) and where it
// has the window's device size, else a fresh rendering.
QImage windowPicture(QWidget *window, bool painted)
{
    const QSize device = window->size() * window->devicePixelRatio();
    if (QBackingStore *store = window->backingStore(); painted && store && store->handle()) {
        const QImage image = store->handle()->toImage();
        if (image.size() == device)
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QHash<const QWindow *, LayerShellMirror *> &mirrors()
{
    static QHash<const QWindow *, LayerShellMirror *> all;
    return all;
}

QPointer<LayerShellMirror> &lastKeyboardHolder()
{
    static QPointer<LayerShellMirror> holder;
    return holder;
}

} // namespace

bool LayerShellMirror::isOffered()
{
    WaylandClient *client = WaylandClient::instance();
    return client && client->offers(zwlr_layer_shell_v1_interface.name) && client->offers("wl_shm");
}

LayerShellMirror *LayerShellMirror::attach(QWidget *window, Layer layer, bool fillsOutput)
{
    if (!window || !isOffered())
        return nullptr;
    if (auto *existing = window->findChild<LayerShellMirror *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LayerShellMirror(window, layer, fillsOutput);
}

LayerShellMirror *LayerShellMirror::of(const QWindow *window)
{
    return mirrors().value(window);
}

QList<LayerShellMirror *> LayerShellMirror::outputCovers()
{
    QList<LayerShellMirror *> covers;
    for (LayerShellMirror *mirror : std::as_const(mirrors()))
        if (mirror->m_fillsOutput)
            covers.append(mirror);
    return covers;
}

QWindow *LayerShellMirror::window() const { return m_handle; }

LayerShellMirror::LayerShellMirror(QWidget *window, Layer layer, bool fillsOutput)
    : QObject(window), m_window(window), m_layer(layer), m_fillsOutput(fillsOutput)
{
    // The compositor would tile, stack or hide the window's own surface; Qt
    // still paints it, and the layer surface shows what it painted.
    if (window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen)) {
        // Shown already: unmapped once, to be shown again off screen.
        window->hide();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
    }
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->winId();
    m_handle = window->windowHandle();
    m_key = m_handle;
    mirrors().insert(m_key, this);
    // KWin offers its blur while its blur effect is on.
    if (WaylandClient *client = WaylandClient::instance())
        m_globalsListener = client->addGlobalsListener([this](const QString &interface, bool) {
            if (interface != QLatin1String(org_kde_kwin_blur_manager_interface.name) || !m_layerSurface)
                return;
            applyBlur();
            wl_surface_commit(m_surface);
            WaylandClient::instance()->flush();
        });
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &LayerShellMirror::update);
    m_reclaimPause.setSingleShot(true);
    connect(&m_reclaimPause, &QTimer::timeout, this, &LayerShellMirror::reclaimKeyboard);
    if (WaylandInputForwarder *input = WaylandInputForwarder::instance()) {
        connect(input, &WaylandInputForwarder::keyboardLeft, this, &LayerShellMirror::keyboardLeft);
        // A seat with a mouse alone gives no surface the keyboard: asked for once one comes.
        connect(input, &WaylandInputForwarder::keyboardArrived, this, [this] {
            if (keyboardClaimant(nullptr) == this)
                checkKeyboard();
        });
        connect(input, &WaylandInputForwarder::pointerPressed, this, &LayerShellMirror::pointerPressed);
    }
    window->installEventFilter(this);
    schedule();
}

void LayerShellMirror::applyPending()
{
    const QList<QPointer<LayerShellMirror>> pending = [] {
        QList<QPointer<LayerShellMirror>> list;
        for (LayerShellMirror *mirror : std::as_const(mirrors()))
            if (mirror->m_coalesce.isActive())
                list << mirror;
        return list;
    }();
    for (const QPointer<LayerShellMirror> &mirror : pending) {
        if (!mirror)
            continue;
        mirror->m_coalesce.stop();
        mirror->update();
    }
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
}

LayerShellMirror::~LayerShellMirror()
{
    if (WaylandClient *client = WaylandClient::instance())
        client->removeGlobalsListener(m_globalsListener);
    mirrors().remove(m_key);
    destroySurface();
}

void LayerShellMirror::setKeyboard(Keyboard keyboard)
{
    if (keyboard == m_keyboard)
        return;
    m_keyboard = keyboard;
    m_keyboardLetGo = false;
    if (!m_layerSurface)
        return;
    applyKeyboard();
    wl_surface_commit(m_surface);
    WaylandClient::instance()->flush();
}

void LayerShellMirror::setBlurBehind(bool enabled, const QRegion &region)
{
    if (m_blurs == enabled && region == m_blurRegion)
        return;
    m_blurs = enabled;
    m_blurRegion = region;
    if (!m_layerSurface)
        return;
    applyBlur();
    wl_surface_commit(m_surface);
    WaylandClient::instance()->flush();
}

void LayerShellMirror::setPassesPointer(bool passes, const QRegion &kept)
{
    const QRegion keptNow = passes ? kept : QRegion();
    if (passes == m_passesPointer && keptNow == m_keptForPointer)
        return;
    m_passesPointer = passes;
    m_keptForPointer = keptNow;
    if (!m_surface)
        return;
    applyInputRegion();
    wl_surface_commit(m_surface);
    WaylandClient::instance()->flush();
}

// Double-buffered, as the blur.
void LayerShellMirror::applyInputRegion()
{
    WaylandClient *client = WaylandClient::instance();
    if (!m_surface || !client->compositor())
        return;
    if (!m_passesPointer) {
        wl_surface_set_input_region(m_surface, nullptr); // all of it
        return;
    }
    wl_region *kept = client->createRegion(m_keptForPointer);
    wl_surface_set_input_region(m_surface, kept);
    wl_region_destroy(kept);
}

// Double-buffered: it takes effect with the surface's next commit.
void LayerShellMirror::applyBlur()
{
    WaylandClient *client = WaylandClient::instance();
    if (m_blur) {
        org_kde_kwin_blur_release(m_blur);
        m_blur = nullptr;
    }
    if (!m_surface || !client->offers(org_kde_kwin_blur_manager_interface.name))
        return;
    auto *manager = static_cast<org_kde_kwin_blur_manager *>(client->bind(&org_kde_kwin_blur_manager_interface, 1));
    if (!manager)
        return;
    if (m_blurs.value_or(m_window->testAttribute(Qt::WA_TranslucentBackground))) {
        m_blur = org_kde_kwin_blur_manager_create(manager, m_surface);
        wl_region *area = m_blurRegion.isEmpty() ? nullptr : client->createRegion(m_blurRegion);
        org_kde_kwin_blur_set_region(m_blur, area);
        org_kde_kwin_blur_commit(m_blur);
        if (area)
            wl_region_destroy(area);
    } else {
        org_kde_kwin_blur_manager_unset(manager, m_surface);
    }
    // Only the client's handle: the blur made from it stays.
    org_kde_kwin_blur_manager_destroy(manager);
}

void LayerShellMirror::applyKeyboard()
{
    // Asking on demand of a compositor that does not know it is an error.
    const bool onDemandKnown = WaylandClient::instance()->offeredVersion(zwlr_layer_shell_v1_interface.name) >= 4;
    uint32_t value = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    if (m_keyboard == Keyboard::exclusive)
        value = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    else if (m_keyboard == Keyboard::onDemand && onDemandKnown && !m_keyboardLetGo)
        value = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface, value);
}

// KWin hands the keyboard to a window it activates (a new one, or one chosen
// with Alt+Tab) even while an overlay surface asks for it exclusively; wlroots
// never does. Whenever one of our surfaces loses the keyboard to another
// program, a cover that wants every key asks again, also where the keyboard
// was with a card or menu of ours that a click gave it; not when it went to
// another of ours (a cover on another output, a prompt), which the events
// that came with the leave tell, hence the round trip first.
void LayerShellMirror::keyboardLeft(wl_surface *surface)
{
    if (surface == m_surface && m_keyboard == Keyboard::exclusive)
        lastKeyboardHolder() = this;
    if (surface == m_surface && m_keyboard == Keyboard::onDemand && !m_keyboardLetGo)
        checkOnDemandKeyboard(OnDemandCheck::left);
    if (keyboardClaimant(surface) == this)
        checkKeyboard();
}

// A surface that takes keys on demand, made key as it shows (the window was
// activated), gets the keyboard from sway as it shows; KWin gives it only on
// a click, or to a surface that asks for every key: where it did not come,
// the surface asks for every key once and then for keys on demand again,
// which KWin leaves with it until the user activates a window. sway keeps
// the keyboard there too firmly: when the user focuses a window, the
// keyboard leaves for that window and comes straight back. Such a return
// means the user chose another window: the surface gives the keyboard up,
// as it would elsewhere, until it is clicked again.
void LayerShellMirror::checkOnDemandKeyboard(OnDemandCheck check)
{
    if (m_onDemandCheck || !m_layerSurface)
        return;
    WaylandClient *client = WaylandClient::instance();
    m_onDemandCheck = wl_display_sync(client->display());
    m_onDemandCheckKind = check;
    static const wl_callback_listener answered = {[](void *data, wl_callback *callback, uint32_t) {
        auto *self = static_cast<LayerShellMirror *>(data);
        wl_callback_destroy(callback);
        self->m_onDemandCheck = nullptr;
        WaylandInputForwarder *input = WaylandInputForwarder::instance();
        if (!input || !self->m_handle || self->m_keyboard != Keyboard::onDemand || self->m_keyboardLetGo)
            return;
        const bool held = input->keyboardTarget() == self->m_handle;
        if (self->m_onDemandCheckKind == OnDemandCheck::shown && !held && input->seatHasKeyboard()) {
            zwlr_layer_surface_v1_set_keyboard_interactivity(self->m_layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
            wl_surface_commit(self->m_surface);
        } else if (self->m_onDemandCheckKind == OnDemandCheck::left && held) {
            self->m_keyboardLetGo = true;
        } else {
            return;
        }
        self->applyKeyboard();
        wl_surface_commit(self->m_surface);
        WaylandClient::instance()->flush();
    }};
    wl_callback_add_listener(m_onDemandCheck, &answered, this);
    client->flush();
}

void LayerShellMirror::pointerPressed(wl_surface *surface)
{
    if (surface != m_surface || !m_keyboardLetGo || !m_layerSurface)
        return;
    m_keyboardLetGo = false;
    applyKeyboard();
    wl_surface_commit(m_surface);
    WaylandClient::instance()->flush();
}

// Asks for the keyboard once the compositor has said where it went, unless
// the program has it.
void LayerShellMirror::checkKeyboard()
{
    if (m_keyboardCheck || !m_layerSurface)
        return;
    WaylandClient *client = WaylandClient::instance();
    m_keyboardCheck = wl_display_sync(client->display());
    static const wl_callback_listener answered = {[](void *data, wl_callback *callback, uint32_t) {
        auto *self = static_cast<LayerShellMirror *>(data);
        wl_callback_destroy(callback);
        self->m_keyboardCheck = nullptr;
        // Asked at most every quarter second, every second after the first
        // refusals: another program insisting the same way would otherwise
        // keep both busy.
        const qint64 pauseMs = self->m_reclaims < 8 ? 250 : 1000;
        const qint64 since = self->m_lastReclaim.isValid() ? self->m_lastReclaim.elapsed() : pauseMs;
        if (since >= pauseMs)
            self->reclaimKeyboard();
        else
            self->m_reclaimPause.start(int(pauseMs - since));
    }};
    wl_callback_add_listener(m_keyboardCheck, &answered, this);
    client->flush();
}

// The shown surface that wants every key and asks once `lost` lost the
// keyboard: `lost` itself, else the one that had the keyboard last, else the
// one on the first screen.
LayerShellMirror *LayerShellMirror::keyboardClaimant(wl_surface *lost)
{
    const auto claims = [](const LayerShellMirror *mirror) {
        return mirror && mirror->m_keyboard == Keyboard::exclusive && mirror->m_layerSurface && mirror->m_attached;
    };
    LayerShellMirror *first = nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (LayerShellMirror *mirror : std::as_const(mirrors())) {
        if (!claims(mirror))
            continue;
        if (mirror->m_surface == lost)
            return mirror;
        if (!first || screens.indexOf(mirror->m_screen) < screens.indexOf(first->m_screen))
            first = mirror;
    }
    return claims(lastKeyboardHolder()) ? lastKeyboardHolder().data() : first;
}

void LayerShellMirror::reclaimKeyboard()
{
    WaylandInputForwarder *input = WaylandInputForwarder::instance();
    if (!m_layerSurface || m_keyboard != Keyboard::exclusive || !input)
        return;
    if (input->programHasKeyboard() || !input->seatHasKeyboard()) {
        m_reclaims = 0;
        return;
    }
    ++m_reclaims;
    m_lastReclaim.start();
    askAgain();
    // KWin may refuse (its window switcher, open while Alt is held, then
    // activates the window chosen): asked again until the keyboard comes.
    checkKeyboard();
}

void LayerShellMirror::takeKeyboard()
{
    WaylandInputForwarder *input = WaylandInputForwarder::instance();
    if (!m_layerSurface || !m_attached || m_keyboard != Keyboard::exclusive || !input || !input->seatHasKeyboard()
        || input->keyboardTarget() == m_handle)
        return;
    askAgain();
}

// KWin activates a surface whose keyboard interactivity changes to one that
// takes keys, and sway gives the keyboard to the surface of the output whose
// layers changed last; the same value again would be no change.
void LayerShellMirror::askAgain()
{
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_commit(m_surface);
    applyKeyboard();
    wl_surface_commit(m_surface);
    WaylandClient::instance()->flush();
}

bool LayerShellMirror::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parentWindow) {
        // A sub-surface goes before the surface it belongs to, and is made
        // again on the next one.
        if (event->type() == QEvent::Hide)
            destroySurface();
        else if (event->type() == QEvent::Show || event->type() == QEvent::Expose)
            schedule();
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Hide:
            m_painted = false;
            schedule();
            break;
        case QEvent::Paint:
            // Only a paint proves the backing store holds a buffer: an update
            // request may come before the window is exposed, with nothing drawn.
            m_painted = true;
            schedule();
            break;
        case QEvent::Show:
            // Before its own surface, so that the catchers lie beneath it.
            if (m_window->windowType() == Qt::Popup)
                OutsideClickCatcher::beneath(m_window);
            schedule();
            break;
        case QEvent::UpdateRequest:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
        case QEvent::WindowStateChange:
            // After the window has painted: the copy follows in the same turn.
            schedule();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LayerShellMirror::schedule()
{
    m_coalesce.start();
}

QScreen *LayerShellMirror::targetScreen() const
{
    // An unmapped window's screen is what Qt was told; a window placed by
    // its frame (a menu, a notice) belongs where its centre is.
    if (!m_fillsOutput)
        if (QScreen *at = QGuiApplication::screenAt(m_window->geometry().center()))
            return at;
    return m_handle ? m_handle->screen() : nullptr;
}

QRect LayerShellMirror::frameOn(const QScreen *screen) const
{
    return m_fillsOutput ? QRect(QPoint(), screen->geometry().size()) : m_window->geometry().translated(-screen->geometry().topLeft());
}

LayerShellMirror *LayerShellMirror::attachAbove(QWidget *window, QWindow *beneath)
{
    WaylandClient *client = WaylandClient::instance();
    if (!window || !beneath || !client || !client->offers("wl_subcompositor") || !client->offers("wl_shm"))
        return nullptr;
    auto *mirror = window->findChild<LayerShellMirror *>(QString(), Qt::FindDirectChildrenOnly);
    if (!mirror)
        mirror = new LayerShellMirror(window, Layer::overlay, false);
    if (LayerShellMirror *parent = of(beneath))
        mirror->attachTo(parent, nullptr, true);
    else
        mirror->attachTo(nullptr, beneath, true);
    return mirror;
}

void LayerShellMirror::placeBeneath(LayerShellMirror *above)
{
    if (above != this)
        attachTo(above, nullptr, false);
}

void LayerShellMirror::attachTo(LayerShellMirror *parent, QWindow *parentWindow, bool over)
{
    if (parent == m_above && parentWindow == m_parentWindow && over == m_overParent)
        return;
    if (m_above)
        disconnect(m_above, nullptr, this, nullptr);
    if (m_parentWindow)
        m_parentWindow->removeEventFilter(this);
    m_above = parent;
    m_parentWindow = parentWindow;
    m_overParent = over;
    if (parent) {
        // Made again with each surface of its parent, placed again as it moves.
        connect(parent, &LayerShellMirror::surfaceChanged, this, [this] { destroySurface(); schedule(); });
        connect(parent, &LayerShellMirror::moved, this, &LayerShellMirror::schedule);
        connect(parent, &QObject::destroyed, this, [this] { destroySurface(); schedule(); });
    }
    // Qt makes the window's own surface as it shows and drops it as it hides.
    if (parentWindow)
        parentWindow->installEventFilter(this);
    destroySurface();
    schedule();
}

bool LayerShellMirror::hasParent() const { return m_above || m_parentWindow; }

wl_surface *LayerShellMirror::parentSurface() const
{
    if (m_above)
        return m_above->m_surface;
    return m_parentWindow && m_parentWindow->isVisible() ? WaylandClient::surface(m_parentWindow) : nullptr;
}

QScreen *LayerShellMirror::parentScreen() const
{
    if (m_above)
        return m_above->m_screen;
    return m_parentWindow ? m_parentWindow->screen() : nullptr;
}

// The parent's top left, relative to its output.
QPoint LayerShellMirror::parentOrigin() const
{
    if (m_above)
        return m_above->m_placed.topLeft();
    const QScreen *screen = parentScreen();
    return m_parentWindow && screen ? m_parentWindow->geometry().topLeft() - screen->geometry().topLeft() : QPoint();
}

void LayerShellMirror::update()
{
    QWidget *window = m_window;
    if (!window || !window->isVisible() || !m_handle) {
        if (!keepsKeyboardUntilACoverShows())
            destroySurface();
        return;
    }
    if (m_keptSince.isValid())
        destroySurface(); // shown again while kept: made anew, taking input again
    if (hasParent()) {
        // Waits for its parent's surface, on the parent's output.
        wl_surface *parent = parentSurface();
        if (!parent || !parentScreen() || (m_surface && parent != m_parentSurface)) {
            destroySurface();
            if (!parent || !parentScreen())
                return;
        }
        if (!m_surface)
            createSubsurface();
        if (!m_surface)
            return;
    }
    QScreen *screen = hasParent() ? m_screen.data() : targetScreen();
    if (screen != m_screen)
        destroySurface();
    if (!m_surface) {
        if (screen)
            createSurface(screen);
        return;
    }
    // The compositor answers the first commit with a configure; frames wait
    // for it, and for the last one to be shown.
    if (!m_configured || m_frame) {
        m_dirty = m_frame != nullptr;
        return;
    }
    m_dirty = false;
    const QRect frame = frameOn(screen);
    if (frame.isEmpty())
        return;
    if (m_subsurface) {
        placeSubsurface(frame);
    } else if (frame != m_placed && !m_fillsOutput) {
        place(frame, screen);
    }
    const bool moved = frame.topLeft() != m_placed.topLeft();
    m_placed = frame;
    if (moved)
        emit this->moved();
    const QImage picture = windowPicture(window, m_painted);
    Buffer *buffer = freeBuffer(picture.size());
    if (!buffer) {
        m_dirty = true; // both in use: again after a release
        return;
    }
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(buffer->data + size_t(y) * size_t(picture.width()) * 4, picture.constScanLine(y), size_t(picture.width()) * 4);
    buffer->busy = true;
    const int scale = qMax(1, qRound(window->devicePixelRatio()));
    wl_surface_set_buffer_scale(m_surface, scale);
    wl_surface_attach(m_surface, buffer->buffer, 0, 0);
    wl_surface_damage(m_surface, 0, 0, INT32_MAX, INT32_MAX);
    m_frame = wl_surface_frame(m_surface);
    static const wl_callback_listener frameDone = {[](void *data, wl_callback *callback, uint32_t) {
        auto *self = static_cast<LayerShellMirror *>(data);
        wl_callback_destroy(callback);
        self->m_frame = nullptr;
        if (self->m_dirty)
            self->schedule();
    }};
    wl_callback_add_listener(m_frame, &frameDone, this);
    wl_surface_commit(m_surface);
    const bool firstPicture = !m_attached;
    m_attached = true;
    WaylandClient::instance()->flush();
    if (firstPicture && m_keyboard == Keyboard::onDemand && !m_window->testAttribute(Qt::WA_ShowWithoutActivating)
        && !m_window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) && m_window->windowType() != Qt::Popup)
        checkOnDemandKeyboard(OnDemandCheck::shown);
    if (firstPicture && m_keyboard == Keyboard::exclusive) {
        // Asks where the keyboard is: KWin may have handed it to another
        // program while the cover was coming. Surfaces kept for it may go,
        // first: the answer then tells where the keyboard went after them.
        KeyboardHoldSurface::release();
        checkKeyboard();
        for (LayerShellMirror *mirror : std::as_const(mirrors()))
            if (mirror->m_keptSince.isValid())
                mirror->schedule();
    }
}

// A hidden window's surface that has the keyboard (a menu whose item started
// a rest) stays as it is, taking no input, until a cover that wants every key
// shows: gone at once, it would let KWin hand the keyboard back to the window
// beneath the covers until they show. Kept a few seconds at most.
bool LayerShellMirror::keepsKeyboardUntilACoverShows()
{
    constexpr qint64 mostMs = 5000;
    if (!m_surface || m_fillsOutput || m_subsurface)
        return false;
    WaylandInputForwarder *input = WaylandInputForwarder::instance();
    if (!m_keptSince.isValid() && (!input || !m_handle || input->keyboardTarget() != m_handle))
        return false;
    const auto coverComing = [](const LayerShellMirror *mirror) {
        return mirror->m_fillsOutput && mirror->m_keyboard == Keyboard::exclusive && mirror->m_window
               && mirror->m_window->isVisible() && !mirror->m_attached;
    };
    const bool coming = std::any_of(mirrors().cbegin(), mirrors().cend(), coverComing);
    if (!coming || (m_keptSince.isValid() && m_keptSince.elapsed() >= mostMs))
        return false;
    if (!m_keptSince.isValid()) {
        m_keptSince.start();
        // Keys typed meanwhile reach no hidden window.
        input->removeSurface(m_surface);
        QTimer::singleShot(mostMs, this, &LayerShellMirror::schedule);
    }
    return true;
}

void LayerShellMirror::place(const QRect &frame, const QScreen *screen)
{
    uint32_t anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
    QMargins margins(frame.x(), frame.y(), 0, 0);
    if (m_layer == Layer::top) {
        // Held at the nearest edges: a panel there moves the surface inwards
        // by its own breadth (a notice in the top right corner goes beneath
        // a bar at the top, beside a dock at the right).
        const QSize output = screen->geometry().size();
        const int right = output.width() - frame.x() - frame.width();
        const int bottom = output.height() - frame.y() - frame.height();
        const bool atRight = right < frame.x();
        const bool atBottom = bottom < frame.y();
        anchor = (atRight ? ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT : ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT)
                 | (atBottom ? ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM : ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
        margins = QMargins(atRight ? 0 : frame.x(), atBottom ? 0 : frame.y(), atRight ? right : 0, atBottom ? bottom : 0);
    }
    zwlr_layer_surface_v1_set_anchor(m_layerSurface, anchor);
    zwlr_layer_surface_v1_set_size(m_layerSurface, uint32_t(qMax(1, frame.width())), uint32_t(qMax(1, frame.height())));
    zwlr_layer_surface_v1_set_margin(m_layerSurface, margins.top(), margins.right(), margins.bottom(), margins.left());
}

void LayerShellMirror::createSurface(QScreen *screen)
{
    WaylandClient *client = WaylandClient::instance();
    zwlr_layer_shell_v1 *shell = client ? client->layerShell() : nullptr;
    wl_output *output = WaylandClient::output(screen);
    if (!client || !shell || !client->compositor() || !output)
        return;
    m_screen = screen;
    m_surface = wl_compositor_create_surface(client->compositor());
    applyBlur();
    const uint32_t layer = m_layer == Layer::top ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
    m_layerSurface = zwlr_layer_shell_v1_get_layer_surface(shell, m_surface, output, layer, "nimbrella");
    static const zwlr_layer_surface_v1_listener listener = {
        [](void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t, uint32_t) {
            auto *self = static_cast<LayerShellMirror *>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            if (!self->m_configured) {
                self->m_configured = true;
                self->schedule();
            }
        },
        [](void *data, zwlr_layer_surface_v1 *) {
            // The output went away: the window follows its own screen change.
            static_cast<LayerShellMirror *>(data)->destroySurface();
        },
    };
    zwlr_layer_surface_v1_add_listener(m_layerSurface, &listener, this);
    const QRect frame = frameOn(screen);
    if (m_fillsOutput) {
        zwlr_layer_surface_v1_set_anchor(m_layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                                             | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(m_layerSurface, 0, 0);
    } else {
        place(frame, screen);
    }
    // Above windows only, panels and bars keep the surface off themselves;
    // above everything, it lies over them.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface, m_layer == Layer::top ? 0 : -1);
    applyKeyboard();
    applyInputRegion();
    m_placed = frame;
    forwardInput();
    wl_surface_commit(m_surface);
    client->flush();
    emit surfaceChanged();
}

void LayerShellMirror::createSubsurface()
{
    WaylandClient *client = WaylandClient::instance();
    wl_subcompositor *subcompositor = client ? client->subcompositor() : nullptr;
    if (!subcompositor || !client->compositor())
        return;
    m_screen = parentScreen();
    m_parentSurface = parentSurface();
    m_surface = wl_compositor_create_surface(client->compositor());
    m_subsurface = wl_subcompositor_get_subsurface(subcompositor, m_surface, m_parentSurface);
    if (m_overParent)
        wl_subsurface_place_above(m_subsurface, m_parentSurface);
    else
        wl_subsurface_place_below(m_subsurface, m_parentSurface);
    // Its pictures show as they come, not with its parent's.
    wl_subsurface_set_desync(m_subsurface);
    m_configured = true; // no configure comes for a sub-surface
    applyInputRegion();
    m_offset.reset();
    placeSubsurface(frameOn(m_screen));
    forwardInput();
    client->flush();
}

void LayerShellMirror::placeSubsurface(const QRect &frame)
{
    if (!m_parentSurface || m_parentSurface != parentSurface())
        return;
    const QPoint offset = frame.topLeft() - parentOrigin();
    if (offset == m_offset)
        return;
    m_offset = offset;
    wl_subsurface_set_position(m_subsurface, offset.x(), offset.y());
    // A position takes effect with the parent's next commit; Qt commits its
    // own surface whole, so a commit between its frames hands over nothing else.
    wl_surface_commit(m_parentSurface);
}

void LayerShellMirror::forwardInput()
{
    if (WaylandInputForwarder *input = WaylandInputForwarder::instance()) {
        QPointer<LayerShellMirror> self(this);
        input->addSurface(m_surface, m_handle, [self]() -> QPoint {
            return self && self->m_screen ? self->m_screen->geometry().topLeft() + self->m_placed.topLeft() : QPoint();
        });
    }
}

void LayerShellMirror::destroySurface()
{
    if (m_frame) {
        wl_callback_destroy(m_frame);
        m_frame = nullptr;
    }
    if (m_keyboardCheck) {
        wl_callback_destroy(m_keyboardCheck);
        m_keyboardCheck = nullptr;
    }
    if (m_onDemandCheck) {
        wl_callback_destroy(m_onDemandCheck);
        m_onDemandCheck = nullptr;
    }
    m_keyboardLetGo = false;
    m_reclaimPause.stop();
    if (m_surface && !m_keptSince.isValid())
        if (WaylandInputForwarder *input = WaylandInputForwarder::instance())
            input->removeSurface(m_surface);
    // Gone with the keyboard, which the compositor hands on without a leave.
    const bool hadKeyboard = m_keptSince.isValid();
    m_keptSince.invalidate();
    if (m_subsurface) {
        wl_subsurface_destroy(m_subsurface);
        m_subsurface = nullptr;
    }
    m_parentSurface = nullptr;
    if (m_blur) {
        org_kde_kwin_blur_release(m_blur);
        m_blur = nullptr;
    }
    if (m_layerSurface) {
        zwlr_layer_surface_v1_destroy(m_layerSurface);
        m_layerSurface = nullptr;
    }
    if (m_surface) {
        wl_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    // Buffers the compositor still holds are dropped with the surface.
    for (Buffer &b : m_buffers)
        releaseBuffer(b);
    m_configured = false;
    m_attached = false;
    m_dirty = false;
    m_screen = nullptr;
    m_placed = QRect();
    if (WaylandClient *client = WaylandClient::instance())
        client->flush();
    if (hadKeyboard)
        if (LayerShellMirror *claimant = keyboardClaimant(nullptr))
            claimant->checkKeyboard();
}

LayerShellMirror::Buffer *LayerShellMirror::freeBuffer(const QSize &size)
{
    for (Buffer &b : m_buffers) {
        if (b.busy)
            continue;
        if (b.size == size && b.buffer)
            return &b;
    }
    for (Buffer &b : m_buffers) {
        if (b.busy)
            continue;
        releaseBuffer(b);
        if (!WaylandClient::instance()->createShmBuffer(size, b))
            return nullptr;
        b.owner = this;
        static const wl_buffer_listener released = {[](void *data, wl_buffer *) {
            auto *buffer = static_cast<Buffer *>(data);
            buffer->busy = false;
            if (buffer->owner->m_dirty)
                buffer->owner->schedule();
        }};
        wl_buffer_add_listener(b.buffer, &released, &b);
        return &b;
    }
    return nullptr;
}

void LayerShellMirror::releaseBuffer(Buffer &b)
{
    WaylandClient::destroyShmBuffer(b);
    b = Buffer();
}
