/*
 * Stands between Qt's accessibility updates and the platform, holding back what is no news.
 * Changes of hidden widgets are marked in m_held, names and descriptions equal to those in m_told
 * are dropped, and shows are gathered until the event loop comes round. Then the topmost widget of
 * each shown group is announced, the marks beneath it become events again, and its texts are
 * remembered.
 */
#include "main/shell/QuietAccessibilityEvents.h"

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cstring>

namespace {

// One accessible object: a widget, or one of its children by index (a
// menu's items).
using Target = std::pair<QObject *, int>;

// The texts last passed on or read for a target. The flags tell an empty text from one never told,
// so a first empty name still goes out.
struct Told
{
    QString name, description;
    bool hasName = false, hasDescription = false;
};

// Marks which kinds of change came while hidden, not their contents: release reads those afresh,
// so ten renamings become at most one event. A bit set in states means that state changed, not
// that it is on.
struct Held
{
    bool name = false, description = false, value = false;
    QAccessible::State states;
};

class Quieting : public QObject
{
public:
    void notify(QAccessibleEvent *event);

private:
    void forward(QAccessibleEvent *event);
    void follow(QObject *object);
    void release(QWidget *shown);
    void showShown();
    void remember(QWidget *root);
    static bool isHidden(const QWidget *widget) { return !widget->isVisible(); }

    QHash<Target, Told> m_told;
    QHash<Target, Held> m_held;
    QSet<QObject *> m_followed;
    // Widgets shown in this turn of the event loop: a widget shown shows
    // its children one by one, and only the one shown is news.
    QList<QPointer<QWidget>> m_shown;
};

Quieting &quieting()
{
    static Quieting instance;
    return instance;
}

// Calls the platform directly, since QAccessible::updateAccessibility would lead back into the
// installed handler and so into notify.
void Quieting::forward(QAccessibleEvent *event)
{
    if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->notifyAccessibilityUpdate(event);
}

// The maps are keyed by raw pointers, so an object's entries go as it is destroyed; a later object
// at the same address would otherwise inherit them. m_followed keeps it to one connection per
// object.
void Quieting::follow(QObject *object)
{
    if (m_followed.contains(object))
        return;
    m_followed.insert(object);
    connect(object, &QObject::destroyed, this, [this, object] {
        m_followed.remove(object);
        for (auto it = m_told.begin(); it != m_told.end();)
            it = it.key().first == object ? m_told.erase(it) : std::next(it);
        for (auto it = m_held.begin(); it != m_held.end();)
            it = it.key().first == object ? m_held.erase(it) : std::next(it);
    });
}

void Quieting::notify(QAccessibleEvent *event)
{
    QObject *object = event->object();
    if (!object && event->accessibleInterface())
        object = event->accessibleInterface()->object();
    auto *widget = qobject_cast<QWidget *>(object);
    // What is no widget (a spoken notice, the application) always speaks.
    if (!widget) {
        forward(event);
        return;
    }
    const Target target{object, event->child()};
    const QAccessible::Event type = event->type();
    if (isHidden(widget)) {
        // A widget that just went from sight is told so once; the rest of
        // what it sends waits until it shows again.
        if (type == QAccessible::ObjectHide && (widget->isWindow() || !widget->parentWidget() || widget->parentWidget()->isVisible())) {
            forward(event);
            // Sets the baseline for the time out of sight: a name that goes from "Start" to "Stop"
            // and back while hidden equals it on return and is not announced.
            remember(widget);
            return;
        }
        follow(object);
        Held &held = m_held[target];
        if (type == QAccessible::NameChanged)
            held.name = true;
        else if (type == QAccessible::DescriptionChanged)
            held.description = true;
        else if (type == QAccessible::ValueChanged)
            held.value = true;
        else if (type == QAccessible::StateChanged) {
            const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
            // The state's bits, gathered.
            static_assert(sizeof(QAccessible::State) == sizeof(quint64));
            // QAccessible::State is a struct of bit-fields with no operator |, so the bits are
            // joined as integers: a change of 0b01 followed by one of 0b10 leaves 0b11 marked.
            quint64 bits = 0, more = 0;
            std::memcpy(&bits, &held.states, sizeof bits);
            std::memcpy(&more, &changed, sizeof more);
            bits |= more;
            std::memcpy(&held.states, &bits, sizeof bits);
        }
        // Other kinds of event from a hidden widget set no mark and end here.
        return;
    }
    if (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged) {
        QAccessibleInterface *accessible = event->accessibleInterface();
        if (!accessible) {
            forward(event);
            return;
        }
        const bool name = type == QAccessible::NameChanged;
        const QString text = accessible->text(name ? QAccessible::Name : QAccessible::Description);
        follow(object);
        Told &told = m_told[target];
        if (name ? (told.hasName && told.name == text) : (told.hasDescription && told.description == text))
            return;
        (name ? told.name : told.description) = text;
        (name ? told.hasName : told.hasDescription) = true;
    }
    if (type == QAccessible::ObjectShow && event->child() < 0) {
        if (m_shown.isEmpty())
            QMetaObject::invokeMethod(this, &Quieting::showShown, Qt::QueuedConnection);
        m_shown.append(widget);
        return;
    }
    forward(event);
}

void Quieting::showShown()
{
    // Emptied before anything is sent, so a show arriving meanwhile starts a new batch.
    const QList<QPointer<QWidget>> shown = std::exchange(m_shown, {});
    QSet<QWidget *> all;
    for (const QPointer<QWidget> &widget : shown)
        if (widget)
            all.insert(widget);
    QSet<QWidget *> told;
    for (const QPointer<QWidget> &pointer : shown) {
        QWidget *widget = pointer.data();
        if (!widget || told.contains(widget) || isHidden(widget))
            continue;
        // The climb ends at the widget's window. With a dialog, a box in it and the box's button
        // all shown, only the dialog is announced; release and remember cover the other two.
        bool underAnother = false;
        if (!widget->isWindow())
            for (QWidget *above = widget->parentWidget(); above && !underAnother;
                 above = above->isWindow() ? nullptr : above->parentWidget())
                underAnother = all.contains(above);
        if (underAnother)
            continue;
        told.insert(widget);
        QAccessibleEvent event(widget, QAccessible::ObjectShow);
        forward(&event);
        // Must come before remember, which would store the new texts as told and make notify drop
        // the held name changes as repeats.
        release(widget);
        remember(widget);
    }
}

void Quieting::remember(QWidget *root)
{
    // What a screen reader may have read of these, or reads now: a name
    // set again to it later is no news.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        follow(widget);
        Told &told = m_told[{widget, -1}];
        told.name = accessible->text(QAccessible::Name);
        told.description = accessible->text(QAccessible::Description);
        told.hasName = told.hasDescription = true;
    }
}

void Quieting::release(QWidget *shown)
{
    // Collected before sending, because new events that arrive meanwhile can alter m_held and
    // upset a walk through it.
    QList<std::pair<Target, Held>> due;
    for (auto it = m_held.begin(); it != m_held.end();) {
        auto *widget = qobject_cast<QWidget *>(it.key().first);
        // Marks of descendants that are still hidden stay for a later show.
        if (widget && (widget == shown || shown->isAncestorOf(widget)) && !isHidden(widget)) {
            due.append({it.key(), it.value()});
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &[target, held] : std::as_const(due)) {
        QObject *object = target.first;
        // Only what a screen reader was told or read before can be stale;
        // the rest it reads as it meets it.
        const bool known = m_told.contains(target);
        // Sent through notify rather than forward, so a text that ended where it began is dropped
        // and a new one is recorded as told.
        if (held.name && known) {
            QAccessibleEvent event(object, QAccessible::NameChanged);
            event.setChild(target.second);
            notify(&event);
        }
        if (held.description && known) {
            QAccessibleEvent event(object, QAccessible::DescriptionChanged);
            event.setChild(target.second);
            notify(&event);
        }
        quint64 bits = 0;
        std::memcpy(&bits, &held.states, sizeof bits);
        if (bits) {
            QAccessibleStateChangeEvent event(object, held.states);
            event.setChild(target.second);
            forward(&event);
        }
        if (held.value) {
            // The value is read now: one that went 30, 60, 80 while hidden gives a single event
            // with 80.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
            if (accessible && accessible->valueInterface()) {
                QAccessibleValueChangeEvent event(object, accessible->valueInterface()->currentValue());
                event.setChild(target.second);
                forward(&event);
            }
        }
    }
}

} // namespace

void QuietAccessibilityEvents::install()
{
    // The handler takes the place of Qt's own delivery, so an event reaches the platform only
    // through forward.
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) { quieting().notify(event); });
}
