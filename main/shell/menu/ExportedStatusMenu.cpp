#include "main/shell/menu/ExportedStatusMenu.h"

#include <QAction>
#include <QActionEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace {

// The words a view shows, for a host that shows only text.
QString viewText(const QWidgetAction *action)
{
    QWidget *view = action->defaultWidget();
    if (!view)
        return {};
    QStringList words;
    if (const auto *label = qobject_cast<const QLabel *>(view))
        words << label->text();
    for (const QLabel *label : view->findChildren<QLabel *>())
        words << label->text();
    words.removeAll(QString());
    return words.join(QLatin1Char(' '));
}

QString titleOf(const QAction *action)
{
    QString text = action->property(ExportedStatusMenu::kOpenerTitleProperty).toString();
    if (text.isEmpty())
        text = action->text();
    if (const auto *view = qobject_cast<const QWidgetAction *>(action); text.isEmpty() && view)
        text = viewText(view);
    return text;
}

// The host gets the icon by its name where it has one, else as a picture.
bool sameIcon(const QIcon &a, const QIcon &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (!a.name().isEmpty() || !b.name().isEmpty())
        return a.name() == b.name();
    return a.cacheKey() == b.cacheKey();
}

// Each change of a row reaches the host as a message of its own: only what
// differs is set.
void copyState(QAction *row, const QAction *original, const QString &text)
{
    if (row->text() != text)
        row->setText(text);
    if (!sameIcon(row->icon(), original->icon()))
        row->setIcon(original->icon());
    if (row->isIconVisibleInMenu() != original->isIconVisibleInMenu())
        row->setIconVisibleInMenu(original->isIconVisibleInMenu());
    if (row->toolTip() != original->toolTip())
        row->setToolTip(original->toolTip());
    if (row->isVisible() != original->isVisible())
        row->setVisible(original->isVisible());
    if (row->isEnabled() != original->isEnabled())
        row->setEnabled(original->isEnabled());
    if (row->isCheckable() != original->isCheckable())
        row->setCheckable(original->isCheckable());
    if (row->isChecked() != original->isChecked())
        row->setChecked(original->isChecked());
    if (row->shortcuts() != original->shortcuts()) {
        row->setShortcutContext(Qt::WidgetShortcut);
        row->setShortcuts(original->shortcuts());
    }
}

} // namespace

ExportedStatusMenu::ExportedStatusMenu(QMenu *source, OpenOwnMenu openOwnMenu, QObject *parent)
    : QObject(parent)
    , m_openOwnMenu(std::move(openOwnMenu))
{
    // Every submenu there is now gets its copy before the tray takes the
    // menu; the tray gives submenus copied later their D-Bus side as they
    // are added.
    m_root = newCopy();
    setSource(source);
}

ExportedStatusMenu::~ExportedStatusMenu()
{
    const QList<const QMenu *> copies = m_followed.keys();
    for (const QMenu *copy : copies)
        unfollow(const_cast<QMenu *>(copy));
    for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row)
        if (row.value().kind == RowKind::submenu)
            const_cast<QAction *>(row.key())->setMenu(static_cast<QMenu *>(nullptr));
    for (const QMenu *copy : copies)
        if (copy != m_root)
            delete copy;
    delete m_root;
}

void ExportedStatusMenu::setSource(QMenu *source)
{
    if (source == m_source && source)
        return;
    m_source = source;
    if (!source) {
        unfollow(m_root);
        for (QAction *row : m_root->actions())
            dropRow(row);
        return;
    }
    m_root->setTitle(source->title());
    follow(m_root, source);
    sync(source);
}

QMenu *ExportedStatusMenu::copyOf(const QMenu *source) const { return m_copies.value(source); }

QMenu *ExportedStatusMenu::newCopy()
{
    auto *copy = new QMenu;
    m_followed.insert(copy, nullptr);
    // The host asks before it shows a menu: the original refreshes as if it
    // opened itself, and the copy takes what the refresh changed.
    connect(copy, &QMenu::aboutToShow, this, [this, guarded = QPointer<QMenu>(copy)] {
        QMenu *source = guarded ? m_followed.value(guarded).data() : nullptr;
        if (!source)
            return;
        emit source->aboutToShow();
        if (guarded && m_followed.value(guarded) == source)
            sync(source);
    });
    return copy;
}

void ExportedStatusMenu::follow(QMenu *copy, QMenu *source)
{
    if (m_followed.value(copy) == source)
        return;
    unfollow(copy);
    // A menu shown in two places is followed by its latest copy.
    if (QMenu *other = m_copies.value(source))
        unfollow(other);
    m_copies.insert(source, copy);
    m_followed.insert(copy, source);
    if (copy != m_root && copy->title() != source->title())
        copy->setTitle(source->title());
    source->installEventFilter(this);
    connect(source, &QObject::destroyed, this, [this, source] { sourceDestroyed(source); });
}

void ExportedStatusMenu::unfollow(QMenu *copy)
{
    QMenu *source = m_followed.value(copy).data();
    if (m_followed.contains(copy))
        m_followed.insert(copy, nullptr);
    if (!source)
        return;
    m_copies.remove(source);
    m_pending.remove(source);
    source->removeEventFilter(this);
    disconnect(source, &QObject::destroyed, this, nullptr);
}

void ExportedStatusMenu::sourceDestroyed(const QMenu *source)
{
    m_pending.remove(source);
    QMenu *copy = m_copies.take(source);
    if (!copy)
        return;
    m_followed.insert(copy, nullptr);
    // A submenu's row goes as its parent's copy follows; the top level has
    // nothing left to show.
    if (copy == m_root)
        for (QAction *row : m_root->actions())
            dropRow(row);
}

bool ExportedStatusMenu::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        if (auto *source = qobject_cast<QMenu *>(watched)) {
            if (QMenu *owner = m_rowsOwners.value(source))
                scheduleSync(owner);
            else
                scheduleSync(source);
        }
        break;
    default: break;
    }
    return false;
}

void ExportedStatusMenu::scheduleSync(QMenu *source)
{
    // A refresh changes many items in a row: the copy follows once after.
    if (m_pending.value(source))
        return;
    m_pending.insert(source, true);
    QTimer::singleShot(0, this, [this, guarded = QPointer<QMenu>(source)] {
        if (!guarded)
            return;
        m_pending.remove(guarded);
        sync(guarded);
    });
}

QList<ExportedStatusMenu::Wanted> ExportedStatusMenu::wantedRows(QMenu *source)
{
    const auto kindOf = [](const QAction *action) {
        if (action->isSeparator())
            return RowKind::separator;
        return action->menu() ? RowKind::submenu : RowKind::item;
    };
    QList<Wanted> wanted;
    for (QAction *action : source->actions()) {
        for (QAction *row : rowsFor(source, action))
            wanted.append({row, kindOf(row)});
        // A view with nothing a host can show is left out.
        if (qobject_cast<QWidgetAction *>(action) && !action->menu() && titleOf(action).isEmpty())
            continue;
        wanted.append({action, kindOf(action)});
    }
    return wanted;
}

void ExportedStatusMenu::sync(QMenu *source)
{
    QMenu *copy = copyOf(source);
    if (!copy)
        return;
    const QList<Wanted> wanted = wantedRows(source);
    // Row by row, each row of the copy kept where it can stand for the item
    // now in its place: a host's ids stay, and only what changed reaches it.
    const auto rowAt = [copy](qsizetype i) {
        const QList<QAction *> shown = copy->actions();
        return i < shown.size() ? shown.at(i) : nullptr;
    };
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const RowKind kind = wanted.at(i).kind;
        QAction *row = rowAt(i);
        // More rows than wanted, and this one of another kind: it was taken away.
        while (row && m_rows.value(row).kind != kind && copy->actions().size() > wanted.size()) {
            dropRow(row);
            row = rowAt(i);
        }
        if (row && m_rows.value(row).kind == kind) {
            update(row, source, wanted.at(i));
            continue;
        }
        // A new row goes to the host whole, in one message.
        QAction *added = newRow(kind);
        update(added, source, wanted.at(i));
        copy->insertAction(row, added);
    }
    const QList<QAction *> shown = copy->actions();
    for (qsizetype i = wanted.size(); i < shown.size(); ++i)
        dropRow(shown.at(i));
}

QAction *ExportedStatusMenu::newRow(RowKind kind)
{
    auto *row = new QAction(this);
    m_rows.insert(row, Row{kind, {}, {}, false});
    if (kind == RowKind::separator)
        row->setSeparator(true);
    if (kind == RowKind::submenu)
        row->setMenu(newCopy());
    connect(row, &QAction::triggered, this, [this, row] { choose(row); });
    return row;
}

void ExportedStatusMenu::update(QAction *row, QMenu *holder, const Wanted &wanted)
{
    Row &stands = m_rows[row];
    stands.original = wanted.original;
    stands.holder = holder;
    const auto *view = qobject_cast<const QWidgetAction *>(wanted.original);
    // A view that takes input is shown only by the program itself.
    stands.opensOwnMenu = view && wanted.kind == RowKind::item && wanted.original->isEnabled();
    if (wanted.kind == RowKind::separator) {
        if (row->isVisible() != wanted.original->isVisible())
            row->setVisible(wanted.original->isVisible());
        return;
    }
    copyState(row, wanted.original, titleOf(wanted.original));
    if (wanted.kind != RowKind::submenu)
        return;
    QMenu *submenu = wanted.original->menu();
    QMenu *copy = row->menu();
    if (m_followed.value(copy) == submenu)
        return;
    follow(copy, submenu);
    sync(submenu);
}

void ExportedStatusMenu::choose(const QAction *row)
{
    const Row stands = m_rows.value(row);
    if (stands.opensOwnMenu) {
        if (stands.holder && m_openOwnMenu)
            m_openOwnMenu(stands.holder);
        return;
    }
    if (stands.kind == RowKind::item && stands.original && stands.original->isEnabled())
        stands.original->trigger();
}

void ExportedStatusMenu::dropRow(QAction *row)
{
    QMenu *copy = m_rows.take(row).kind == RowKind::submenu ? row->menu() : nullptr;
    delete row;
    if (copy)
        dropCopy(copy);
}

void ExportedStatusMenu::dropCopy(QMenu *copy)
{
    unfollow(copy);
    m_followed.remove(copy);
    for (QAction *row : copy->actions())
        dropRow(row);
    delete copy;
}

QList<QAction *> ExportedStatusMenu::rowsFor(QMenu *source, QAction *action)
{
    auto *rows = qobject_cast<QMenu *>(action->property(kRowsProperty).value<QObject *>());
    if (!rows || !qobject_cast<QWidgetAction *>(action))
        return {};
    if (!m_rowsOwners.contains(rows)) {
        m_rowsOwners.insert(rows, source);
        rows->installEventFilter(this);
        connect(rows, &QObject::destroyed, this, [this, rows] { m_rowsOwners.remove(rows); });
    }
    QList<QAction *> shown;
    for (QAction *row : rows->actions())
        if (row->isSeparator() || !row->text().isEmpty())
            shown.append(row);
    return shown;
}
