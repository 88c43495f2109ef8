#pragma once

#include <QByteArray>
#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class UserDefaults;

// A custom mode: which style covers each display while the mode is active
// (or none), what it pauses, and its icon. Stored as a JSON list under
// "nimboRestScenes"; other parts name a mode by its `id`.
struct NimboRestScene
{
    struct Display
    {
        QString id;
        QString name;
        std::optional<QUuid> styleID;
        bool operator==(const Display &) const = default;
    };

    struct Policy
    {
        enum class SystemPlans { normal, paused };
        bool pausesReminders = false;
        bool pausesRestSchedule = false;
        SystemPlans systemPlans = SystemPlans::normal;
        bool keepsMacAwake = false;
        bool operator==(const Policy &) const = default;

        static QString rawValue(SystemPlans plans);
        // "wifiOnly" is an older name of `paused`.
        static std::optional<SystemPlans> systemPlansFromRaw(const QString &raw);
    };

    enum class Icon {
        generic, moon, work, coffee, home, reading, star, sunrise, sleep, meal,
        headphones, video, gaming, walk, nature, study, videoCall, commute, away
    };
    static QList<Icon> allIcons();
    static QString rawValue(Icon icon);
    static std::optional<Icon> iconFromRaw(const QString &raw);
    static QString title(Icon icon);
    static QString symbolName(Icon icon, bool keepingAwake);
    // The symbol, else the generic one with the same suffix, else a null icon.
    static QIcon image(Icon icon, bool keepingAwake);

    QUuid id;
    QString name;
    QList<Display> displays;
    std::optional<Policy> savedPolicy;
    std::optional<QString> savedIcon;

    bool operator==(const NimboRestScene &) const = default;

    // A new mode with a fresh id; the default policy and the generic icon are stored as absent.
    static NimboRestScene make(const QString &name, const QList<Display> &displays, const Policy &policy, Icon icon);

    Policy policy() const { return savedPolicy.value_or(Policy()); }
    void setPolicy(const Policy &policy);
    void setIcon(Icon icon);
    Icon icon() const;
    bool usesRestStyles() const;
    // The connected displays this mode covers; none when a covered, connected
    // display names a style that is not in `styles`.
    std::optional<QSet<QString>> targetIDs(const QSet<QString> &connected, const QSet<QUuid> &styles) const;

    QJsonObject toJson() const;
    // None when a required key is missing or a value is not understood.
    static std::optional<NimboRestScene> fromJson(const QJsonObject &object);

    static constexpr const char *kDefaultsKey = "nimboRestScenes";
    // An unreadable list reads as empty; it is kept aside before the next save replaces it.
    static QList<NimboRestScene> load(UserDefaults &defaults);
    static void save(const QList<NimboRestScene> &scenes, UserDefaults &defaults);
    static std::optional<QList<NimboRestScene>> decodeList(const QByteArray &data);
    static QByteArray encodeList(const QList<NimboRestScene> &scenes);

    static QString uuidString(const QUuid &id);
};
