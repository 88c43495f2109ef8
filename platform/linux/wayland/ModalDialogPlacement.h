#pragma once

#include <QHash>
#include <QObject>

class QWindow;
struct gtk_shell1;
struct gtk_surface1;
struct wl_surface;

// Has mutter centre a modal dialog over its parent window. mutter places a
// Wayland window that names a parent like any other window (first fit,
// often far from the parent) unless the window says it is a modal dialog,
// which only GNOME's own gtk_shell1 lets it say. Nothing elsewhere.
class ModalDialogPlacement : public QObject
{
    Q_OBJECT
public:
    // Watches the application's windows where the compositor offers
    // gtk_shell1; once is enough.
    static void install();
    // Has mutter place `window` as it places a modal dialog, over its
    // transient parent and above it, whatever its type.
    static void centreOverParent(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ModalDialogPlacement(gtk_shell1 *shell, QObject *parent);
    gtk_shell1 *m_shell;
    // The surface each window was marked on (Qt makes a new one when a
    // window is shown again).
    QHash<QWindow *, wl_surface *> m_marked;
};
