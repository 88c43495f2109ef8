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
    // Whether anything listens to `changed` now.
    bool isWatched() const { return m_watchers > 0; }
    // Called when the first listener connects or the last one leaves.
    virtual void watchingChanged() {}

    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    int m_watchers = 0;
};
