#pragma once

// A window of the test's own beneath the covers, for tests that type on a
// real X server.
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTest>

// Xlib's macros clash with gtest's and Qt's names: include this last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// A window of the test's own that writes down what is typed into it.
class KeyLog
{
public:
    // A white one, as the user's own windows mostly are, shows where it lies.
    explicit KeyLog(const QRect &place = QRect(0, 0, 200, 100), bool white = false)
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), place.x(), place.y(), unsigned(place.width()),
                                       unsigned(place.height()), 0, 0, white ? WhitePixel(m_display, DefaultScreen(m_display)) : 0);
        XStoreName(m_display, m_window, "keylog");
        // Where it asked to be, as a user's -geometry does.
        XSizeHints hints = {};
        hints.flags = USPosition | USSize;
        hints.x = place.x();
        hints.y = place.y();
        hints.width = place.width();
        hints.height = place.height();
        XSetWMNormalHints(m_display, m_window, &hints);
        XSelectInput(m_display, m_window, KeyPressMask | FocusChangeMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~KeyLog() { XCloseDisplay(m_display); }
    unsigned long window() const { return m_window; }
    // What reached the window of keys the server has taken in so far (a
    // finished xdotool's among them): the round trip brings every event the
    // server sent before it, however slowly this process runs.
    QString typed()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == FocusIn || event.type == FocusOut)
                focusChanged(event.xfocus);
            // As many toolkits do, it takes no key another program sent it
            // (XSendEvent) rather than typed.
            if (event.type != KeyPress || event.xkey.send_event)
                continue;
            char text[8] = {};

            KeySym sym = 0;
            const int length = XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
            m_typed += QString::fromLatin1(text, length);
        }
        return m_typed;
    }
    void clear()
    {
        typed();
        m_typed.clear();
    }
    // Once the keyboard is held, 'a' typed into it reaches it no more. A try
    // during which the window lost the focus, even for a moment (the window
    // manager handing it on as a screen locker goes), proves nothing; nor
    // does one while the grab that expectGrabEnds() saw has not ended yet.
    bool keysAreHeld()
    {
        return QTest::qWaitFor([&] {
            focus();
            clear();
            m_focusLost = false;
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("a")});
            QTest::qWait(200);
            const bool held = typed().isEmpty() && !m_focusLost && hasFocus() && m_grabbed && !m_awaitingUngrab;
            clear();
            return held;
        }, 15000);
    }
    // The grab held now (another program's, a screen locker's) is not the
    // one keysAreHeld() looks for: that one comes after it.
    void expectGrabEnds()
    {
        typed();
        m_awaitingUngrab = true;
    }
    bool hasFocus()
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused == m_window;
    }
    void focus()
    {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

private:
    // The server tells the focused window when a grab takes the keyboard
    // from it and when it ends.
    void focusChanged(const XFocusChangeEvent &event)
    {
        if (event.detail == NotifyPointer || event.detail == NotifyPointerRoot || event.detail == NotifyDetailNone)
            return;
        if (event.type == FocusOut) {
            if (event.mode == NotifyGrab)
                m_grabbed = true;
            else if (event.mode != NotifyUngrab)
                m_focusLost = true;
            return;
        }
        if (event.mode == NotifyWhileGrabbed) {
            m_grabbed = true;
        } else if (event.mode == NotifyUngrab || event.mode == NotifyNormal) {
            m_grabbed = false;
            m_awaitingUngrab = false;
        }
    }

    Display *m_display = nullptr;
    Window m_window = 0;
    QString m_typed;
    bool m_focusLost = false;
    bool m_grabbed = false;
    bool m_awaitingUngrab = false;
};
