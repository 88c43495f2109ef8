#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// What one portable setting may hold. normalized() checks a property-list
// value against the rule and returns its canonical form, or nothing: rules
// reject, they never clamp, shorten or replace.
class SettingRule
{
public:
    enum class Kind { integer, decimal, decimals, string, choice, choices, object, boolean, shortcut, shortcutModifiers };

    // A boolean rule; the containers of rules need a default.
    SettingRule() : m_kind(Kind::boolean) {}
    static SettingRule integer(qint64 lower, qint64 upper);
    static SettingRule decimal(double lower, double upper);
    static SettingRule decimals(int count, double lower, double upper);
    static SettingRule string(int maxCharacters, int maxBytes);
    static SettingRule choice(const QStringList &members);
    static SettingRule choices(const QStringList &members);
    static SettingRule object(const QMap<QString, SettingRule> &rules);
    static SettingRule boolean();
    static SettingRule shortcut();
    static SettingRule shortcutModifiers();

    Kind kind() const { return m_kind; }
    // The member rules of an object rule (empty for other kinds).
    const QMap<QString, SettingRule> &members() const;

    // `strict` only matters to object rules: a stranger key or a rejected
    // entry rejects the whole object, where lenient reading drops the entry.
    std::optional<QVariant> normalized(const QVariant &value, bool strict) const;

    // A finite number that is not a boolean, as a double.
    static std::optional<double> number(const QVariant &value);

private:
    explicit SettingRule(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    double m_lower = 0;
    double m_upper = 0;
    int m_count = 0;
    int m_maxCharacters = 0;
    int m_maxBytes = 0;
    QSet<QString> m_members;
    std::shared_ptr<const QMap<QString, SettingRule>> m_rules;
};
