#pragma once

#include "platform/DisplaySystem.h"

#include <QHash>

#include <optional>

// Displays that a test adds, removes and moves. Every change is announced at once.
class FakeDisplaySystem final : public DisplaySystem
{
    Q_OBJECT
public:
    explicit FakeDisplaySystem(QObject *parent = nullptr);

    QList<DisplayInfo> displays() const override;
    // The picture set for the display; none (as on Wayland) until one is set.
    QImage grabDisplay(const DisplayInfo &display) const override;

    // Adds a display; an id of 0 picks the next free one. Returns the id.
    quint32 addDisplay(DisplayInfo display);
    // The common case: a display of the given size to the right of the others.
    quint32 addDisplay(const QString &name, QSize size, bool builtIn = false);
    void removeDisplay(quint32 id);
    void moveDisplay(quint32 id, const QRect &frame);
    void setMain(quint32 id);
    void setMirror(quint32 id, quint32 mirrorOf);
    void clear();
    // What grabDisplay returns for a display; a null image takes it back.
    void setContents(quint32 id, const QImage &contents);
    int grabCount() const { return m_grabs; }
    void showOnAllWorkspaces(QWindow *window) override { m_allWorkspaces.append(window); }
    // Whether the window was asked to show on every workspace.
    bool isOnAllWorkspaces(const QWindow *window) const { return window && m_allWorkspaces.contains(window); }
    void showAbove(QWindow *window, QWindow *beneath) override { m_above.insert(window, beneath); }
    // The window `window` was last asked to lie above, if any.
    const QWindow *shownAbove(const QWindow *window) const { return m_above.value(window); }
    void popUpMenu(QMenu *menu, QPoint fallback) override
    {
        m_poppedUp.append(menu);
        DisplaySystem::popUpMenu(menu, fallback);
    }
    // Whether `menu` was opened as the session's own pop-up menu.
    bool wasPoppedUp(const QMenu *menu) const { return menu && m_poppedUp.contains(menu); }
    // As on Wayland: the pointer is told only over the program's own windows.
    void setTellsPointerEverywhere(bool tells) { m_tellsPointer = tells; }
    bool tellsPointerEverywhere() const override { return m_tellsPointer; }
    void setPassesPointer(QWindow *window, bool passes, const QRegion &kept) override
    {
        m_passesPointer.insert(window, passes ? std::optional<QRegion>(kept) : std::nullopt);
    }
    // Where the window last took clicks while passing the rest, unset while
    // it takes them all.
    std::optional<QRegion> keptForClicks(const QWindow *window) const { return m_passesPointer.value(window); }
    // As on X11: the pointer hides whatever window lies beneath it.
    bool setPointerHidden(bool hidden) override
    {
        m_pointerHidden = hidden;
        return true;
    }
    bool isPointerHidden() const { return m_pointerHidden; }

private:
    QList<DisplayInfo> m_displays;
    QHash<quint32, QImage> m_contents;
    mutable int m_grabs = 0;
    QList<const QWindow *> m_allWorkspaces;
    QHash<const QWindow *, const QWindow *> m_above;
    QList<const QMenu *> m_poppedUp;
    bool m_tellsPointer = true;
    QHash<const QWindow *, std::optional<QRegion>> m_passesPointer;
    quint32 m_nextId = 1;
    bool m_pointerHidden = false;
};
