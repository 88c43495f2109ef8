/*
 * Keeps the fixed table of workplace icons, builds the key that identifies a display group, and
 * turns a workplace into JSON and back. The icon functions share one table, indexed by the enum
 * value, and an icon is saved by its raw text rather than its number. Reading is strict:
 * `fromJson` throws on the first value of the wrong shape, so a caller gets a complete workplace
 * or none. `toJson` leaves out optional fields that are unset, and `fromJson` reads a missing key
 * as unset.
 */
#include "main/modes/NimboWorkplace.h"

#include "main/modes/NimboModeRule.h"
#include "main/shell/Localization.h"

#include <QJsonArray>

#include <algorithm>
#include <array>

namespace {

struct IconInfo
{
    const char *raw, *title, *symbol;
};

// Row order must match the `Icon` enum, because values are cast straight to indexes: `Icon::home`
// is 2 and finds the "home" row. A new icon needs an enum value, a row at the same position and a
// larger array size. Saved workplaces hold the `raw` texts, so changing one makes old data fall
// back to `displays`.
constexpr std::array<IconInfo, 8> kIcons{{
    {"displays", "通用显示器", "display"},
    {"office", "公司", "building.2"},
    {"home", "家里", "house"},
    {"library", "图书馆", "books.vertical"},
    {"cafe", "咖啡馆", "cup.and.saucer"},
    {"coworking", "共享办公", "person.2"},
    {"studio", "工作室", "lamp.desk"},
    {"travel", "出差", "suitcase"},
}};

} // namespace

QList<NimboWorkplace::Icon> NimboWorkplace::allIcons()
{
    QList<Icon> icons;
    for (std::size_t i = 0; i < kIcons.size(); ++i)
        icons.append(Icon(i));
    return icons;
}

QString NimboWorkplace::rawValue(Icon icon) { return QLatin1String(kIcons[std::size_t(icon)].raw); }

std::optional<NimboWorkplace::Icon> NimboWorkplace::iconFromRaw(const QString &raw)
{
    for (std::size_t i = 0; i < kIcons.size(); ++i)
        if (raw == QLatin1String(kIcons[i].raw))
            return Icon(i);
    return std::nullopt;
}

// The table holds the source text, and translation happens on each call.
QString NimboWorkplace::title(Icon icon) { return L(QString::fromUtf8(kIcons[std::size_t(icon)].title)); }

QString NimboWorkplace::symbolName(Icon icon) { return QLatin1String(kIcons[std::size_t(icon)].symbol); }

NimboWorkplace::Icon NimboWorkplace::icon() const
{
    if (iconID)
        if (const auto known = iconFromRaw(*iconID))
            return *known;
    return Icon::displays;
}

// The order in which displays are listed doesn't matter: {B, A} and {A, B} both give [A, B]. The
// comparison is by exact text, so the same UUID written in a different case counts as another
// identifier.
std::optional<QStringList> NimboWorkplace::fingerprint(const QStringList &identifiers)
{
    if (identifiers.isEmpty())
        return std::nullopt;
    QSet<QString> seen;
    for (const QString &identifier : identifiers) {
        if (seen.contains(identifier) || !NimboModeJson::parseUUID(identifier))
            return std::nullopt;
        seen.insert(identifier);
    }
    QStringList sorted = identifiers;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Gives none both for a display without an assignment and for one whose style is no longer in
// `styles`, so the caller can't tell the two apart.
std::optional<QUuid> NimboWorkplace::availableAssignment(const QString &display, const QSet<QUuid> &styles) const
{
    const auto it = assignments.constFind(display);
    if (it == assignments.constEnd() || !styles.contains(*it))
        return std::nullopt;
    return *it;
}

QJsonObject NimboWorkplace::toJson() const
{
    using NimboModeJson::uuidString;
    QJsonObject styles;
    for (auto it = assignments.cbegin(); it != assignments.cend(); ++it)
        styles.insert(it.key(), uuidString(it.value()));
    QJsonObject o{{QStringLiteral("id"), uuidString(id)},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("displayIDs"), QJsonArray::fromStringList(displayIDs)},
                  {QStringLiteral("assignments"), styles}};
    if (workDisplayID)
        o.insert(QStringLiteral("workDisplayID"), *workDisplayID);
    // An empty set is written as an empty array, which keeps it distinct from an unset one. The
    // set has no fixed order, so the array's order can vary between saves; `fromJson` reads it
    // back into a set.
    if (restDisplayIDs)
        o.insert(QStringLiteral("restDisplayIDs"), QJsonArray::fromStringList(QStringList(restDisplayIDs->cbegin(), restDisplayIDs->cend())));
    if (defaultStyleID)
        o.insert(QStringLiteral("defaultStyleID"), uuidString(*defaultStyleID));
    if (iconID)
        o.insert(QStringLiteral("iconID"), *iconID);
    return o;
}

namespace {

QStringList stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        throw NimboModeDecodingError("expected an array");
    QStringList strings;
    for (const QJsonValue &v : value.toArray())
        strings.append(NimboModeJson::string(v));
    return strings;
}

// A null value counts as absent, like a missing key. A present value of the wrong type is still
// returned, and the caller's conversion decides what to do with it.
std::optional<QJsonValue> optionalValue(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

} // namespace

NimboWorkplace NimboWorkplace::fromJson(const QJsonValue &value)
{
    using namespace NimboModeJson;
    if (!value.isObject())
        throw NimboModeDecodingError("expected an object");
    const QJsonObject o = value.toObject();
    NimboWorkplace w;
    w.id = uuid(required(o, "id"));
    w.name = string(required(o, "name"));
    w.displayIDs = stringArray(required(o, "displayIDs"));
    const QJsonValue styles = required(o, "assignments");
    if (!styles.isObject())
        throw NimboModeDecodingError("expected an object");
    const QJsonObject styleMap = styles.toObject();
    for (auto it = styleMap.begin(); it != styleMap.end(); ++it)
        w.assignments.insert(it.key(), uuid(it.value()));
    if (const auto v = optionalValue(o, "workDisplayID"))
        w.workDisplayID = string(*v);
    if (const auto v = optionalValue(o, "restDisplayIDs")) {
        const QStringList ids = stringArray(*v);
        w.restDisplayIDs = QSet<QString>(ids.cbegin(), ids.cend());
    }
    if (const auto v = optionalValue(o, "defaultStyleID"))
        w.defaultStyleID = uuid(*v);
    // Kept as text even when no icon matches, so an unknown identifier is shown as `displays` but
    // written back unchanged.
    if (const auto v = optionalValue(o, "iconID"))
        w.iconID = string(*v);
    return w;
}
