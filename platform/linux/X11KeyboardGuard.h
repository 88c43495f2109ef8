#pragma once

#include "platform/KeyboardGuard.h"

#include <QPointer>

// The keyboard grab of X11 (XGrabKeyboard) by a cover window; locking goes
// through logind's session object. Unavailable without X11 (Wayland offers no
// grab to ordinary clients).
class X11KeyboardGuard final : public KeyboardGuard
{
    Q_OBJECT
public:
    using KeyboardGuard::KeyboardGuard;
    ~X11KeyboardGuard() override;

    bool isAvailable() const override;
    bool grab(QWindow *window) override;
    void release() override;
    bool isHeld() const override;
    void lockSession() override;

private:
    QPointer<QWindow> m_window;
};
