/*
 * Carries out system actions by calling NetworkManager and logind over D-Bus, and switches
 * displays off through X11 or the Wayland compositor. perform() first asks missing() whether the
 * needed service or display control is there, then hands the action to a helper. The D-Bus method
 * calls go through call(), which blocks for a bounded time, and failureOf() turns an unsuccessful
 * reply into a result. Display control comes in as a pair of functions, so the rest of the class
 * does not depend on the session type.
 */
#include "platform/linux/LinuxSystemActions.h"

#include "platform/Platform.h"
#include "platform/linux/Logind.h"
#include "platform/linux/wayland/WlrOutputPower.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <unistd.h>

namespace {

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 8000;
// NetworkManager's device type of a Wi-Fi device.
constexpr uint kWifiDevice = 2;

// Sorts by D-Bus error name: timeouts first, then refused authorisation, and whatever is left is a
// rejection. The suffix test also catches service-specific names ending in ".PermissionDenied". A
// rejection carries the error's message, or its name when the message is empty.
SystemActions::Result failureOf(const QDBusMessage &reply)
{
    using Failure = SystemActions::Failure;
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") || name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return {Failure::timedOut};
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
        || name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
        || name.endsWith(QLatin1String(".PermissionDenied")))
        return {Failure::permission};
    return {Failure::rejected, int(reply.type() == QDBusMessage::ErrorMessage ? 1 : 0), SystemActions::Missing::nothing,
            reply.errorMessage().isEmpty() ? name : reply.errorMessage()};
}

// Whether the X server can switch its displays off (DPMS): Xvfb and some
// remote sessions cannot, and an action tried there fails without a reason.
bool x11DisplayPowerOffered()
{
    // Null selects the display named by the DISPLAY variable. A connection of its own is opened
    // and closed for each query.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0, error = 0;
    const bool offered = DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
    XCloseDisplay(display);
    return offered;
}

bool x11DisplaySleep()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0, error = 0;
    bool done = false;
    if (DPMSQueryExtension(display, &event, &error) && DPMSCapable(display)) {
        // The order matters: the server refuses to force a level while DPMS is disabled.
        DPMSEnable(display);
        done = DPMSForceLevel(display, DPMSModeOff);
        // Waits until the server has processed the requests before the connection is closed.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return done;
}

} // namespace

LinuxSystemActions::DisplayPower LinuxSystemActions::sessionDisplayPower()
{
    if (Platform::isWaylandSession()) {
        // The compositor's output power control where it offers one; it is
        // driven from the thread of Qt's Wayland connection.
        const auto onMain = [](bool (*work)()) {
            bool result = false;
            // A blocking queued call to the current thread would deadlock, so work runs directly
            // there. From another thread the caller waits until it is done, which keeps the
            // captured reference to result valid; that needs a running event loop on the main
            // thread.
            if (QThread::currentThread() == qApp->thread())
                result = work();
            else
                QMetaObject::invokeMethod(qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
            return result;
        };
        return {[onMain] { return onMain(WlrOutputPower::isOffered); }, [onMain] { return onMain(WlrOutputPower::sleepAll); }};
    }
    return {x11DisplayPowerOffered, x11DisplaySleep};
}

LinuxSystemActions::LinuxSystemActions(DisplayPower displayPower, QDBusConnection bus)
    : m_displayPower(std::move(displayPower)), m_bus(std::move(bus))
{
}

bool LinuxSystemActions::onBus(const QString &service) const
{
    // The checks run left to right, as a disconnected bus may have no interface object. Only a
    // running service counts here; a failed query reads as false.
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(service).value();
}

QDBusMessage LinuxSystemActions::call(const QDBusMessage &message) const
{
    // Holds the calling thread for up to 8 seconds. Running out of time comes back as an error
    // message, which failureOf() maps to timedOut.
    return m_bus.call(message, QDBus::Block, kCallTimeoutMs);
}

QVariant LinuxSystemActions::property(const QString &service, const QString &path, const QString &interface,
                                      const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its answer in a D-Bus variant, which is unwrapped here. Callers see an invalid
    // QVariant on failure, which their toBool() and toUInt() turn into false and 0.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

SystemActions::Missing LinuxSystemActions::missing(Action action)
{
    switch (action) {
    case Action::wifiOff:
    case Action::wifiOn: return onBus(kNetworkManager) ? Missing::nothing : Missing::networkManager;
    // An empty function counts as missing, as does a display control that says no.
    case Action::displaySleep: return m_displayPower.offered && m_displayPower.offered() ? Missing::nothing : Missing::displayPower;
    case Action::lockScreen:
    case Action::suspend:
    case Action::powerOff: return onBus(Logind::service) ? Missing::nothing : Missing::sessionManager;
    }
    return Missing::nothing;
}

SystemActions::Result LinuxSystemActions::perform(Action action)
{
    // The check runs again on every call because a service can go away between two actions.
    if (const Missing what = missing(action); what != Missing::nothing)
        return {Failure::unavailable, 0, what};
    switch (action) {
    case Action::wifiOff: return setWireless(false);
    case Action::wifiOn: return setWireless(true);
    case Action::displaySleep: return m_displayPower.sleep() ? Result() : Result{Failure::rejected, 1};
    case Action::lockScreen: return lockScreen();
    case Action::suspend: return callManager(QStringLiteral("Suspend"));
    case Action::powerOff: return callManager(QStringLiteral("PowerOff"));
    }
    return {Failure::unavailable};
}

SystemActions::Result LinuxSystemActions::callManager(const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Logind::service, Logind::path, Logind::managerInterface, method);
    message << false; // not interactive: a scheduled action has nobody to ask
    const QDBusMessage reply = call(message);
    return reply.type() == QDBusMessage::ReplyMessage ? Result() : failureOf(reply);
}

SystemActions::Access LinuxSystemActions::powerOffAccess()
{
    if (!onBus(Logind::service))
        return Access::unavailable;
    const QDBusMessage reply = call(QDBusMessage::createMethodCall(Logind::service, Logind::path, Logind::managerInterface,
                                                                   QStringLiteral("CanPowerOff")));
    // An error reply carries its message text as first argument, if any; that matches none of the
    // three answers and ends as unavailable.
    const QString answer = reply.arguments().value(0).toString();
    if (answer == QLatin1String("yes"))
        return Access::granted;
    if (answer == QLatin1String("challenge"))
        return Access::requestable;
    if (answer == QLatin1String("no"))
        return Access::denied;
    return Access::unavailable;
}

SystemActions::Result LinuxSystemActions::lockScreen()
{
    QDBusMessage find = QDBusMessage::createMethodCall(Logind::service, Logind::path, Logind::managerInterface,
                                                       QStringLiteral("GetSessionByPID"));
    find << uint(::getpid());
    const QDBusMessage found = call(find);
    // When no session is found for this process, as can happen for one started outside a login
    // session, logind's "auto" object lets it pick the session itself.
    const QString session = found.type() == QDBusMessage::ReplyMessage
        ? found.arguments().value(0).value<QDBusObjectPath>().path()
        : Logind::path + QStringLiteral("/session/auto");
    const QDBusMessage reply = call(
        QDBusMessage::createMethodCall(Logind::service, session, Logind::sessionInterface, QStringLiteral("Lock")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failureOf(reply);
    // The lock counts once the session says it is locked.
    const QDeadlineTimer deadline(kLockConfirmationMs);
    // The hint is read at least once, then about every 100 ms. A slow property call can stretch
    // the wait past the deadline, since the time is checked only between rounds.
    do {
        if (property(Logind::service, session, Logind::sessionInterface, QStringLiteral("LockedHint")).toBool())
            return {};
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return {Failure::notConfirmed};
}

// Looks for a Wi-Fi device first, so that a machine without one gets wifiUnavailable instead of a
// switch with no effect. A failed device query gives an empty list and ends the same way.
SystemActions::Result LinuxSystemActions::setWireless(bool enabled)
{
    const QDBusMessage devices = call(QDBusMessage::createMethodCall(kNetworkManager, kNetworkManagerPath, kNetworkManager,
                                                                     QStringLiteral("GetDevices")));
    bool hasWifi = false;
    // Each device is asked in turn, one blocking call apiece. A device whose type cannot be read
    // gives 0, which does not equal kWifiDevice.
    for (const QDBusObjectPath &device : qdbus_cast<QList<QDBusObjectPath>>(devices.arguments().value(0)))
        hasWifi |= property(kNetworkManager, device.path(), kNetworkManager + QStringLiteral(".Device"),
                            QStringLiteral("DeviceType"))
                       .toUInt()
            == kWifiDevice;
    if (!hasWifi)
        return {Failure::wifiUnavailable};
    QDBusMessage set = QDBusMessage::createMethodCall(kNetworkManager, kNetworkManagerPath, kProperties, QStringLiteral("Set"));
    // Properties.Set expects its value as a D-Bus variant; a bare bool would give the message the
    // wrong signature.
    set << kNetworkManager << QStringLiteral("WirelessEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply = call(set);
    return reply.type() == QDBusMessage::ReplyMessage ? Result() : failureOf(reply);
}
