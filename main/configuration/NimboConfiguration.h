#pragma once

#include "main/configuration/NimboConfigurationBackup.h"
#include "main/configuration/SettingRule.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class NimboDisplayStyleLibrary;
class UserDefaults;

// A portable snapshot of the settings: only whitelisted keys, each in the
// canonical form of its rule, and optionally a backup of the style library
// and the custom modes.
struct NimboConfiguration
{
    using Backup = NimboConfigurationBackup;

    QVariantMap settings;
    std::optional<Backup> backup;

    // Throws NimboConfigurationError (no default style, invalid backup, a
    // style that cannot be encoded).
    static NimboConfiguration capture(UserDefaults &defaults, const NimboDisplayStyleLibrary &styles);
    // Every check comes before the first write: a refused snapshot changes nothing.
    void apply(UserDefaults &defaults, NimboDisplayStyleLibrary &styles, bool preserveRestoreVerification) const;
    // A document's settings, read strictly; throws invalidDocument.
    static NimboConfiguration decode(const QVariant &settings, const std::optional<Backup> &backup);
    static std::optional<QVariantMap> normalizedSettings(QVariantMap settings, bool strict);
    // Removes every resettable key; the profile list, the folder and this
    // computer's backup identity stay.
    static void resetPreferences(UserDefaults &defaults);

    // The whitelist in table order, and its rules.
    static const QStringList &ruleKeys();
    static const QMap<QString, SettingRule> &rules();
    static const QStringList &overlayIDs();
    static const QStringList &portableShortcutIDs();
    static const QSet<QString> &resetKeys();

    bool operator==(const NimboConfiguration &other) const;
};

// Deep equality of property-list values; numbers compare by value, a boolean
// is never equal to a number.
bool propertyListValuesEqual(const QVariant &a, const QVariant &b);
