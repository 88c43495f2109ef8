/*
 * Turns the app's preferences into a portable set of settings and back again. Capturing reads the
 * stored values, replaces what belongs to one computer and runs the result through the setting
 * rules leniently; decoding runs outside data through the same rules strictly and throws if they
 * fail. Applying then writes a configuration to the defaults, with each rule key it lacks removed,
 * while local shortcut entries outside the portable set are merged back in. The style backup
 * travels beside the settings and is applied last.
 */
#include "main/configuration/NimboConfiguration.h"

#include "main/configuration/NimboConfigurationError.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

const QString kDisabledShortcuts = QStringLiteral("disabledShortcuts");
const QString kOverlayBindings = QStringLiteral("overlayShortcutBindings");
const QString kShortcutCode = QStringLiteral("shortcutCode");
const QString kShortcutModifiers = QStringLiteral("shortcutModifiers");
const QString kBindingsInitialized = QStringLiteral("overlayShortcutDefaultsInitialized");
const QString kRestReminderTarget = QStringLiteral("restReminderDisplayTarget");
const QString kPlayerTarget = QStringLiteral("nimboPlayerDisplayTarget");

// Marked as never returning, which is why decode can use the normalized settings right after its
// check without another branch.
[[noreturn]] void refuseSettings() { throw NimboConfigurationError(NimboConfigurationError::Code::invalidDocument); }

// Lenient: elements that are not strings are skipped, and a value that is no list gives an empty
// one. isStringArray is the strict counterpart, where one wrong element fails the whole list.
QStringList stringArray(const QVariant &value)
{
    QStringList list;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return list;
    for (const QVariant &element : value.toList())
        if (element.typeId() == QMetaType::QString)
            list << element.toString();
    return list;
}

// Both list types are accepted because a list of strings may arrive as either. An empty list
// passes.
bool isStringArray(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return true;
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return std::all_of(list.cbegin(), list.cend(), [](const QVariant &v) { return v.typeId() == QMetaType::QString; });
}

// Without duplicates and in sorted order, the same set of ids always gives the same list. That
// matters because lists are compared element by element: {b, a, b} and {a, b} both become {a, b}.
QVariantList sortedArray(QStringList words)
{
    words.removeDuplicates();
    std::sort(words.begin(), words.end());
    QVariantList list;
    for (const QString &word : words)
        list << word;
    return list;
}

} // namespace

// Compares by meaning where QVariant would also compare the stored type. Two numbers are equal by
// value, whatever type holds them, and a string list equals a variant list with the same strings.
// Maps and lists are compared element by element with the same rules.
bool propertyListValuesEqual(const QVariant &a, const QVariant &b)
{
    // Booleans are settled before numbers, so true never equals 1.
    const bool aBool = a.typeId() == QMetaType::Bool, bBool = b.typeId() == QMetaType::Bool;
    if (aBool || bBool)
        return aBool && bBool && a.toBool() == b.toBool();
    const std::optional<double> aNumber = SettingRule::number(a), bNumber = SettingRule::number(b);
    if (aNumber || bNumber)
        return aNumber && bNumber && *aNumber == *bNumber;
    if (a.typeId() == QMetaType::QVariantMap || b.typeId() == QMetaType::QVariantMap) {
        if (a.typeId() != b.typeId())
            return false;
        const QVariantMap x = a.toMap(), y = b.toMap();
        // With equal sizes, finding each key of one map in the other is enough; no second pass is
        // needed.
        if (x.size() != y.size())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!y.contains(it.key()) || !propertyListValuesEqual(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    const bool aList = a.typeId() == QMetaType::QVariantList || a.typeId() == QMetaType::QStringList;
    const bool bList = b.typeId() == QMetaType::QVariantList || b.typeId() == QMetaType::QStringList;
    if (aList || bList) {
        if (!aList || !bList)
            return false;
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!propertyListValuesEqual(x.at(i), y.at(i)))
                return false;
        return true;
    }
    return a.typeId() == b.typeId() && a == b;
}

bool NimboConfiguration::operator==(const NimboConfiguration &other) const
{
    return backup == other.backup && propertyListValuesEqual(settings, other.settings);
}

// Older forms are rewritten before the rules run, since the rules see only the current names and
// ranges. An empty result means the rules turned the settings down.
std::optional<QVariantMap> NimboConfiguration::normalizedSettings(QVariantMap settings, bool strict)
{
    // 1. The older name of the eye style.
    const QString buttonStyleKey = QStringLiteral("restoreButtonStyle");
    if (settings.value(buttonStyleKey).typeId() == QMetaType::QString
        && settings.value(buttonStyleKey).toString() == QStringLiteral("unlocked"))
        settings.insert(buttonStyleKey, QStringLiteral("eye"));
    // 2. Older settings allowed loops up to two minutes apart.
    const QString textKey = QStringLiteral("nimboOverlayText");
    if (settings.value(textKey).typeId() == QMetaType::QVariantMap) {
        QVariantMap text = settings.value(textKey).toMap();
        const std::optional<double> interval = SettingRule::number(text.value(QStringLiteral("typewriterLoopInterval")));
        // An interval of 45 becomes 10, and exactly 10 is left alone. Anything above 120 was never
        // a valid older value, so it is passed on unchanged for the rules to judge.
        if (interval && *interval > 10 && *interval <= 120) {
            text.insert(QStringLiteral("typewriterLoopInterval"), 10.0);
            settings.insert(textKey, text);
        }
    }
    // 3.
    const std::optional<QVariant> normalized = SettingRule::object(rules()).normalized(settings, strict);
    if (!normalized)
        return std::nullopt;
    QVariantMap result = normalized->toMap();
    // 4.
    if (result.contains(kOverlayBindings) && result.value(kOverlayBindings).toMap().isEmpty())
        result.remove(kOverlayBindings);
    // 5.
    if (!result.contains(kDisabledShortcuts))
        result.insert(kDisabledShortcuts, QVariantList());
    return result;
}

// Reads the defaults without changing them. The order counts: values are replaced in the raw map
// first, and only then normalized as a whole.
NimboConfiguration NimboConfiguration::capture(UserDefaults &defaults, const NimboDisplayStyleLibrary &styles)
{
    // 1.
    QVariantMap raw;
    for (const QString &key : ruleKeys()) {
        const QVariant value = defaults.value(key);
        // A key that was never set stays absent, and apply later removes it on the other side.
        // Absence is carried over as well as values.
        if (value.isValid())
            raw.insert(key, value);
    }
    // 2. A particular display does not travel between computers.
    for (const QString &key : {kRestReminderTarget, kPlayerTarget})
        if (raw.value(key).typeId() == QMetaType::QString && raw.value(key).toString() == QStringLiteral("specificDisplay"))
            raw.insert(key, QStringLiteral("automatic"));
    // 3. Nor does the custom menu-bar picture.
    if (raw.value(QStringLiteral("menuIcon")).typeId() == QMetaType::QString
        && raw.value(QStringLiteral("menuIcon")).toString() == QStringLiteral("custom"))
        raw.insert(QStringLiteral("menuIcon"), QStringLiteral("nightMist"));
    // 4.
    const QString styleKey = QStringLiteral("nimboStyle");
    static const QStringList kinds{QStringLiteral("tidalGlow"), QStringLiteral("frosted"), QStringLiteral("ribbed"),
                                   QStringLiteral("solid"), QStringLiteral("media")};
    // A missing or unknown style is derived from the older black setting: solid if that is a true
    // boolean, frosted in every other case. The key is therefore always present before
    // normalizing, as decode demands.
    if (raw.value(styleKey).typeId() != QMetaType::QString || !kinds.contains(raw.value(styleKey).toString())) {
        const QVariant black = defaults.value(QStringLiteral("blackNimbo"));
        const bool solid = black.typeId() == QMetaType::Bool && black.toBool();
        raw.insert(styleKey, solid ? QStringLiteral("solid") : QStringLiteral("frosted"));
    }
    // 5.
    if (!raw.contains(QStringLiteral("frostStrengthFraction")) && defaults.value(QStringLiteral("frostStrength")).isValid())
        raw.insert(QStringLiteral("frostStrengthFraction"),
                   NimboAppearance::fromSaved(defaults.dictionaryRepresentation()).strength);
    // 6. Before the overlay defaults existed, an overlay never bound counted as switched off.
    QStringList disabled;
    // Ids outside the portable set stay on this computer; apply keeps the receiving computer's own
    // in the same way.
    for (const QString &id : stringArray(defaults.value(kDisabledShortcuts)))
        if (portableShortcutIDs().contains(id))
            disabled << id;
    const QVariant initialized = defaults.value(kBindingsInitialized);
    const QVariant legacyBindings = defaults.value(kOverlayBindings);
    // If the older map binds only one of the overlays, the others are added as disabled. Without
    // any stored map nothing is added, because there is no sign that the user left an overlay
    // unbound.
    if (!(initialized.typeId() == QMetaType::Bool && initialized.toBool())
        && legacyBindings.typeId() == QMetaType::QVariantMap)
        for (const QString &id : overlayIDs())
            if (!legacyBindings.toMap().contains(id))
                disabled << id;
    raw.insert(kDisabledShortcuts, sortedArray(disabled));
    // 7.
    NimboConfiguration configuration;
    configuration.settings = normalizedSettings(raw, false).value_or(QVariantMap());
    // 8.
    if (configuration.settings.contains(kShortcutCode) != configuration.settings.contains(kShortcutModifiers)) {
        configuration.settings.remove(kShortcutCode);
        configuration.settings.remove(kShortcutModifiers);
    }
    // 9.
    configuration.backup = Backup::capture(defaults, styles);
    return configuration;
}

// Replaces the portable settings and does not merge them: a key missing from the configuration is
// removed from the defaults. Shortcut lists are the exception, since they also hold entries of
// this computer.
void NimboConfiguration::apply(UserDefaults &defaults, NimboDisplayStyleLibrary &styles,
                               bool preserveRestoreVerification) const
{
    Q_UNUSED(preserveRestoreVerification) // "verifyRestore" is not portable: apply never touches it.
    // 1.
    QList<NimboDisplayStyle> decoded;
    // Decoded before the first write, so that if it throws, the defaults are still as they were.
    if (backup)
        decoded = backup->decodedStyles();
    // 2, 3.
    for (const QString &key : ruleKeys()) {
        // These two are skipped because their stored values are still needed below, where local
        // entries are combined with the incoming ones.
        if (key == kDisabledShortcuts || key == kOverlayBindings)
            continue;
        if (settings.contains(key))
            defaults.setValue(key, settings.value(key));
        else
            defaults.remove(key);
    }
    // The display targets travel without a particular display: the chosen
    // display of this computer no longer applies.
    defaults.remove(QStringLiteral("restReminderTargetDisplayID"));
    defaults.remove(QStringLiteral("nimboPlayerTargetDisplayID"));
    // 4.
    defaults.remove(QStringLiteral("frostStrength"));
    // 5.
    QStringList disabled;
    // Local ids that are not portable survive, and the portable ones are replaced. With x local
    // and p, q portable, a stored {p, x} and an incoming {q} give {q, x}.
    for (const QString &id : stringArray(defaults.value(kDisabledShortcuts)))
        if (!portableShortcutIDs().contains(id))
            disabled << id;
    if (isStringArray(settings.value(kDisabledShortcuts)))
        disabled << stringArray(settings.value(kDisabledShortcuts));
    if (disabled.isEmpty())
        defaults.remove(kDisabledShortcuts);
    else
        defaults.setValue(kDisabledShortcuts, sortedArray(disabled));
    // 6. Bindings of the other overlay shortcuts stay.
    QVariantMap bindings = defaults.dictionaryValue(kOverlayBindings);
    // Every overlay binding is cleared first, so an overlay absent from the incoming map ends up
    // unbound and does not keep its old key.
    for (const QString &id : overlayIDs())
        bindings.remove(id);
    if (settings.value(kOverlayBindings).typeId() == QMetaType::QVariantMap) {
        const QVariantMap incoming = settings.value(kOverlayBindings).toMap();
        for (auto it = incoming.cbegin(); it != incoming.cend(); ++it)
            bindings.insert(it.key(), it.value());
    }
    if (bindings.isEmpty())
        defaults.remove(kOverlayBindings);
    else
        defaults.setValue(kOverlayBindings, bindings);
    // 7.
    defaults.setValue(kBindingsInitialized, true);
    // 8.
    if (backup)
        backup->apply(defaults, styles, decoded);
    else
        styles.applyLegacyConfiguration();
}

// Strict where capture is lenient: nothing is repaired beyond the older forms, and any failed
// check throws before a configuration exists. Nothing is written to the defaults here.
NimboConfiguration NimboConfiguration::decode(const QVariant &settings, const std::optional<Backup> &backup)
{
    // 1.
    if (settings.typeId() != QMetaType::QVariantMap)
        refuseSettings();
    // 2.
    const std::optional<QVariantMap> normalized = normalizedSettings(settings.toMap(), true);
    if (!normalized)
        refuseSettings();
    // 3.
    if (!normalized->contains(QStringLiteral("nimboStyle")))
        refuseSettings();
    // 4.
    if (normalized->contains(kShortcutCode) != normalized->contains(kShortcutModifiers))
        refuseSettings();
    // 5.
    if (backup)
        backup->decodedStyles();
    // 6.
    return {*normalized, backup};
}

// Works on a copy of the stored values, so keys outside the reset list keep what they have.
void NimboConfiguration::resetPreferences(UserDefaults &defaults)
{
    // One write for the whole reset.
    QVariantMap values = defaults.persistentValues();
    for (const QString &key : resetKeys())
        values.remove(key);
    // Inserted after the removal, so it ends up true whether or not it is among the reset keys.
    values.insert(QStringLiteral("hideAppRemindersOnRest"), true);
    defaults.setPersistentDomain(values, defaults.domainName());
}
