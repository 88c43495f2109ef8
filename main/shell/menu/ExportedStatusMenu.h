#pragma once

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>

// A plain copy of the status menu for a tray host that draws the menu itself
// from what the program exports over D-Bus. Each row of the copy stands for
// an item of the program's menu: choosing it there runs that item's command,
// and its title, tick and enabled state follow the item's. The rows are the
// copy's own and keep their place: a refresh that builds a menu anew with the
// same items changes nothing a host sees, and one that changes an item
// changes that row in place. Each submenu is copied alike. A host can show
// only text rows: a row that is a view and opens no submenu becomes its
// text, disabled when it only informs, and a view that takes input (the
// sound panel) becomes an item that opens the program's own pop-up of the
// menu holding it. Such a view may offer rows that stand for it before that
// item (kRowsProperty: a QMenu whose items the copy shows, followed as they
// change) and a title for the item (kOpenerTitleProperty).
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
    enum class RowKind { item, separator, submenu };
    // What a row of a copy stands for.
    struct Row
    {
        RowKind kind = RowKind::item;
        QPointer<QAction> original;
        // The program's menu the original shows in.
        QPointer<QMenu> holder;
        bool opensOwnMenu = false;
    };
    struct Wanted
    {
        QAction *original;
        RowKind kind;
    };

    QMenu *newCopy();
    void follow(QMenu *copy, QMenu *source);
    void unfollow(QMenu *copy);
    void sourceDestroyed(const QMenu *source);
    void sync(QMenu *source);
    void scheduleSync(QMenu *source);
    // What `source` shows a host, row by row.
    QList<Wanted> wantedRows(QMenu *source);
    // The rows a view offers in its place, watched for changes.
    QList<QAction *> rowsFor(QMenu *source, QAction *action);
    QAction *newRow(RowKind kind);
    void update(QAction *row, QMenu *holder, const Wanted &wanted);
    void dropRow(QAction *row);
    void dropCopy(QMenu *copy);
    void choose(const QAction *row);

    QPointer<QMenu> m_source;
    QMenu *m_root = nullptr;
    OpenOwnMenu m_openOwnMenu;
    // Each followed menu of the program's by its copy, and back.
    QHash<const QMenu *, QMenu *> m_copies;
    QHash<const QMenu *, QPointer<QMenu>> m_followed;
    QHash<const QAction *, Row> m_rows;
    QHash<const QMenu *, bool> m_pending;
    // Each watched menu of rows, by the menu that holds its view.
    QHash<const QMenu *, QPointer<QMenu>> m_rowsOwners;
};
