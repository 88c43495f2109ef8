#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

class UserDefaults;

// Settings a scenario changes, each kept as the raw value stored under its
// key or as its absence, and put back in the order they were saved.
class NimboSavedSettings
{
public:
    NimboSavedSettings(UserDefaults &defaults, const QStringList &keys);
    // Writes every saved value back, removing the keys that were absent.
    void restore() const;

private:
    UserDefaults &m_defaults;
    QList<std::pair<QString, std::optional<QVariant>>> m_saved;
};
