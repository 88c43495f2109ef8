/*
 * Builds the display lookups on displays(), which a subclass supplies, and gives the plain Qt
 * defaults for menus and window placement. Lookups ask for the list anew and return copies, so a
 * result does not follow later display changes.
 */
#include "platform/DisplaySystem.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>

std::optional<DisplayInfo> DisplaySystem::display(quint32 id) const
{
    for (const DisplayInfo &d : displays())
        if (d.id == id)
            return d;
    return std::nullopt;
}

std::optional<DisplayInfo> DisplaySystem::displayWithIdentifier(const QString &identifier) const
{
    for (const DisplayInfo &d : displays())
        if (d.identifier == identifier)
            return d;
    return std::nullopt;
}

std::optional<DisplayInfo> DisplaySystem::mainDisplay() const
{
    const auto all = displays();
    for (const DisplayInfo &d : all)
        if (d.main)
            return d;
    // With no display marked main the first stands in, as the list puts the main one first.
    if (!all.isEmpty())
        return all.first();
    return std::nullopt;
}

QScreen *DisplaySystem::screenFor(const DisplayInfo &display)
{
    if (!qGuiApp)
        return nullptr;
    const auto screens = QGuiApplication::screens();
    for (QScreen *s : screens)
        if (s->name() == display.screenName)
            return s;
    // Only when no name matches does an exact geometry decide; screens sharing one geometry give
    // the first.
    for (QScreen *s : screens)
        if (s->geometry() == display.frame)
            return s;
    return nullptr;
}

bool DisplaySystem::hasKeyboard(const QWindow *window) const { return window && QGuiApplication::focusWindow() == window; }

bool DisplaySystem::isMirroring() const
{
    const QList<DisplayInfo> all = displays();
    if (all.size() < 2)
        return false;
    return std::any_of(all.cbegin(), all.cend(), [](const DisplayInfo &d) { return d.mirrorOf != 0; });
}

void DisplaySystem::popUpMenu(QMenu *menu, QPoint fallback)
{
    // popup() returns without waiting for a choice, so the menu must outlive this call.
    menu->popup(fallback);
}

void DisplaySystem::placeWindow(QWidget *window, QPoint origin)
{
    window->move(origin);
}

std::optional<QRect> DisplaySystem::shownFrame(const QWidget *window) const
{
    if (!window)
        return std::nullopt;
    return window->frameGeometry();
}

QScreen *DisplaySystem::screenOf(const QWidget *window) const
{
    if (!window)
        return nullptr;
    // The middle decides for a window across two displays: at x 1600 and 800 wide, its centre is
    // 1999, past a 1920-wide left display. Without a frame, or with the centre on no screen, Qt's
    // own record answers.
    if (const std::optional<QRect> frame = shownFrame(window))
        if (QScreen *screen = QGuiApplication::screenAt(frame->center()))
            return screen;
    return window->screen();
}

void DisplaySystem::popUpMenuOver(QMenu *menu, QPoint at, QWindow *over)
{
    Q_UNUSED(over);
    menu->popup(at);
}
