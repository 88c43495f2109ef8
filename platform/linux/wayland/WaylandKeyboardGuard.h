#pragma once

#include "platform/KeyboardGuard.h"
#include "platform/linux/GnomeShortcutsPermission.h"
#include "platform/linux/Logind.h"
#include "platform/linux/wayland/KeyboardShortcutsInhibitor.h"
#include "platform/linux/wayland/LayerShellMirror.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

// Keyboard protection in a Wayland session, where no client may take the
// keyboard from others. A cover shown in the overlay layer (wlroots, KWin)
// takes every key of the seat while protected; the compositor is also asked
// to hold its own key bindings back while the cover has the keyboard
// (keyboard-shortcuts-inhibit), on every cover: the compositor may hand the
// keyboard to another cover (sway gives it to the overlay surface of the
// last output it lays out, as when a notice appears there; GNOME to the
// cover shown last, and to another one clicked); on GNOME, which asks the
// user first, the others ask once it has allowed the first. Unavailable
// where the compositor offers neither.
class WaylandKeyboardGuard final : public KeyboardGuard
{
    Q_OBJECT
public:
    explicit WaylandKeyboardGuard(QObject *parent = nullptr) : KeyboardGuard(parent)
    {
        // Allowed (or allowed before): the other covers ask too, answered
        // from what GNOME stored.
        connect(&m_inhibitor, &KeyboardShortcutsInhibitor::activeChanged, this, [this](bool active) {
            if (!active || !awaitsAnswer())
                return;
            m_granted = true;
            holdBackOnOtherCovers();
        });
        // GNOME asks the user, and tells a refusal only to its permission store.
        if (!LayerShellMirror::isOffered() && KeyboardShortcutsInhibitor::isOffered()
            && qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')).contains(QLatin1String("GNOME"))) {
            m_permission = new GnomeShortcutsPermission(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"), this);
            connect(m_permission, &GnomeShortcutsPermission::answerChanged, this, &KeyboardGuard::refusalChanged);
        }
    }

    bool isAvailable() const override { return KeyboardShortcutsInhibitor::isOffered() || LayerShellMirror::isOffered(); }
    bool grab(QWindow *window) override
    {
        LayerShellMirror *mirror = LayerShellMirror::of(window);
        // A cover the compositor shows nothing of yet can hold nothing: asked
        // again once it shows. Asking and taking it back at each retry sent
        // requests that a busy compositor left unread until the connection
        // overflowed.
        if (mirror && !mirror->isShown())
            return false;
        if (m_mirror && m_mirror != mirror)
            m_mirror->setKeyboard(restingKeyboard(m_mirror));
        m_mirror = mirror;
        if (mirror)
            mirror->setKeyboard(LayerShellMirror::Keyboard::exclusive);
        // Held for another cover now (the one that has the focus): its own
        // inhibitor goes first, as a second one for a surface is a protocol
        // error that ends the connection.
        std::erase_if(m_otherCovers, [window](const std::unique_ptr<KeyboardShortcutsInhibitor> &inhibitor) {
            return inhibitor->window() == window;
        });
        // GNOME puts its question up for each surface that asks before the
        // user's answer is stored, and a request taken back leaves its
        // question up: the cover that asked first keeps the request until
        // the answer is in.
        const bool inhibited = awaitsAnswer() || m_inhibitor.inhibit(window);
        m_holder = window;
        holdBackOnOtherCovers();
        // Asked once what the caller does next (a stand-in panel that held the
        // keyboard closing, when KWin gives it back to the window beneath) has
        // gone out: an exclusive cover already shown asks for nothing by itself.
        if (mirror)
            QTimer::singleShot(0, mirror, &LayerShellMirror::askForKeyboard);
        return mirror ? mirror->isShown() : inhibited;
    }
    void release() override
    {
        if (m_mirror)
            m_mirror->setKeyboard(restingKeyboard(m_mirror));
        m_mirror = nullptr;
        m_inhibitor.release();
        m_holder = nullptr;
        m_otherCovers.clear();
        m_granted = false;
        disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WaylandKeyboardGuard::holdBackOnOtherCovers);
    }
    bool isHeld() const override
    {
        if (m_mirror)
            return m_mirror->isShown();
        return m_inhibitor.window() && m_inhibitor.window()->isVisible();
    }
    void lockSession() override { Logind::lockSession(); }
    // A keyboard leaving the seat (unplugged, reconnecting) takes the focus
    // away from every client just as another program's window would.
    bool focusLossMeansAnotherProgram() const override { return false; }
    bool isRefused() const override
    {
        return m_permission && m_permission->answer() == GnomeShortcutsPermission::Answer::denied;
    }

    // The window asked for, and whether the compositor holds its bindings back now.
    QWindow *window() const { return m_inhibitor.window(); }
    bool isActive() const { return m_inhibitor.isActive(); }

private slots:
    void holdBackOnOtherCovers();

private:
    // Without layer shell (GNOME) no cover but the first asks until GNOME
    // has allowed it. A refusal brings no answer at all: nothing more is
    // asked until the hold ends.
    bool awaitsAnswer() const { return !LayerShellMirror::isOffered() && !m_granted && m_inhibitor.window(); }
    // The program's covers as the compositor shows them.
    static QList<QWindow *> covers();
    // A cover holds the keyboard for the whole rest, protected or not.
    static LayerShellMirror::Keyboard restingKeyboard(const LayerShellMirror *mirror)
    {
        return mirror->fillsOutput() ? LayerShellMirror::Keyboard::exclusive : LayerShellMirror::Keyboard::onDemand;
    }

    KeyboardShortcutsInhibitor m_inhibitor;
    QPointer<LayerShellMirror> m_mirror;
    QPointer<QWindow> m_holder;
    std::vector<std::unique_ptr<KeyboardShortcutsInhibitor>> m_otherCovers;
    bool m_granted = false;
    GnomeShortcutsPermission *m_permission = nullptr;
};

inline QList<QWindow *> WaylandKeyboardGuard::covers()
{
    QList<QWindow *> windows;
    if (LayerShellMirror::isOffered()) {
        for (LayerShellMirror *cover : LayerShellMirror::outputCovers())
            if (cover->window() && cover->surface())
                windows.append(cover->window());
        return windows;
    }
    // Without layer shell (mutter) a cover is a window of the program's own
    // shown full screen.
    const QWindowList all = QGuiApplication::topLevelWindows();
    for (QWindow *window : all)
        if (window->isVisible() && window->windowStates().testFlag(Qt::WindowFullScreen))
            windows.append(window);
    return windows;
}

inline void WaylandKeyboardGuard::holdBackOnOtherCovers()
{
    if (!m_holder || awaitsAnswer())
        return;
    const QList<QWindow *> windows = covers();
    // A cover gone, or shown on a new surface, which ended its inhibitor.
    std::erase_if(m_otherCovers, [&](const std::unique_ptr<KeyboardShortcutsInhibitor> &inhibitor) {
        return !windows.contains(inhibitor->window());
    });
    // The compositor hands the keyboard to a cover as it likes (GNOME gives
    // it to the last one shown); one shown later is held back too.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WaylandKeyboardGuard::holdBackOnOtherCovers,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    for (LayerShellMirror *cover : LayerShellMirror::outputCovers())
        // After the mirror's own answer to a new surface (which releases an
        // inhibitor on the old one), so queued.
        connect(cover, &LayerShellMirror::surfaceChanged, this, &WaylandKeyboardGuard::holdBackOnOtherCovers,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    for (QWindow *window : windows) {
        // The first request's cover: the holder, or the cover that asked
        // before GNOME had answered.
        if (window == m_inhibitor.window())
            continue;
        const bool held = std::any_of(m_otherCovers.cbegin(), m_otherCovers.cend(),
                                      [&](const auto &inhibitor) { return inhibitor->window() == window; });
        if (held)
            continue;
        auto inhibitor = std::make_unique<KeyboardShortcutsInhibitor>();
        if (inhibitor->inhibit(window))
            m_otherCovers.push_back(std::move(inhibitor));
    }
}
