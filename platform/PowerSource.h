#pragma once

#include <QList>
#include <QObject>

#include <optional>

// Where the computer draws its power from.
enum class PowerKind { ac, battery, other };

// One battery as the system reports it. Capacities are in the system's own
// units; only their ratio matters.
struct PowerSupply {
    // A battery that powers this computer (not a mouse or a phone).
    bool internal = true;
    std::optional<bool> present;
    std::optional<double> current;
    std::optional<double> maximum;
    // What this battery itself says it runs on, when it says.
    std::optional<PowerKind> state;
    std::optional<bool> charging;

    bool operator==(const PowerSupply &) const = default;
};

// A reading of every power source at one moment.
struct PowerSourcesInfo {
    // False when the system's power information cannot be read at all.
    bool readable = false;
    // What powers the computer now; none when the system does not say.
    std::optional<PowerKind> providing;
    QList<PowerSupply> supplies;

    bool operator==(const PowerSourcesInfo &) const = default;
};

// The power sources of the computer: read on demand, without waiting for the
// system (a read may give the last reading known); `changed` fires when any
// of them changed. Implementations watch the
// system only while something is connected to `changed`.
class PowerSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PowerSourcesInfo read() = 0;

signals:
    void changed();

protected:
    // Whether anything listened to `changed` when the watch last settled.
    bool isWatched() const { return m_watched; }
    // Called, from the event loop, once the first listener has connected or
    // the last one has left. Never from inside a connect or disconnect: a
    // D-Bus subscription changed there can wait forever on a lock Qt holds.
    virtual void watchingChanged() {}

    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void settleLater();

    int m_watchers = 0;
    bool m_watched = false;
    bool m_settling = false;
};
