#pragma once

#include "platform/HotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QSet>
#include <QTimer>

#include <optional>

// One entry of the portal's lists of shortcuts, a(sa{sv}): the program's id
// for it and its properties ("description", "preferred_trigger", "trigger_description").
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);
Q_DECLARE_METATYPE(PortalShortcut)

// System-wide shortcuts through the desktop portal's GlobalShortcuts, which
// some Wayland desktops (KDE) offer where no program may grab keys: the
// desktop asks the user to confirm the bindings, may give them other keys,
// and reports presses as signals of the portal session.
class PortalGlobalShortcuts final : public HotKeys
{
    Q_OBJECT
public:
    explicit PortalGlobalShortcuts(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // Whether the session bus has a portal with GlobalShortcuts (waits at most 2 s).
    static bool isOffered(const QDBusConnection &bus);
    // Whether the desktop behind that portal makes sessions of shortcuts at
    // all (GNOME 43's has the portal's interface but nothing behind it);
    // asks it for one and waits at most 3 s for the answer.
    static bool bindsKeys(const QDBusConnection &bus);
    // The key the portal is asked for, e.g. "CTRL+ALT+z"; none for a code no key has.
    static std::optional<QString> trigger(quint32 code, quint32 modifiers);

    // Accepted at once when the key exists; the desktop confirms later, or not.
    int registerHotKey(quint32 number, quint32 code, quint32 modifiers, const QString &description = QString(),
                       const QString &name = QString()) override;
    void unregisterHotKey(quint32 number) override;
    bool isBound(quint32 number) const override { return m_bound.contains(number); }
    QString heldBy(quint32 number) const override { return m_heldBy.value(number); }
    // The name the bindings are made under (KDE keeps them under it), when
    // not the program's own; given before the first registration.
    void setSessionToken(const QString &token) { m_token = token; }
    // The desktop keeps no binding of these once they go (also none a run
    // that was killed left): for a run beside the user's own copy.
    void setLeavesNoBindings(bool leaves) { m_leavesNoBindings = leaves; }

private slots:
    void answered(uint response, const QVariantMap &results, const QDBusMessage &message);
    void activated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);
    void deactivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    void bind();
    QString request(const QString &method, QList<QVariant> arguments, QVariantMap options);
    void closeSession(const QString &session);
    QList<PortalShortcut> shortcuts() const;
    // Takes the desktop's list of what it bound; none: nothing is.
    void confirm(const std::optional<QVariant> &shortcuts);
    // KDE's shortcut daemon, where it runs, says which of those it gave a key.
    void checkWithShortcutDaemon(const QSet<quint32> &listed);
    void askHolder(quint32 number, int key);
    void settle(const QSet<quint32> &bound);
    bool shortcutDaemonRuns() const;
    QString componentPath() const;
    // What the daemon holds under the bindings' name; takes them away there.
    QStringList daemonShortcutNames() const;
    void forget(const QStringList &ids);

    // The registration a shortcut id of the portal's stands for.
    std::optional<quint32> numberOf(const QString &id) const;

    struct Trigger
    {
        QString key;
        QString description;
        QString id; // the portal's id for it
    };
    QDBusConnection m_bus;
    QString m_token = QStringLiteral("Nimbrella");
    QMap<quint32, Trigger> m_triggers;
    QSet<quint32> m_bound;
    QMap<quint32, QString> m_heldBy;
    quint64 m_answers = 0; // the desktop's answers so far: a later one overrides
    bool m_leavesNoBindings = false;
    bool m_forgotLeftovers = false;
    QSet<QString> m_sent; // ids of the set last bound
    QString m_session; // where the current bindings live
    QString m_creating; // request of the session being made
    QString m_binding; // request of the bindings being confirmed
    QString m_probing; // request of a session asked for only to see one made
    std::optional<bool> m_probed;
    QTimer m_rebind;
    quint32 m_tokens = 0;
};
