#pragma once

#include "platform/UserUnits.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

// A user service manager in memory: units by name with whether they run and
// from which file; failures on request; every stop and start recorded.
class FakeUserUnits final : public UserUnits
{
public:
    explicit FakeUserUnits(QString folder) : m_folder(std::move(folder)) {}

    QString unitFolder() const override { return m_folder; }
    State state(const QString &unit) override;
    bool stop(const QString &unit) override;
    bool start(const QString &unit) override;
    void reload() override {}

    // Loaded from `fragmentPath` (the unit file in the folder when empty).
    void load(const QString &unit, const QString &fragmentPath = QString());
    bool isLoaded(const QString &unit) const;
    bool reachable = true;
    QStringList failingStops, failingStarts;
    QStringList calls() const;

private:
    mutable QMutex m_mutex;
    QString m_folder;
    QHash<QString, QString> m_loaded;
    QStringList m_calls;
};
