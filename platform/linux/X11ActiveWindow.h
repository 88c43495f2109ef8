#pragma once

#include "platform/ActiveWindow.h"

#include <QAbstractNativeEventFilter>

#include <memory>

// The active window as the window manager names it on the root window
// (_NET_ACTIVE_WINDOW), followed through its property changes.
class X11ActiveWindow final : public ActiveWindow, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // None where no window manager names the active window (or no X server).
    static std::unique_ptr<X11ActiveWindow> offered();
    ~X11ActiveWindow() override;

    std::optional<Window> current() const override;
    // _NET_ACTIVE_WINDOW asked of the window manager as a pager asks it,
    // which focus-stealing prevention lets through; only for a window still shown.
    bool requestActivation(quint64 id) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11ActiveWindow(quint32 root, quint32 activeAtom, quint32 pidAtom);

    quint32 m_root;
    quint32 m_activeAtom;
    quint32 m_pidAtom;
};
