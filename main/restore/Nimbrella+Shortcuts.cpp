// Shortcut bindings as stored in the settings, their built-in defaults and
// the display numbers that give displays their digit shortcuts.
#include "main/Nimbrella.h"

#include "platform/UserDefaults.h"

#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

// Checks the stored type itself, not whether the value could be converted, so a bool, a double or
// the string "12" is refused.
bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// Stored numbers outside 32 bits are pinned to its ends.
quint32 clampedCode(const QVariant &value)
{
    // Unsigned 64-bit values need their own branch: read as signed, one above the signed maximum
    // would turn negative and be pinned to 0 instead of the top. In the signed branch below, -5
    // becomes 0.
    if (value.typeId() == QMetaType::ULongLong)
        return quint32(std::min<qulonglong>(value.toULongLong(), std::numeric_limits<quint32>::max()));
    return quint32(std::clamp<qint64>(value.toLongLong(), 0, std::numeric_limits<quint32>::max()));
}

std::optional<ShortcutBinding> bindingFrom(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = entry.toMap();
    const QVariant code = map.value(QStringLiteral("code")), modifiers = map.value(QStringLiteral("modifiers"));
    // A missing key yields an invalid QVariant, which fails here too, so half a binding is never
    // returned.
    if (!isInteger(code) || !isInteger(modifiers))
        return std::nullopt;
    return ShortcutBinding{clampedCode(code), clampedCode(modifiers)};
}

} // namespace

Nimbrella::DisplaySlots Nimbrella::displaySlots() const
{
    const QVariant stored = defaults.value(QStringLiteral("displayShortcutSlots"));
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    DisplaySlots numbers;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One entry that is no integer discards the whole table: {A: 1, B: "2"} gives no display a
        // number, not even A.
        if (!isInteger(it.value()))
            return {};
        const qint64 n = it.value().toLongLong();
        // Clamped before narrowing, since 4294967297 cut to 32 bits would become 1 and claim the
        // first digit.
        numbers.insert(it.key(), int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    }
    return numbers;
}

// Tries the fixed ids first and treats what remains, apart from modes, as a display identifier.
// Callers holding the display numbers can pass them in; otherwise the settings are read on each
// call.
std::optional<ShortcutBinding> Nimbrella::defaultShortcut(const QString &id, const std::optional<DisplaySlots> &numbers) const
{
    static const QHash<QString, quint32> kDefaults{
        {QStringLiteral("scope"), 6},           {QStringLiteral("allDisplays"), 0},
        {QStringLiteral("mode.picker"), 40},    {QStringLiteral("mode.daily"), 29},
        {QStringLiteral("mode.meeting"), 46},   {QStringLiteral("mode.black_screen"), 11},
        {QStringLiteral("overlayText"), 17},    {QStringLiteral("overlayClock"), 8},
        {QStringLiteral("overlayReminder"), 15}, {QStringLiteral("overlaySnoozeReminder"), 1},
        {QStringLiteral("overlayPauseReminders"), 2}, {QStringLiteral("shortRest"), 45},
        {QStringLiteral("openSettings"), 43},   {QStringLiteral("openStatusMenu"), 31}};
    if (const auto it = kDefaults.constFind(id); it != kDefaults.constEnd())
        return ShortcutBinding{*it, defaultModifiers};
    // Modes outside the table have no default, and must not be looked up as displays.
    if (id.startsWith(QLatin1String("mode.")))
        return std::nullopt;
    const DisplaySlots table = numbers ? *numbers : displaySlots();
    const auto number = table.constFind(id);
    // Numbers count from 1: number 1 takes digitCodes[0], and one past the last digit gets no
    // shortcut. The end test has to come first, as the others dereference the iterator.
    if (number == table.constEnd() || *number < 1 || *number > int(digitCodes.size()))
        return std::nullopt;
    return ShortcutBinding{digitCodes[size_t(*number - 1)], defaultModifiers};
}

// The first match wins: disabled, then the scope's own pair of keys, then the stored map, then the
// default.
std::optional<ShortcutBinding> Nimbrella::configuredShortcut(const QString &id, const std::optional<DisplaySlots> &numbers) const
{
    const QVariant disabled = defaults.value(QStringLiteral("disabledShortcuts"));
    if (disabled.typeId() == QMetaType::QVariantList && disabled.toList().contains(QVariant(id)))
        return std::nullopt;
    if (id == scopeShortcutID) {
        const QVariant code = defaults.value(QStringLiteral("shortcutCode"));
        const QVariant modifiers = defaults.value(QStringLiteral("shortcutModifiers"));
        // Unless both halves are integers, the scope falls through to the map like any other id.
        if (isInteger(code) && isInteger(modifiers))
            return ShortcutBinding{clampedCode(code), clampedCode(modifiers)};
    }
    const QVariant bindings = defaults.value(shortcutBindingsKey(id));
    // A malformed entry is passed over, so the default applies instead of leaving the id without a
    // shortcut.
    if (bindings.typeId() == QMetaType::QVariantMap)
        if (const std::optional<ShortcutBinding> stored = bindingFrom(bindings.toMap().value(id)))
            return stored;
    return defaultShortcut(id, numbers);
}

QStringList Nimbrella::modeShortcutIDs() const
{
    QStringList ids{modePickerShortcutID, QStringLiteral("mode.daily"), QStringLiteral("mode.meeting"),
                    QStringLiteral("mode.black_screen")};
    for (const NimboRestScene &scene : NimboRestScene::load(defaults))
        ids << QStringLiteral("mode.") + NimboRestScene::uuidString(scene.id);
    return ids;
}

QMap<QString, ShortcutBinding> Nimbrella::displayBindings() const
{
    QMap<QString, ShortcutBinding> result;
    const QVariantMap stored = defaults.dictionaryValue(QStringLiteral("displayShortcutBindings"));
    // Bad entries are skipped one by one here, unlike in displaySlots(), where one empties the
    // result.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (const std::optional<ShortcutBinding> binding = bindingFrom(it.value()))
            result.insert(it.key(), *binding);
    return result;
}

// True when `id` holds `binding` only by default while another shortcut resolves to the same one.
// A binding stored for `id` itself is never shadowed.
bool Nimbrella::isShadowedShortcutDefault(const QString &id, const ShortcutBinding &binding,
                                          const std::optional<QStringList> &modeIDs) const
{
    if (defaultShortcut(id) != binding)
        return false;
    // Counts only well-formed entries, matching configuredShortcut(), which ignores the rest.
    auto storedEntry = [this](const QString &key, const QString &entry) {
        return bindingFrom(defaults.dictionaryValue(key).value(entry)).has_value();
    };
    if (storedEntry(shortcutBindingsKey(id), id))
        return false;
    if (id == scopeShortcutID && isInteger(defaults.value(QStringLiteral("shortcutCode")))
        && isInteger(defaults.value(QStringLiteral("shortcutModifiers"))))
        return false;
    // Compares resolved bindings, so a disabled shortcut resolves to nothing and takes nothing.
    auto takes = [&](const QString &other) { return other != id && configuredShortcut(other) == binding; };

    const QStringList modes = modeIDs.value_or(modeShortcutIDs());
    const DisplaySlots numbers = displaySlots();
    if (takes(scopeShortcutID))
        return true;
    // Both sources are needed: a display may have a stored binding without a number, or a number
    // without a binding. One found in both is just tested twice.
    QStringList displays = displayBindings().keys();
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        displays.append(it.key());
    for (const QString &display : std::as_const(displays))
        if (takes(display))
            return true;
    for (const QString &overlay : defaults.dictionaryValue(QStringLiteral("overlayShortcutBindings")).keys())
        if (takes(overlay))
            return true;
    // A mode counts only through its stored entry; its built-in default shadows nothing here.
    for (const QString &mode : modes)
        if (storedEntry(QStringLiteral("modeShortcutBindings"), mode) && takes(mode))
            return true;
    return false;
}

// Numbered displays come first in ascending order, then the others, built-in before external, then
// by identifier. With B: 1 and C: 2 stored and A unnumbered, the order is B, C, A.
QList<NimboDisplay> Nimbrella::orderedDisplays() const
{
    const DisplaySlots numbers = displaySlots();
    QList<NimboDisplay> ordered = restDisplays();
    std::stable_sort(ordered.begin(), ordered.end(), [&](const NimboDisplay &a, const NimboDisplay &b) {
        const int na = numbers.value(a.identifier, std::numeric_limits<int>::max());
        const int nb = numbers.value(b.identifier, std::numeric_limits<int>::max());
        if (na != nb)
            return na < nb;
        if (a.isBuiltIn != b.isBuiltIn)
            return a.isBuiltIn;
        return a.identifier < b.identifier;
    });
    return ordered;
}
