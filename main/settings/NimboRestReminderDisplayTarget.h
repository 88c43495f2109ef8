#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// Where a card shown during rest goes: chosen automatically, on every rest
// display, on every connected display, or on one display.
struct NimboRestReminderDisplayTarget
{
    enum class Mode { automatic, restScope, allDisplays, specificDisplay };

    Mode mode = Mode::automatic;
    std::optional<QString> displayID;

    static NimboRestReminderDisplayTarget automatic() { return {Mode::automatic, std::nullopt}; }
    static NimboRestReminderDisplayTarget restScope() { return {Mode::restScope, std::nullopt}; }
    static NimboRestReminderDisplayTarget allDisplays() { return {Mode::allDisplays, std::nullopt}; }
    // A display without an identifier cannot be targeted: automatic instead.
    static NimboRestReminderDisplayTarget specificDisplay(const QString &id)
    {
        if (id.isEmpty())
            return automatic();
        return {Mode::specificDisplay, id};
    }
    // Only a specific display keeps an identifier.
    static NimboRestReminderDisplayTarget make(Mode mode, const std::optional<QString> &displayID)
    {
        return mode == Mode::specificDisplay ? specificDisplay(displayID.value_or(QString())) : NimboRestReminderDisplayTarget{mode, std::nullopt};
    }
    // The reminder cards' target when nothing is stored.
    static NimboRestReminderDisplayTarget defaultTarget() { return restScope(); }

    static constexpr const char *kModeKey = "restReminderDisplayTarget";
    static constexpr const char *kDisplayKey = "restReminderTargetDisplayID";

    // The stored target under a pair of keys (the reminder cards' by default);
    // a missing or unknown mode gives `fallback`.
    static NimboRestReminderDisplayTarget fromDefaults(const UserDefaults &defaults, Mode fallback = Mode::restScope,
                                                       const QString &modeKey = QLatin1String(kModeKey),
                                                       const QString &displayKey = QLatin1String(kDisplayKey));
    // Writes the mode and the identifier; no identifier removes its key.
    void save(UserDefaults &defaults, const QString &modeKey = QLatin1String(kModeKey),
              const QString &displayKey = QLatin1String(kDisplayKey)) const;

    static QString rawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(const QString &raw);
    static QStringList rawValues();

    // Whether the automatic choice is in force among these connected displays.
    bool usesAutomaticDisplay(const QStringList &connected) const;
    // The displays that show the cards, in connected order; none while
    // nothing is covered. The automatic choice stays on `previous` while it
    // is covered, then follows the pointer, then takes the first covered one.
    QStringList selectedDisplays(const QStringList &connected, const QSet<QString> &covered,
                                 const std::optional<QString> &previous, const std::optional<QString> &pointer) const;

    bool operator==(const NimboRestReminderDisplayTarget &) const = default;
};
