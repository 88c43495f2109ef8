#pragma once

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>

// A plain copy of the status menu for a tray host that draws the menu itself
// from what the program exports over D-Bus. It holds the very items of the
// program's menu, so choosing one there runs the program's own command and
// every change of a title, tick or enabled state shows there at once; each
// submenu is copied alike and follows items added to or taken from its
// original. A host can show only text rows: a row that is a view and opens
// no submenu becomes its text, disabled when it only informs, and a view
// that takes input (the sound panel) becomes an item that opens the
// program's own pop-up of the menu holding it. Such a view may offer rows
// that stand for it before that item (kRowsProperty: a QMenu whose items
// the copy shows, followed as they change) and a title for the item
// (kOpenerTitleProperty).
class ExportedStatusMenu : public QObject
{
    Q_OBJECT
public:
    using OpenOwnMenu = std::function<void(QMenu *menu)>;
    static constexpr const char *kRowsProperty = "exportedRows";
    static constexpr const char *kOpenerTitleProperty = "exportedOpenerTitle";

    ExportedStatusMenu(QMenu *source, OpenOwnMenu openOwnMenu, QObject *parent = nullptr);
    ~ExportedStatusMenu() override;

    // The copy of the top-level menu, for QSystemTrayIcon::setContextMenu:
    // the same menu for as long as this lives, whatever it copies.
    QMenu *menu() const { return m_root; }
    QMenu *source() const { return m_source; }
    // Copies another menu (a status menu built anew) into the same copy.
    void setSource(QMenu *source);
    // The copy of `source` or of one of its submenus (null when not copied).
    QMenu *copyOf(const QMenu *source) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *copyFor(QMenu *source);
    void forget(const QMenu *source);
    void sync(QMenu *source);
    void scheduleSync(QMenu *source);
    // What stands for `action` in the copy: the action itself, a stand-in,
    // or none when it has nothing a host can show.
    QAction *exported(QMenu *source, QAction *action);
    // The rows a view offers in its place, watched for changes.
    QList<QAction *> rowsFor(QMenu *source, QAction *action);
    QAction *standInFor(QAction *action);

    QPointer<QMenu> m_source;
    // The key of the copied menu, also while it is being destroyed.
    const QMenu *m_sourceKey = nullptr;
    QMenu *m_root = nullptr;
    QHash<const QMenu *, QPointer<QMenu>> m_sources;
    OpenOwnMenu m_openOwnMenu;
    QHash<const QMenu *, QPointer<QMenu>> m_copies;
    QHash<const QAction *, QPointer<QAction>> m_standIns;
    QHash<const QMenu *, bool> m_pending;
    // Each watched menu of rows, by the menu that holds its view.
    QHash<const QMenu *, QPointer<QMenu>> m_rowsOwners;
};
