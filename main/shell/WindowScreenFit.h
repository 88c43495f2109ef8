#pragma once

#include "platform/DisplaySystem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <functional>

class QWindow;

// Keeps every framed top-level window (settings, editors, dialogs) within
// the available area of its screen, panels and title bar included: a window
// larger than that is shrunk, and what it shows scrolls. Frameless windows
// (covers, notices, panels) place themselves.
class WindowScreenFit : public QObject
{
    Q_OBJECT
public:
    // Watches the application's windows; once is enough.
    static void install();
    // Shrinks and moves one window into its screen's available area.
    static void fit(QWidget *window);
    // Fits a shown window again after its screen changed.
    static void refit(QWidget *window);
    // Takes the room on each screen from the displays' visible frames where
    // they are narrower than what Qt reports: with several X11 monitors Qt
    // ignores the panels (the work area spans them all).
    // Inline so that only a program that has the displays links them.
    static void useDisplayAreas(const DisplaySystem &displays)
    {
        // Not past the displays' end (a window hidden as the program quits).
        useAreas([displays = QPointer<const DisplaySystem>(&displays)](const QScreen *screen) {
            QRect area = screen->availableGeometry();
            if (!displays)
                return area;
            for (const DisplayInfo &display : displays->displays())
                if (display.screenName == screen->name() && display.frame == screen->geometry()) {
                    if (const QRect visible = area & display.visibleFrame; !visible.isEmpty())
                        area = visible;
                    break;
                }
            return area;
        });
    }
    static void useAreas(std::function<QRect(const QScreen *)> area);
    // The room windows have on `screen`.
    static QRect availableArea(const QScreen *screen);
    // Where the window's frame lies, as the window system last reported it:
    // QWidget's own copy of the frame's measures can lag behind on X11.
    static QRect frameOf(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    // The two halves of fit(): the size within the room, the place within it.
    static void shrink(QWidget *window);
    static void place(QWidget *window);
    static void centreOnScreen(QWidget *window);
    // Shown windows whose frame is not known yet.
    QHash<QWindow *, QPointer<QWidget>> m_framing;
    // Of those, dialogs Qt centred, with the size and the screen it centred
    // them for.
    struct Centred
    {
        QSize size;
        QPointer<QScreen> screen;
    };
    QHash<QWindow *, Centred> m_centred;
};
