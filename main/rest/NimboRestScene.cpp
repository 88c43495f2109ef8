/*
 * Moves custom modes between structs, JSON and the user defaults, and answers which icon and which
 * displays a mode stands for. Loading goes from the stored bytes through decodeList to fromJson
 * for each entry; saving goes back through toJson and encodeList. Decoding is strict, so one bad
 * entry makes the whole list unreadable, and save checks for that before it replaces anything. The
 * icon functions share one table that is indexed by the enum.
 */
#include "main/rest/NimboRestScene.h"

#include "main/shell/Localization.h"
#include "main/shell/UnreadableSettings.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Ties an icon to its stored name, the key of its translated title and the name of its symbol. The
// title key is UTF-8 while the other two are plain ASCII, which is why the functions below convert
// them differently.
struct IconRow
{
    NimboRestScene::Icon icon;
    const char *raw;
    const char *titleKey;
    const char *symbol;
};

// In declaration order; the raw values are stored and sent to automation clients.
const IconRow kIcons[] = {
    {NimboRestScene::Icon::generic, "generic", "通用", "square.stack"},
    {NimboRestScene::Icon::moon, "moon", "月亮", "moon"},
    {NimboRestScene::Icon::work, "work", "工作", "briefcase"},
    {NimboRestScene::Icon::coffee, "coffee", "咖啡", "cup.and.saucer"},
    {NimboRestScene::Icon::home, "home", "家", "house"},
    {NimboRestScene::Icon::reading, "reading", "阅读", "book"},
    {NimboRestScene::Icon::star, "star", "星标", "star"},
    {NimboRestScene::Icon::sunrise, "sunrise", "日出", "sunrise"},
    {NimboRestScene::Icon::sleep, "sleep", "睡眠", "bed.double"},
    {NimboRestScene::Icon::meal, "meal", "用餐", "fork.knife.circle"},
    {NimboRestScene::Icon::headphones, "headphones", "耳机", "headphones.circle"},
    {NimboRestScene::Icon::video, "video", "观影", "play.rectangle"},
    {NimboRestScene::Icon::gaming, "gaming", "游戏", "gamecontroller"},
    {NimboRestScene::Icon::walk, "walk", "散步", "figure.walk.circle"},
    {NimboRestScene::Icon::nature, "nature", "自然", "leaf"},
    {NimboRestScene::Icon::study, "study", "学习", "graduationcap"},
    {NimboRestScene::Icon::videoCall, "videoCall", "视频会议", "video"},
    {NimboRestScene::Icon::commute, "commute", "通勤", "tram"},
    {NimboRestScene::Icon::away, "away", "离开", "rectangle.portrait.and.arrow.right"},
};

// Uses the enum value as the index, without a bounds check: coffee is 3 and kIcons[3] is its row.
// A new icon needs its row at the same place as in the enum, or the later icons get a wrong name
// and the last one reads past the table.
const IconRow &row(NimboRestScene::Icon icon) { return kIcons[int(icon)]; }

// QUuid::fromString reports malformed text as a null id, so a null id counts as unreadable here.
std::optional<QUuid> uuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return std::nullopt;
    return id;
}

// A missing key and a value of another type, such as 1 or "true", both give none, which lets the
// caller tell them from a stored false.
std::optional<bool> boolean(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace

// Fixes one spelling for ids, upper case without braces. QUuid::fromString reads it back, as it
// needs no braces and ignores case.
QString NimboRestScene::uuidString(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString NimboRestScene::Policy::rawValue(SystemPlans plans)
{
    return plans == SystemPlans::paused ? QStringLiteral("paused") : QStringLiteral("normal");
}

std::optional<NimboRestScene::Policy::SystemPlans> NimboRestScene::Policy::systemPlansFromRaw(const QString &raw)
{
    if (raw == QLatin1String("normal"))
        return SystemPlans::normal;
    // The older name is only read: rawValue writes "paused", so the next save of the mode replaces
    // it.
    if (raw == QLatin1String("paused") || raw == QLatin1String("wifiOnly"))
        return SystemPlans::paused;
    return std::nullopt;
}

QList<NimboRestScene::Icon> NimboRestScene::allIcons()
{
    QList<Icon> icons;
    for (const IconRow &r : kIcons)
        icons.append(r.icon);
    return icons;
}

QString NimboRestScene::rawValue(Icon icon) { return QString::fromLatin1(row(icon).raw); }

// Matches the current names exactly, including case. The older names are not known here; icon()
// translates them before it asks.
std::optional<NimboRestScene::Icon> NimboRestScene::iconFromRaw(const QString &raw)
{
    for (const IconRow &r : kIcons)
        if (raw == QLatin1String(r.raw))
            return r.icon;
    return std::nullopt;
}

QString NimboRestScene::title(Icon icon) { return L(QString::fromUtf8(row(icon).titleKey)); }

// The filled variant marks a mode that keeps the computer awake: moon becomes "moon.fill". Every
// symbol in the table therefore needs a counterpart with that suffix, or image() falls back to the
// generic one.
QString NimboRestScene::symbolName(Icon icon, bool keepingAwake)
{
    return QString::fromLatin1(row(icon).symbol) + (keepingAwake ? QStringLiteral(".fill") : QString());
}

QIcon NimboRestScene::image(Icon icon, bool keepingAwake)
{
    QIcon image = NimboMenuSymbols::icon(symbolName(icon, keepingAwake));
    if (image.isNull())
        image = NimboMenuSymbols::icon(symbolName(Icon::generic, keepingAwake));
    return image;
}

NimboRestScene NimboRestScene::make(const QString &name, const QList<Display> &displays, const Policy &policy, Icon icon)
{
    NimboRestScene scene;
    scene.id = QUuid::createUuid();
    scene.name = name;
    scene.displays = displays;
    scene.setPolicy(policy);
    scene.setIcon(icon);
    return scene;
}

// Equality of modes compares savedPolicy itself, so a default policy stored outright would differ
// from an absent one although policy() returns the same for both. Dropping the default here keeps
// such modes equal. fromJson does not do this and keeps a default policy that was spelled out.
void NimboRestScene::setPolicy(const Policy &policy)
{
    if (policy == Policy())
        savedPolicy.reset();
    else
        savedPolicy = policy;
}

void NimboRestScene::setIcon(Icon icon)
{
    if (icon == Icon::generic)
        savedIcon.reset();
    else
        savedIcon = rawValue(icon);
}

// A name that is not recognised shows as generic, but savedIcon keeps its text and toJson writes
// it back, so loading and saving does not erase it.
NimboRestScene::Icon NimboRestScene::icon() const
{
    if (!savedIcon)
        return Icon::generic;
    // Names of earlier versions.
    if (*savedIcon == QLatin1String("focus"))
        return Icon::work;
    if (*savedIcon == QLatin1String("sparkle"))
        return Icon::star;
    return iconFromRaw(*savedIcon).value_or(Icon::generic);
}

// Looks at all displays of the mode, connected or not, unlike targetIDs.
bool NimboRestScene::usesRestStyles() const
{
    return std::any_of(displays.begin(), displays.end(), [](const Display &d) { return d.styleID.has_value(); });
}

// An empty set and none are different answers: empty means that no connected display is covered.
// Take A with style s1, B without a style and C with style s2, where A and B are connected and
// only s1 exists. The result is {A}, since C is skipped before its missing style is looked at. If
// C were connected, the result would be none.
std::optional<QSet<QString>> NimboRestScene::targetIDs(const QSet<QString> &connected, const QSet<QUuid> &styles) const
{
    QSet<QString> targets;
    for (const Display &display : displays) {
        if (!connected.contains(display.id) || !display.styleID)
            continue;
        if (!styles.contains(*display.styleID))
            return std::nullopt;
        targets.insert(display.id);
    }
    return targets;
}

QJsonObject NimboRestScene::toJson() const
{
    QJsonArray entries;
    for (const Display &display : displays) {
        QJsonObject entry{{QStringLiteral("id"), display.id}, {QStringLiteral("name"), display.name}};
        // Left out and not written as null, because fromJson refuses a styleID that is present but
        // is not a UUID string.
        if (display.styleID)
            entry.insert(QStringLiteral("styleID"), uuidString(*display.styleID));
        entries.append(entry);
    }
    QJsonObject object{{QStringLiteral("id"), uuidString(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("displays"), entries}};
    if (savedPolicy)
        object.insert(QStringLiteral("savedPolicy"),
                      QJsonObject{{QStringLiteral("pausesReminders"), savedPolicy->pausesReminders},
                                  {QStringLiteral("pausesRestSchedule"), savedPolicy->pausesRestSchedule},
                                  {QStringLiteral("systemPlans"), Policy::rawValue(savedPolicy->systemPlans)},
                                  {QStringLiteral("keepsMacAwake"), savedPolicy->keepsMacAwake}});
    if (savedIcon)
        object.insert(QStringLiteral("savedIcon"), *savedIcon);
    return object;
}

// Optional keys may be absent, but once present they must be valid. Keys that are not known are
// ignored, and as toJson does not write them they are gone after the next save.
std::optional<NimboRestScene> NimboRestScene::fromJson(const QJsonObject &object)
{
    NimboRestScene scene;
    const std::optional<QUuid> id = uuid(object.value(QStringLiteral("id")));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue displays = object.value(QStringLiteral("displays"));
    if (!id || !name.isString() || !displays.isArray())
        return std::nullopt;
    scene.id = *id;
    scene.name = name.toString();
    for (const QJsonValue &value : displays.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue displayID = entry.value(QStringLiteral("id"));
        const QJsonValue displayName = entry.value(QStringLiteral("name"));
        if (!value.isObject() || !displayID.isString() || !displayName.isString())
            return std::nullopt;
        Display display{displayID.toString(), displayName.toString(), std::nullopt};
        if (entry.contains(QStringLiteral("styleID"))) {
            display.styleID = uuid(entry.value(QStringLiteral("styleID")));
            if (!display.styleID)
                return std::nullopt;
        }
        scene.displays.append(display);
    }
    if (object.contains(QStringLiteral("savedPolicy"))) {
        // A savedPolicy that is not an object turns into an empty one here, so its four fields are
        // missing and the check below refuses the mode. Falling back to the defaults instead would
        // silently change what the mode pauses.
        const QJsonObject policy = object.value(QStringLiteral("savedPolicy")).toObject();
        const auto reminders = boolean(policy, "pausesReminders");
        const auto schedule = boolean(policy, "pausesRestSchedule");
        const auto awake = boolean(policy, "keepsMacAwake");
        const QJsonValue plans = policy.value(QStringLiteral("systemPlans"));
        const auto systemPlans = plans.isString() ? Policy::systemPlansFromRaw(plans.toString()) : std::nullopt;
        if (!reminders || !schedule || !awake || !systemPlans)
            return std::nullopt;
        scene.savedPolicy = Policy{*reminders, *schedule, *systemPlans, *awake};
    }
    if (object.contains(QStringLiteral("savedIcon"))) {
        const QJsonValue icon = object.value(QStringLiteral("savedIcon"));
        if (!icon.isString())
            return std::nullopt;
        // Only the type is checked, not the name, so an unfamiliar icon does not make the list
        // unreadable.
        scene.savedIcon = icon.toString();
    }
    return scene;
}

// All or nothing: a single bad mode gives none, so a caller never gets a shortened list that it
// could save over the full one. A valid empty array gives an empty list, not none.
std::optional<QList<NimboRestScene>> NimboRestScene::decodeList(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<NimboRestScene> scenes;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<NimboRestScene> scene = fromJson(value.toObject());
        if (!scene)
            return std::nullopt;
        scenes.append(*scene);
    }
    return scenes;
}

QByteArray NimboRestScene::encodeList(const QList<NimboRestScene> &scenes)
{
    QJsonArray array;
    for (const NimboRestScene &scene : scenes)
        array.append(scene.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A missing key and an unreadable value look the same to the caller, and nothing is written here.
QList<NimboRestScene> NimboRestScene::load(UserDefaults &defaults)
{
    const QString key = QString::fromLatin1(kDefaultsKey);
    if (!defaults.contains(key))
        return {};
    return decodeList(defaults.dataValue(key)).value_or(QList<NimboRestScene>());
}

// The old value is decoded again because load does not tell that it was unreadable. Setting it
// aside has to come before the write, and it happens for an empty `scenes` too, since removing the
// key would lose the value just the same.
void NimboRestScene::save(const QList<NimboRestScene> &scenes, UserDefaults &defaults)
{
    const QString key = QString::fromLatin1(kDefaultsKey);
    // One unreadable mode would otherwise lose every other mode of the list for good.
    if (defaults.containsPersistent(key) && !decodeList(defaults.dataValue(key)))
        UnreadableSettings::keepAside(defaults, key, defaults.value(key));
    // An empty list is stored as no key at all, which load reads as empty without decoding.
    if (scenes.isEmpty())
        defaults.remove(key);
    else
        defaults.setValue(key, encodeList(scenes));
}
