#pragma once

#include <QString>

class QWindow;

// The Wayland side of WindowActivation: xdg-activation, which Qt 6.4 uses
// only with a token it requests itself from a window that has the focus
// (none has, for a program in the tray). With the launch's token the
// compositor hands the focus over; without one a token is requested for the
// window itself, which compositors that check input serials (mutter, KWin)
// may answer with attention instead of the focus.
namespace XdgActivation {
// From now on each click and key in the program's windows asks for a token,
// which a window activated just after takes.
void followUserInput();
// `wasShown`: the window was shown before this showing, so it is mapped.
void activate(QWindow *window, const QString &token, bool wasShown);
} // namespace XdgActivation
