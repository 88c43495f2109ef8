#pragma once

// A program's widgets as an assistive technology sees them: the session's
// accessibility bus, the tree of accessible objects of one process, and
// their actions.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

struct SpiReference
{
    QString service;
    QDBusObjectPath path;
};

Q_DECLARE_METATYPE(SpiReference)

inline QDBusArgument &operator<<(QDBusArgument &argument, const SpiReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, SpiReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

inline const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// One accessible object as a screen reader reads it.
struct SpiNode
{
    QString role, name;
    // A combo box's shown choice, its text.
    QString text;
    bool showing = false;
    bool focused = false;
    SpiReference reference;
    // The state set's two words; `has` takes a state's number (AtspiStateType).
    QList<uint> states;
    bool has(int state) const { return states.size() == 2 && (states.at(state / 32) & (1u << (state % 32))); }
    int depth = 0;
};

// States by their AT-SPI numbers.
namespace SpiState {
constexpr int checked = 4, focusable = 11, focused = 12, selected = 23, showing = 25;
}

// The popup menus a program shows: they are no children of its root, a
// screen reader hears of them as they show. Also what the notifications that
// show say, as a screen reader speaks them (it leaves alerts unspoken).
class SpiPopupWatch : public QObject
{
    Q_OBJECT
public:
    explicit SpiPopupWatch(QDBusConnection &bus) : m_bus(bus) {}
    QList<SpiReference> popups;
    QStringList announcements;

public slots:
    void stateChanged(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString() != QLatin1String("showing") || message.arguments().value(1).toInt() != 1)
            return;
        // A call below that runs the event loop delivers the next signals
        // meanwhile: they wait here for the outer call, as a call nested in
        // another on the same connection crashed in Qt's D-Bus.
        m_pending.append({message.service(), QDBusObjectPath(message.path())});
        if (m_busy)
            return;
        m_busy = true;
        while (!m_pending.isEmpty())
            read(m_pending.takeFirst());
        m_busy = false;
    }

private:
    void read(const SpiReference &at)
    {
        // When the program is this one, its answers need the event loop;
        // another program's are awaited without running it.
        const QDBus::CallMode mode = m_bus.interface()->servicePid(at.service).value() == uint(QCoreApplication::applicationPid())
                                         ? QDBus::BlockWithGui
                                         : QDBus::Block;
        const QDBusMessage role = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(), kAccessible,
                                                                            QStringLiteral("GetRoleName")),
                                             mode);
        if (role.arguments().value(0).toString() == QLatin1String("notification")) {
            const QDBusMessage name = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                                "org.freedesktop.DBus.Properties", "Get")
                                                     << kAccessible << QStringLiteral("Name"),
                                                 mode);
            announcements.append(name.arguments().value(0).value<QDBusVariant>().variant().toString());
            return;
        }
        if (role.arguments().value(0).toString() != QLatin1String("popup menu"))
            return;
        for (const SpiReference &known : std::as_const(popups))
            if (known.service == at.service && known.path == at.path)
                return;
        popups.append(at);
    }

    QDBusConnection &m_bus;
    QList<SpiReference> m_pending;
    bool m_busy = false;
};

class AccessibilityBus
{
public:
    // Starts the session's accessibility bus and says a screen reader is on,
    // as an assistive technology does before programs start.
    bool open()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return false;
        QDBusMessage address = session.call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block, 10000);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return false;
        for (const char *property : {"IsEnabled", "ScreenReaderEnabled"})
            session.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set")
                         << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property)
                         << QVariant::fromValue(QDBusVariant(true)));
        m_bus = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y"));
        qDBusRegisterMetaType<SpiReference>();
        qDBusRegisterMetaType<QList<SpiReference>>();
        if (!m_bus.isConnected())
            return false;
        // Programs report objects showing once someone listens.
        m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                      &m_popups, SLOT(stateChanged(QDBusMessage)));
        m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                                  QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"))
                   << QStringLiteral("object:state-changed:showing") << QStringList() << QString());
        return true;
    }
    ~AccessibilityBus() { QDBusConnection::disconnectFromBus(QStringLiteral("a11y")); }

    QDBusConnection &bus() { return m_bus; }
    // Says a screen reader runs, or that none does, while other assistive
    // technologies keep the bus on.
    static void setScreenReaderEnabled(bool enabled)
    {
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set")
            << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
            << QVariant::fromValue(QDBusVariant(enabled)));
    }

    // The bus name under which the process `pid` offers its accessible
    // objects: the connection whose root is an application (the program
    // may have other connections to the bus, as its screen reader watch).
    QString serviceOf(qint64 pid)
    {
        const QStringList names = m_bus.interface()->registeredServiceNames().value();
        const QDBus::CallMode mode = pid == QCoreApplication::applicationPid() ? QDBus::BlockWithGui : QDBus::Block;
        QString first;
        for (const QString &name : names) {
            if (!name.startsWith(QLatin1Char(':')) || m_bus.interface()->servicePid(name).value() != uint(pid))
                continue;
            if (first.isEmpty())
                first = name;
            const QDBusMessage role = m_bus.call(
                QDBusMessage::createMethodCall(name, QStringLiteral("/org/a11y/atspi/accessible/root"), kAccessible,
                                               QStringLiteral("GetRoleName")),
                mode, 5000);
            if (role.type() == QDBusMessage::ReplyMessage && role.arguments().value(0).toString() == QLatin1String("application"))
                return name;
        }
        return first;
    }

    // Every object under the application root, depth first, then those of
    // the popup menus it has shown.
    QList<SpiNode> tree(const QString &service)
    {
        QList<SpiNode> nodes;
        walk({service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))}, nodes, 0);
        // Only the bus's signals: other events (the clipboard's) are the test's.
        QCoreApplication::sendPostedEvents(&m_popups, QEvent::MetaCall);
        for (const SpiReference &popup : std::as_const(m_popups.popups))
            if (popup.service == service)
                walk(popup, nodes, 0);
        return nodes;
    }

    // What the notifications shown so far said, in order.
    QStringList announcements()
    {
        QCoreApplication::sendPostedEvents(&m_popups, QEvent::MetaCall);
        return m_popups.announcements;
    }

    // The object's description, as a screen reader speaks it after its name.
    QString description(const SpiReference &at)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                             "org.freedesktop.DBus.Properties", "Get")
                                                  << kAccessible << QStringLiteral("Description"),
                                              modeFor(at.service));
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // Carries out the object's first action (a button's press), as a screen
    // reader does; false when the object has none or refused.
    bool doAction(const SpiReference &at)
    {
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(at.service, at.path.path(), QStringLiteral("org.a11y.atspi.Action"),
                                           QStringLiteral("DoAction"))
            << 0);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // Replaces the text of an editable object (a text field), as a screen
    // reader's typing does; false when it has no editable text.
    bool setText(const SpiReference &at, const QString &text)
    {
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(at.service, at.path.path(), QStringLiteral("org.a11y.atspi.EditableText"),
                                           QStringLiteral("SetTextContents"))
            << text);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // The objects that label this one (its labelled-by relation).
    QList<SpiReference> labelledBy(const SpiReference &at)
    {
        constexpr uint kLabelledBy = 2;
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(at.service, at.path.path(), kAccessible, QStringLiteral("GetRelationSet")),
            modeFor(at.service));
        QList<SpiReference> labels;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return labels;
        const QDBusArgument relations = reply.arguments().first().value<QDBusArgument>();
        relations.beginArray();
        while (!relations.atEnd()) {
            uint type = 0;
            QList<SpiReference> targets;
            relations.beginStructure();
            relations >> type >> targets;
            relations.endStructure();
            if (type == kLabelledBy)
                labels += targets;
        }
        relations.endArray();
        return labels;
    }

    // The object's whole text; empty when it has none.
    QString text(const SpiReference &at)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                             QStringLiteral("org.a11y.atspi.Text"),
                                                                             QStringLiteral("GetText"))
                                                  << 0 << -1,
                                              modeFor(at.service));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

    // The object's accessible name.
    QString name(const SpiReference &at)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                             "org.freedesktop.DBus.Properties", "Get")
                                                  << kAccessible << QStringLiteral("Name"),
                                              modeFor(at.service));
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // Where the object is on the screen; none when it has no place.
    std::optional<QRect> extents(const SpiReference &at)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                             QStringLiteral("org.a11y.atspi.Component"),
                                                                             QStringLiteral("GetExtents"))
                                              << uint(0));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        if (width <= 0 || height <= 0)
            return std::nullopt;
        // Qt 6.4 on X11 reports places divided by the program's scale: the
        // screen's are its multiple.
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
        if (scale > 1.0)
            return QRect(qRound(x * scale), qRound(y * scale), qRound(width * scale), qRound(height * scale));
        return QRect(x, y, width, height);
    }

private:
    void walk(const SpiReference &at, QList<SpiNode> &nodes, int depth)
    {
        if (depth > 40)
            return;
        SpiNode node;
        node.reference = at;
        node.role = call(at, kAccessible, "GetRoleName").value(0).toString();
        const QDBusMessage name = m_bus.call(QDBusMessage::createMethodCall(at.service, at.path.path(),
                                                                            "org.freedesktop.DBus.Properties", "Get")
                                                 << kAccessible << QStringLiteral("Name"),
                                             modeFor(at.service));
        node.name = name.arguments().value(0).value<QDBusVariant>().variant().toString();
        // The state set is two 32-bit words.
        const QVariantList state = call(at, kAccessible, "GetState");
        QList<uint> words;
        if (!state.isEmpty())
            state.first().value<QDBusArgument>() >> words;
        node.states = words;
        node.depth = depth;
        node.showing = node.has(SpiState::showing);
        node.focused = node.has(SpiState::focused);
        if (node.role == QLatin1String("combo box"))
            node.text = text(at);
        nodes.append(node);
        const QVariantList children = call(at, kAccessible, "GetChildren");
        if (children.isEmpty())
            return;
        QList<SpiReference> references;
        children.first().value<QDBusArgument>() >> references;
        for (const SpiReference &child : std::as_const(references))
            walk(child, nodes, depth + 1);
    }
    QVariantList call(const SpiReference &at, const QString &interface, const char *method)
    {
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(at.service, at.path.path(), interface, QString::fromLatin1(method)), modeFor(at.service));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList();
    }

    // This process answers its own objects only while its event loop runs.
    QDBus::CallMode modeFor(const QString &service)
    {
        if (!m_ownService.has_value() || m_ownService->isEmpty())
            m_ownService = serviceOf(QCoreApplication::applicationPid());
        return service == *m_ownService ? QDBus::BlockWithGui : QDBus::Block;
    }

    QDBusConnection m_bus{QString()};
    std::optional<QString> m_ownService;
    SpiPopupWatch m_popups{m_bus};
};

// Reads again until `condition` holds, for up to 20 s: a program on another
// process shows its widgets when it gets to them.
inline bool waitUntilShown(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        if (condition())
            return true;
        QThread::msleep(200);
    }
    return false;
}
