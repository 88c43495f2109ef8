#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointer>
#include <QWindow>

// Keeps each window shown above an unmanaged one (a card on a cover that
// left the window manager for mouse-through) directly above it in the
// server's stacking order: no window manager stacks its windows over one it
// does not manage, so the window is unmanaged too, and is put back above
// its cover whenever either is mapped or the cover is raised.
class X11StackedAbove : public QAbstractNativeEventFilter
{
public:
    static X11StackedAbove &shared();
    // `window` is to lie directly above `beneath` while both are unmanaged.
    void keep(QWindow *window, QWindow *beneath);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11StackedAbove() = default;
    void restack(QWindow *window, QWindow *beneath);

    // By the window kept above, the window beneath it.
    QHash<QWindow *, QPointer<QWindow>> m_beneath;
    QHash<QWindow *, QPointer<QWindow>> m_windows;
    bool m_filtering = false;
};
