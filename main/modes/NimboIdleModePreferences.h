#pragma once

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <optional>

class UserDefaults;

// Idle mode: enter a custom mode after some minutes without input. Stored
// under "nimboIdleMode" as a binary property list.
struct NimboIdleModePreferences
{
    bool enabled = false;
    int minutes = 5;
    std::optional<QUuid> targetID;

    bool operator==(const NimboIdleModePreferences &) const = default;

    static inline const QString storageKey = QStringLiteral("nimboIdleMode");
    static const QList<int> &durationChoices();

    // Absent or unreadable data gives the defaults; minutes outside the
    // choices become 5.
    static NimboIdleModePreferences load(const UserDefaults &from);
    static std::optional<NimboIdleModePreferences> decode(const QByteArray &data);
    // Empty when it cannot be encoded.
    QByteArray encode() const;
};
