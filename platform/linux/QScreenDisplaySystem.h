#pragma once

#include "platform/DisplaySystem.h"

#include <QByteArray>
#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

// Displays from Qt's screens, with identity from XRandR (output ids and EDID)
// when the session is X11. A display without EDID is known by its output or
// monitor name; only a screen without a name falls back to "display-<n>".
class QScreenDisplaySystem : public DisplaySystem
{
    Q_OBJECT
public:
    // What RandR says of the output (or monitor) behind one screen.
    struct OutputFacts
    {
        quint32 id = 0;
        QString connector;
        QByteArray edid;
    };
    // RandR facts keyed by the name Qt gives each screen.
    using FactsSource = std::function<QHash<QString, OutputFacts>()>;

    explicit QScreenDisplaySystem(QObject *parent = nullptr);
    // `facts` replaces the X11 query (tests on platforms without X11).
    explicit QScreenDisplaySystem(FactsSource facts, QObject *parent = nullptr);
    ~QScreenDisplaySystem() override;

    QList<DisplayInfo> displays() const override;
    QImage grabDisplay(const DisplayInfo &display) const override;
    // From XRandR: online outputs sharing a CRTC or showing the same area.
    bool isMirroring() const override;
    // One online output: its CRTC and the area it shows.
    struct OnlineOutput
    {
        quint64 crtc = 0;
        QRect area;
    };
    static bool outputsMirror(const QList<OnlineOutput> &outputs);
    // _NET_WM_DESKTOP 0xFFFFFFFF, set before mapping and asked of the window manager.
    void showOnAllWorkspaces(QWindow *window) override;
    // On every workspace, and out of the program's window group.
    void showAsCover(QWindow *window) override;
    bool giveCoverKeyboard(QWindow *window) override;
    // The server's focus: the toolkit learns late, or not at all during a
    // grab, that another window took it.
    bool hasKeyboard(const QWindow *window) const override;
    bool letsCoversPlaceThemselves() const override;
    // _NET_WM_FULLSCREEN_MONITORS: the RandR monitor at `frame`'s corner.
    void askForDisplay(QWindow *window, const QRect &frame) override;
    bool isMapped(QWindow *window) const override;
    bool liesAt(QWindow *window, const QRect &frame) const override;
    void placeUnmanaged(QWindow *window, const QRect &frame) override;
    void keepAboveItsOwner(QWindow *window) override;
    // XFixes: the server keeps it hidden only while this connection lasts.
    bool setPointerHidden(bool hidden) override;
    // Where the cover is unmanaged, the card (unmanaged too) directly above it.
    void showAbove(QWindow *window, QWindow *beneath) override;

    // The stable identifier of a display known only by its output or monitor name.
    static QString nameIdentifier(const QString &name);
    // The numeric id of a display whose output has no RandR id, from its name.
    static quint32 fallbackId(const QString &name);

private:
    void watchScreen(QScreen *screen);
    void scheduleChange();
    void rebuild();
    void watchPanels(const char *displayName);
    void readPanelEvents();

    FactsSource m_facts;
    QList<DisplayInfo> m_displays;
    // Identifiers given to EDID-identified monitors, by EDID identity and
    // screen: a twin keeps its identifier while the other comes and goes.
    QHash<QString, QString> m_edidIdentifiers;
    QTimer m_coalesce;
    // Panels come, go and grow (a tray host widens as icons embed) without
    // any screen change: a connection of our own hears the top-level windows
    // map, unmap and move, and their strips are read again at most this often.
    _XDisplay *m_panelWatch = nullptr;
    std::unique_ptr<QSocketNotifier> m_panelEvents;
    QTimer m_panelsMoved;
    bool m_pointerHidden = false;
};
