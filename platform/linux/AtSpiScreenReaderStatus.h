#pragma once

#include "platform/ScreenReaderStatus.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

class QDBusMessage;
class QDBusServiceWatcher;
class QDBusVariant;

// Whether a screen reader runs, from any of the session's signs of one:
// the accessibility bus's own record (org.a11y.Status "ScreenReaderEnabled",
// which not every screen reader sets: Orca started by hand does not), the
// desktop's key (GNOME's "screen-reader-enabled", through the settings
// portal), or a client of the accessibility bus that listens for focus
// changes, which a screen reader does first thing. Read asynchronously and
// followed as each changes; the bus is never started for it: without one,
// no screen reader runs.
class AtSpiScreenReaderStatus final : public ScreenReaderStatus
{
    Q_OBJECT
public:
    explicit AtSpiScreenReaderStatus(const QDBusConnection &bus, QObject *parent = nullptr);
    ~AtSpiScreenReaderStatus() override;

    bool isRunning() const override { return m_statusSaysSo || m_desktopSaysSo || !m_focusListeners.isEmpty(); }

    // Whether listening for `event` (as the registry names it, or as a
    // client asked for it) follows the keyboard focus.
    static bool followsFocus(const QString &event);

private slots:
    void propertiesChanged(const QDBusMessage &message);
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
    void listenerRegistered(const QString &client, const QString &event);
    void listenerDeregistered(const QString &client, const QString &event);

private:
    void read();
    void readDesktopKey();
    void openAccessibilityBus();
    void closeAccessibilityBus();
    void readListeners();
    // Runs `change`, then says so when the answer changed.
    template<typename Change> void update(Change change);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_statusSaysSo = false;
    bool m_desktopSaysSo = false;
    // The accessibility bus's clients that follow the focus, with the
    // focus events each asked for.
    QHash<QString, QSet<QString>> m_focusListeners;
    QString m_a11yConnection;
    QDBusServiceWatcher *m_clientWatcher = nullptr;
};
