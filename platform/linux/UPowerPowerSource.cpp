/*
 * Reports the computer's power state from UPower while that service has an owner on the bus, and
 * from sysfs otherwise. Questions to UPower are asynchronous: ask sends two, answered merges them
 * into m_reading, and read returns that last answer or falls back to sysfs until there is one.
 * While somebody watches, UPower's signals trigger new questions; without UPower a timer compares
 * sysfs readings instead. Both ways end in changed, emitted when a new reading differs from the
 * kept one.
 */
#include "platform/linux/UPowerPowerSource.h"

#include "platform/Clock.h"
#include "platform/linux/BusNameOwner.h"
#include "platform/linux/SysfsPowerSupplies.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <array>
#include <memory>

namespace {

const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kUPowerDisplayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kUPowerDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString kUPowerProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Nothing waits for an answer; one slower than this counts as none.
constexpr int kUPowerCallTimeoutMs = 10000;
constexpr qint64 kSysfsPollMs = 30000;

// UPower's device kinds and states.
constexpr uint kUPowerBatteryKind = 2;
enum UPowerState : uint { unknown = 0, charging = 1, discharging = 2, empty = 3, fullyCharged = 4, pendingCharge = 5, pendingDischarge = 6 };

// Asks for every property of `interface` without waiting.
QDBusPendingCall askProperties(const QDBusConnection &bus, const QString &path, const QString &interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kUPowerService, path, kUPowerProperties, QStringLiteral("GetAll"));
    call.setArguments({interface});
    return bus.asyncCall(call, kUPowerCallTimeoutMs);
}

std::optional<QVariantMap> properties(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariantMap map;
    // GetAll's dictionary arrives as a still packed QDBusArgument, so it has to be streamed out
    // into the map.
    reply.arguments().constFirst().value<QDBusArgument>() >> map;
    return map;
}

template<typename T>
std::optional<T> upowerValue(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    // A missing key and a value of the wrong kind both count as no value, so callers can tell them
    // from a real 0 or false.
    if (!v.isValid() || !v.canConvert<T>())
        return std::nullopt;
    return v.value<T>();
}

} // namespace

UPowerPowerSource::UPowerPowerSource(const QDBusConnection &bus, Clock &clock, const QString &sysfsRoot, QObject *parent)
    : PowerSource(parent), m_bus(bus), m_sysfsRoot(sysfsRoot.isEmpty() ? SysfsPowerSupplies::defaultRoot : sysfsRoot),
      m_poll(clock.createTimer())
{
    m_poll->setSingleShot(false);
    QObject::connect(m_poll.get(), &ClockTimer::timeout, this, &UPowerPowerSource::poll);
    // Without a bus m_upower stays null, which the other methods take as no UPower: read and the
    // polling then use sysfs alone.
    if (m_bus.isConnected()) {
        m_upower = new BusNameOwner(m_bus, kUPowerService, this);
        // UPower coming or going changes where readings come from.
        QObject::connect(m_upower, &BusNameOwner::ownerChanged, this, [this] {
            // The kept reading came from the former owner. Dropping it makes read use sysfs until
            // a new answer is in, and polling starts or stops to match.
            m_reading.reset();
            updatePolling();
            if (isWatched())
                emit changed();
        });
    }
}

UPowerPowerSource::~UPowerPowerSource() = default;

PowerSourcesInfo UPowerPowerSource::read()
{
    if (m_upower && !m_upower->owner().isEmpty()) {
        // UPower may be slow or hung: its last answer, the next one asked
        // for without waiting. While watched its signals keep that current.
        if (!m_reading || !isWatched())
            ask();
        if (m_reading)
            return *m_reading;
    }
    return SysfsPowerSupplies::read(m_sysfsRoot);
}

void UPowerPowerSource::ask()
{
    // One round of questions runs at a time. Five signals during a round set the same flag and
    // cost one further round, which picks up whatever changed after the first was sent.
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    m_askAgain = false;
    // The daemon's properties and the display device's, both at once.
    struct Answers
    {
        std::optional<QDBusMessage> daemon, device;
    };
    // Shared by both callbacks, so it lives until the later of the two replies has been stored, in
    // whichever order they come.
    auto answers = std::make_shared<Answers>();
    const auto wait = [this, answers](QDBusPendingCall call, std::optional<QDBusMessage> Answers::*slot) {
        auto *watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answers, slot](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            (*answers).*slot = w->reply();
            // An error or a time-out also fills its slot, so a failed call cannot leave the round
            // open; properties turns it into no value.
            if (answers->daemon && answers->device)
                answered(properties(*answers->daemon), properties(*answers->device));
        });
    };
    wait(askProperties(m_bus, kUPowerPath, kUPowerService), &Answers::daemon);
    wait(askProperties(m_bus, kUPowerDisplayDevice, kUPowerDeviceInterface), &Answers::device);
}

void UPowerPowerSource::answered(const std::optional<QVariantMap> &daemon, const std::optional<QVariantMap> &device)
{
    // Cleared before the ask below, which would otherwise only set m_askAgain and send nothing.
    m_asking = false;
    // No answer: sysfs is read until UPower answers again.
    const std::optional<PowerSourcesInfo> reading = daemon ? std::optional(fromUPower(*daemon, device)) : std::nullopt;
    const bool differs = reading != m_reading;
    // Stored before changed is emitted, so a listener that calls read at once gets the new
    // reading.
    m_reading = reading;
    if (m_askAgain)
        ask();
    // Silence on an equal reading also ends the circle in which a listener's read asks again and
    // the answer calls the listener again.
    if (differs)
        emit changed();
}

PowerSourcesInfo UPowerPowerSource::fromUPower(const QVariantMap &daemon, const std::optional<QVariantMap> &device)
{
    PowerSourcesInfo info;
    info.readable = true;
    if (const auto onBattery = upowerValue<bool>(daemon, "OnBattery"))
        info.providing = *onBattery ? PowerKind::battery : PowerKind::ac;

    // A missing Type compares unequal as well, so the result then names the providing source but
    // lists no battery.
    if (!device || upowerValue<uint>(*device, "Type") != kUPowerBatteryKind)
        return info;
    PowerSupply battery;
    battery.present = upowerValue<bool>(*device, "IsPresent");
    const double energy = upowerValue<double>(*device, "Energy").value_or(0.0);
    const double full = upowerValue<double>(*device, "EnergyFull").value_or(0.0);
    // A full energy of 0 or none cannot serve as a maximum, so the percentage steps in. Energy 30
    // with EnergyFull 50 gives 30 of 50; with EnergyFull 0 and Percentage 60 it gives 60 of 100.
    if (full > 0) {
        battery.current = energy;
        battery.maximum = full;
    } else if (const auto percentage = upowerValue<double>(*device, "Percentage")) {
        battery.current = *percentage;
        battery.maximum = 100.0;
    }
    // A missing or unlisted state leaves battery.state and battery.charging at their defaults.
    switch (upowerValue<uint>(*device, "State").value_or(unknown)) {
    case charging: battery.state = PowerKind::ac; battery.charging = true; break;
    case fullyCharged:
    case pendingCharge: battery.state = PowerKind::ac; battery.charging = false; break;
    case discharging:
    case empty:
    case pendingDischarge: battery.state = PowerKind::battery; battery.charging = false; break;
    default: break;
    }
    info.supplies << battery;
    return info;
}

void UPowerPowerSource::watchingChanged()
{
    // Subscribing comes before the question below, so a change that follows the answer is not
    // missed.
    subscribe(isWatched());
    updatePolling();
    // Its signals went unheard while nobody watched: the last answer may be
    // old, and a new listener hears of the difference.
    if (isWatched() && m_upower && !m_upower->owner().isEmpty())
        ask();
}

void UPowerPowerSource::subscribe(bool on)
{
    // Repeated calls with the same wish do nothing, which keeps each signal connected once and
    // lets a single disconnect undo it.
    if (!m_bus.isConnected() || on == m_subscribed)
        return;
    m_subscribed = on;
    // Any path: the daemon's own upowerProperties and every device's.
    const QList<std::array<QString, 3>> signals_ = {{QString(), kUPowerProperties, QStringLiteral("PropertiesChanged")},
                                                   {kUPowerPath, kUPowerService, QStringLiteral("DeviceAdded")},
                                                   {kUPowerPath, kUPowerService, QStringLiteral("DeviceRemoved")}};
    for (const auto &[path, interface, name] : signals_) {
        if (on)
            m_bus.connect(kUPowerService, path, interface, name, this, SLOT(onSignal(QDBusMessage)));
        else
            m_bus.disconnect(kUPowerService, path, interface, name, this, SLOT(onSignal(QDBusMessage)));
    }
}

void UPowerPowerSource::onSignal(const QDBusMessage &message)
{
    // The new reading is announced once UPower has given it.
    if (m_upower && m_upower->isFromOwner(message))
        ask();
}

void UPowerPowerSource::updatePolling()
{
    // Polling is needed only while somebody watches and UPower has no owner to send signals.
    const bool poll = isWatched() && (!m_upower || m_upower->owner().isEmpty());
    // A timer already running is left alone, since starting it again would put off the next poll.
    // The reading taken here is the baseline the first poll compares with.
    if (poll && !m_poll->isActive()) {
        m_lastPolled = SysfsPowerSupplies::read(m_sysfsRoot);
        m_poll->start(kSysfsPollMs);
    } else if (!poll) {
        m_poll->stop();
        m_lastPolled.reset();
    }
}

void UPowerPowerSource::poll()
{
    const PowerSourcesInfo now = SysfsPowerSupplies::read(m_sysfsRoot);
    if (m_lastPolled && *m_lastPolled == now)
        return;
    // Kept before the signal goes out, so the next poll reports only what changed after this one.
    m_lastPolled = now;
    emit changed();
}
