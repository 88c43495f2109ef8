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

} // namespace

ExportedStatusMenu::ExportedStatusMenu(QMenu *source, OpenOwnMenu openOwnMenu, QObject *parent)
    : QObject(parent)
    , m_openOwnMenu(std::move(openOwnMenu))
    , m_root(new QMenu)
{
    // Every submenu there is now gets its copy before the tray takes the
    // menu; the tray gives submenus copied later their D-Bus side as they
    // are added.
    setSource(source);
}

ExportedStatusMenu::~ExportedStatusMenu()
{
    for (const QPointer<QAction> &standIn : std::as_const(m_standIns))
        if (standIn)
            standIn->setMenu(static_cast<QMenu *>(nullptr));
    for (const QPointer<QMenu> &copy : std::as_const(m_copies))
        if (copy != m_root)
            delete copy.data();
    delete m_root;
}

void ExportedStatusMenu::setSource(QMenu *source)
{
    if (source == m_source && source)
        return;
    const QList<const QMenu *> sources = m_copies.keys();
    for (const QMenu *old : sources)
        forget(old);
    for (QAction *action : m_root->actions())
        m_root->removeAction(action);
    m_source = source;
    m_sourceKey = source;
    if (!source)
        return;
    m_root->setTitle(source->title());
    m_copies.insert(source, m_root);
    copyFor(source);
}

QMenu *ExportedStatusMenu::copyOf(const QMenu *source) const { return m_copies.value(source).data(); }

void ExportedStatusMenu::forget(const QMenu *source)
{
    QMenu *copy = m_copies.take(source).data();
    m_pending.remove(source);
    if (QMenu *alive = m_sources.take(source).data()) {
        alive->removeEventFilter(this);
        alive->disconnect(this);
    }
    if (!copy)
        return;
    copy->disconnect(this);
    // A stand-in keeps no submenu that is about to go.
    for (const QPointer<QAction> &standIn : std::as_const(m_standIns))
        if (standIn && standIn->menu() == copy)
            standIn->setMenu(static_cast<QMenu *>(nullptr));
    if (copy != m_root)
        delete copy;
}

QMenu *ExportedStatusMenu::copyFor(QMenu *source)
{
    QMenu *copy = copyOf(source);
    if (copy && copy != m_root)
        return copy;
    if (!copy) {
        copy = new QMenu;
        copy->setTitle(source->title());
        m_copies.insert(source, copy);
    }
    m_sources.insert(source, source);
    source->installEventFilter(this);
    // The host asks before it shows a menu: the original refreshes as if it
    // opened itself, and the copy takes what the refresh changed.
    connect(copy, &QMenu::aboutToShow, this, [this, guarded = QPointer<QMenu>(source)] {
        if (!guarded)
            return;
        emit guarded->aboutToShow();
        sync(guarded);
    });
    connect(source, &QObject::destroyed, this, [this, source] {
        forget(source);
        if (source == m_sourceKey)
            for (QAction *action : m_root->actions())
                m_root->removeAction(action);
    });
    sync(source);
    return copy;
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

void ExportedStatusMenu::sync(QMenu *source)
{
    QMenu *copy = copyOf(source);
    if (!copy)
        return;
    QList<QAction *> wanted;
    for (QAction *action : source->actions()) {
        wanted.append(rowsFor(source, action));
        if (QAction *shown = exported(source, action))
            wanted.append(shown);
    }
    if (copy->actions() == wanted)
        return;
    for (QAction *action : copy->actions())
        copy->removeAction(action);
    copy->addActions(wanted);
}

QAction *ExportedStatusMenu::exported(QMenu *source, QAction *action)
{
    auto *view = qobject_cast<QWidgetAction *>(action);
    if (!view && !action->menu())
        return action;
    QAction *standIn = standInFor(action);
    if (QMenu *submenu = action->menu()) {
        standIn->setMenu(copyFor(submenu));
        return standIn;
    }
    standIn->setMenu(static_cast<QMenu *>(nullptr));
    if (standIn->text().isEmpty())
        return nullptr;
    // A view that takes input is shown only by the program itself.
    if (action->isEnabled() && !standIn->property("opensOwnMenu").toBool()) {
        standIn->setProperty("opensOwnMenu", true);
        connect(standIn, &QAction::triggered, this, [this, guarded = QPointer<QMenu>(source)] {
            if (guarded && m_openOwnMenu)
                m_openOwnMenu(guarded);
        });
    }
    return standIn;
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

QAction *ExportedStatusMenu::standInFor(QAction *action)
{
    QAction *standIn = m_standIns.value(action).data();
    if (!standIn) {
        standIn = new QAction(this);
        m_standIns.insert(action, standIn);
        connect(action, &QObject::destroyed, standIn, [this, action, standIn] {
            m_standIns.remove(action);
            standIn->deleteLater();
        });
    }
    const auto *view = qobject_cast<QWidgetAction *>(action);
    QString text = action->property(kOpenerTitleProperty).toString();
    if (text.isEmpty())
        text = action->text();
    if (text.isEmpty() && view)
        text = viewText(view);
    standIn->setText(text);
    standIn->setIcon(action->icon());
    standIn->setToolTip(action->toolTip());
    standIn->setVisible(action->isVisible());
    standIn->setEnabled(action->isEnabled());
    standIn->setCheckable(action->isCheckable());
    standIn->setChecked(action->isChecked());
    return standIn;
}
