#pragma once

// A pointer and a keyboard on headless mutter, which lends a test no input
// device of its own: one remote desktop session on mutter's bus (its address
// comes from tests/support/run-on-wayland.sh), open while this object lives.
// Mutter moves this pointer only relatively: it is first pushed into the top
// left corner of the layout, then moved by the distance to each target.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPoint>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <linux/input-event-codes.h>

class MutterRemoteInput
{
public:
    MutterRemoteInput()
        : m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"),
                                              QStringLiteral("mutter-remote-input-") + QUuid::createUuid().toString(QUuid::Id128)))
    {
        if (!m_bus.isConnected())
            return;
        const QDBusMessage created = m_bus.call(QDBusMessage::createMethodCall(
            service(), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
            QStringLiteral("CreateSession")));
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
            return;
        m_session = created.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!call(QStringLiteral("Start"), {})) {
            m_session.clear();
            return;
        }
        // Into the corner, wherever the pointer was. Mutter makes the
        // devices on first use, and a seat without a keyboard has none for
        // its clients: the keys sent before they took the new one are lost.
        m_ready = call(QStringLiteral("NotifyPointerMotionRelative"), {-100000.0, -100000.0}) && press(KEY_LEFTSHIFT);
    }
    ~MutterRemoteInput()
    {
        if (!m_session.isEmpty())
            call(QStringLiteral("Stop"), {});
        const QString name = m_bus.name();
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    MutterRemoteInput(const MutterRemoteInput &) = delete;
    MutterRemoteInput &operator=(const MutterRemoteInput &) = delete;

    bool isReady() const { return m_ready; }

    void moveTo(QPoint p)
    {
        call(QStringLiteral("NotifyPointerMotionRelative"), {double(p.x() - m_at.x()), double(p.y() - m_at.y())});
        m_at = p;
    }
    // Mutter stops a motion that would leave every display at the edge of
    // the display the pointer is on, and GNOME stopped a move to the left
    // near the top where two displays meet: once off, the pointer stays off
    // where this one thinks it is. Brought along the bottom edges, display
    // by display, into the bottom left corner of a layout of displays side
    // by side (`corner`), where GNOME keeps no hot corner, it is where this
    // one thinks it is again.
    void returnTo(QPoint corner, int displays)
    {
        const auto move = [this](double dx, double dy) { call(QStringLiteral("NotifyPointerMotionRelative"), {dx, dy}); };
        for (int i = 0; i < displays; ++i) {
            move(0, 100000);
            move(-100000, 0);
            move(-2, 0);
        }
        move(0, 100000);
        move(-100000, 0);
        m_at = corner;
    }
    void click(QPoint p)
    {
        moveTo(p);
        button(true);
        button(false);
    }
    // Mutter stamps the events itself, as they come.
    void button(bool pressed, uint32_t = 0, uint32_t code = BTN_LEFT) { call(QStringLiteral("NotifyPointerButton"), {int(code), pressed}); }
    // Presses and releases a key given by its evdev code (KEY_ESC...).
    bool press(uint32_t key)
    {
        return call(QStringLiteral("NotifyKeyboardKeycode"), {key, true}) && call(QStringLiteral("NotifyKeyboardKeycode"), {key, false});
    }
    // The same with a modifier held (KEY_LEFTCTRL...).
    bool press(uint32_t modifier, uint32_t key)
    {
        const bool held = call(QStringLiteral("NotifyKeyboardKeycode"), {modifier, true});
        const bool pressed = held && press(key);
        return call(QStringLiteral("NotifyKeyboardKeycode"), {modifier, false}) && pressed;
    }

private:
    static QString service() { return QStringLiteral("org.gnome.Mutter.RemoteDesktop"); }
    bool call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service(), m_session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
        message.setArguments(arguments);
        return m_bus.call(message).type() == QDBusMessage::ReplyMessage;
    }

    QDBusConnection m_bus;
    QString m_session;
    QPoint m_at;
    bool m_ready = false;
};
