/*
 * Checks loosely typed setting values against declared rules and returns them in one canonical
 * form, or nothing when they do not fit. The static factories build a rule by filling in the
 * fields its kind needs, and normalized later switches on that kind. Object rules hold a rule per
 * key and call normalized on each entry, so nested settings are checked by recursion. The strict
 * flag is handed down unchanged and takes effect in objects, where it decides whether a bad entry
 * rejects the whole object or is left out.
 */
#include "main/configuration/SettingRule.h"

#include "main/styles/StyleValues.h"

#include <algorithm>
#include <cmath>

namespace {

// All modifier bits a shortcut may contain: the primary ones below plus 0x0200, which is allowed
// but not enough by itself.
constexpr qint64 kModifierMask = 0x1B00;
constexpr qint64 kPrimaryModifiers = 0x1900; // command, option, control

// One lasting empty map, so that members() can return a reference even for a rule without entries.
const QMap<QString, SettingRule> &noMembers()
{
    static const QMap<QString, SettingRule> empty;
    return empty;
}

} // namespace

// Both bounds are inclusive. They are kept as doubles, which represent integers exactly up to
// 2^53; larger bounds could be rounded.
SettingRule SettingRule::integer(qint64 lower, qint64 upper)
{
    SettingRule rule(Kind::integer);
    rule.m_lower = double(lower);
    rule.m_upper = double(upper);
    return rule;
}

SettingRule SettingRule::decimal(double lower, double upper)
{
    SettingRule rule(Kind::decimal);
    rule.m_lower = lower;
    rule.m_upper = upper;
    return rule;
}

// The list must have exactly this many numbers, and one inclusive range applies to all of them.
SettingRule SettingRule::decimals(int count, double lower, double upper)
{
    SettingRule rule(Kind::decimals);
    rule.m_count = count;
    rule.m_lower = lower;
    rule.m_upper = upper;
    return rule;
}

// Both limits apply together. Ten Chinese characters typically take 30 bytes in UTF-8, so they fit
// a limit of 10 characters but not one of 20 bytes.
SettingRule SettingRule::string(int maxCharacters, int maxBytes)
{
    SettingRule rule(Kind::string);
    rule.m_maxCharacters = maxCharacters;
    rule.m_maxBytes = maxBytes;
    return rule;
}

SettingRule SettingRule::choice(const QStringList &members)
{
    SettingRule rule(Kind::choice);
    rule.m_members = QSet<QString>(members.cbegin(), members.cend());
    return rule;
}

// Accepts a list of these words, possibly empty, where choice accepts exactly one.
SettingRule SettingRule::choices(const QStringList &members)
{
    SettingRule rule(Kind::choices);
    rule.m_members = QSet<QString>(members.cbegin(), members.cend());
    return rule;
}

// The map is constant and held by a shared pointer, so copies of a rule share it instead of
// copying the whole tree.
SettingRule SettingRule::object(const QMap<QString, SettingRule> &rules)
{
    SettingRule rule(Kind::object);
    rule.m_rules = std::make_shared<const QMap<QString, SettingRule>>(rules);
    return rule;
}

SettingRule SettingRule::boolean() { return SettingRule(Kind::boolean); }
SettingRule SettingRule::shortcut() { return SettingRule(Kind::shortcut); }
SettingRule SettingRule::shortcutModifiers() { return SettingRule(Kind::shortcutModifiers); }

const QMap<QString, SettingRule> &SettingRule::members() const { return m_rules ? *m_rules : noMembers(); }

// Tests the stored type before converting, because QVariant would also turn a bool or the text "5"
// into a number; both are refused here.
std::optional<double> SettingRule::number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // NaN has to be stopped here: it compares false with both bounds and would pass the range
        // checks in normalized.
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> SettingRule::normalized(const QVariant &value, bool strict) const
{
    switch (m_kind) {
    case Kind::integer: {
        const std::optional<double> v = number(value);
        // A whole number stored as a double is accepted and becomes an integer: 3.0 gives 3, while
        // 3.5 is refused.
        if (!v || std::trunc(*v) != *v || *v < m_lower || *v > m_upper)
            return std::nullopt;
        return QVariant(qint64(*v));
    }
    case Kind::decimal: {
        const std::optional<double> v = number(value);
        if (!v || *v < m_lower || *v > m_upper)
            return std::nullopt;
        // Integer input leaves as a double, so 5 and 5.0 have the same form afterwards.
        return QVariant(*v);
    }
    case Kind::decimals: {
        if (value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        const QVariantList list = value.toList();
        if (list.size() != m_count)
            return std::nullopt;
        QVariantList result;
        for (const QVariant &element : list) {
            const std::optional<double> v = number(element);
            // One bad element refuses the whole list, even when strict is false, since dropping it
            // would break the fixed count.
            if (!v || *v < m_lower || *v > m_upper)
                return std::nullopt;
            result << *v;
        }
        return QVariant(result);
    }
    case Kind::string: {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = value.toString();
        if (text.toUtf8().size() > m_maxBytes || StyleValues::characterCount(text) > m_maxCharacters)
            return std::nullopt;
        return value;
    }
    case Kind::choice:
        if (value.typeId() != QMetaType::QString || !m_members.contains(value.toString()))
            return std::nullopt;
        return value;
    case Kind::choices: {
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
            return std::nullopt;
        QStringList words;
        for (const QVariant &element : value.toList()) {
            if (element.typeId() != QMetaType::QString || !m_members.contains(element.toString()))
                return std::nullopt;
            // Dropping repeats and sorting below give each set of words a single form: b, a, b
            // becomes a, b. An unknown word refuses the whole list.
            if (!words.contains(element.toString()))
                words << element.toString();
        }
        std::sort(words.begin(), words.end());
        QVariantList result;
        for (const QString &word : words)
            result << word;
        return QVariant(result);
    }
    case Kind::object: {
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap input = value.toMap();
        QVariantMap result;
        for (auto it = input.cbegin(); it != input.cend(); ++it) {
            // An unknown key and a value its rule refuses both leave the entry empty and are
            // treated alike. Keys that have a rule but are absent from the input are not reported,
            // even in strict mode.
            const auto rule = m_rules->constFind(it.key());
            std::optional<QVariant> entry;
            if (rule != m_rules->cend())
                entry = rule->normalized(it.value(), strict);
            if (!entry) {
                if (strict)
                    return std::nullopt;
                // Lenient mode keeps the good entries: with one valid and one unknown key, the
                // result holds just the valid one.
                continue;
            }
            result.insert(it.key(), *entry);
        }
        return QVariant(result);
    }
    case Kind::boolean:
        if (value.typeId() != QMetaType::Bool)
            return std::nullopt;
        return value;
    case Kind::shortcut: {
        // Built once, on first use, and shared by every shortcut check.
        static const SettingRule shape =
            object({{QStringLiteral("code"), integer(0, 127)}, {QStringLiteral("modifiers"), shortcutModifiers()}});
        // The object rule can succeed with a key missing, or dropped in lenient mode. The size
        // check therefore insists on both code and modifiers, as half a shortcut is not usable.
        const std::optional<QVariant> result = shape.normalized(value, strict);
        if (!result || result->toMap().size() != 2)
            return std::nullopt;
        return result;
    }
    case Kind::shortcutModifiers: {
        // The range check alone lets stray bits through, so the bits are tested afterwards. 0x0400
        // is in range but outside the mask and is refused; 0x0200 is in the mask but has no
        // primary modifier and is refused; 0x0300 has one and passes.
        const std::optional<QVariant> mask = integer(1, kModifierMask).normalized(value, strict);
        if (!mask)
            return std::nullopt;
        const qint64 bits = mask->toLongLong();
        if ((bits & ~kModifierMask) != 0 || (bits & kPrimaryModifiers) == 0)
            return std::nullopt;
        return mask;
    }
    }
    return std::nullopt;
}
