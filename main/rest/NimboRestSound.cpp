/*
 * Turns stored strings and numbers into valid sound choices and back. Raw names link the enum to
 * what is stored, the selection lists add `random` and `mute` to them, and resolve() turns a
 * selection into a concrete sound or none. The preference readers check stored values against such
 * lists and substitute a default for whatever does not match.
 */
#include "main/rest/NimboRestSound.h"

#include "main/rest/NimboTimedRest.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"

namespace {
// The order must match the enum, whose value is the index into this array. Preferences are stored
// under these same names, so renaming one makes values stored earlier fall back to the default.
const char *const kRaw[] = {"oceanWaves", "creek", "gentleRain", "fireplace", "nightTrain"};
} // namespace

QString NimboRestSounds::rawValue(NimboRestSound sound) { return QString::fromLatin1(kRaw[int(sound)]); }

std::optional<NimboRestSound> NimboRestSounds::fromRawValue(const QString &raw)
{
    for (NimboRestSound s : allCases)
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString NimboRestSounds::title(NimboRestSound sound)
{
    switch (sound) {
    case NimboRestSound::oceanWaves: return L("海浪");
    case NimboRestSound::creek: return L("溪流");
    case NimboRestSound::gentleRain: return L("轻雨");
    case NimboRestSound::fireplace: return L("壁炉");
    case NimboRestSound::nightTrain: return L("夜行列车");
    }
    return {};
}

QStringList NimboRestSounds::ambientSelections()
{
    QStringList list{QStringLiteral("random")};
    for (NimboRestSound s : allCases)
        list << rawValue(s);
    return list;
}

QStringList NimboRestSounds::selections() { return QStringList{QStringLiteral("mute")} + ambientSelections(); }

std::optional<NimboRestSound> NimboRestSounds::resolve(const QString &selection, std::optional<NimboRestSound> excluding,
                                                       const std::function<int(int)> &draw)
{
    // With `creek` excluded the pool is oceanWaves, gentleRain, fireplace, nightTrain, so a
    // draw(4) of 2 gives fireplace. An empty `excluding` equals no sound and leaves all five. At
    // most one sound is removed, so the pool is never empty, and the clamp keeps a draw outside
    // the range from indexing past it.
    if (selection == QLatin1String("random")) {
        QList<NimboRestSound> pool;
        for (NimboRestSound s : allCases)
            if (s != excluding)
                pool.append(s);
        return pool.at(std::clamp(draw(int(pool.size())), 0, int(pool.size()) - 1));
    }
    return fromRawValue(selection);
}

namespace {
QString storedString(const UserDefaults &defaults, const char *key, const QStringList &valid, const char *fallback)
{
    const QVariant v = defaults.value(QString::fromLatin1(key));
    if (v.typeId() == QMetaType::QString && valid.contains(v.toString()))
        return v.toString();
    return QString::fromLatin1(fallback);
}

int storedInteger(const UserDefaults &defaults, const char *key, const QList<int> &valid, int fallback)
{
    const QVariant v = defaults.value(QString::fromLatin1(key));
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        const qint64 n = v.toLongLong();
        // The second test rejects numbers that match only after narrowing: 4294967321 becomes 25
        // as an int but does not equal it.
        if (valid.contains(int(n)) && n == int(n))
            return int(n);
    }
    return fallback;
}
} // namespace

QString NimboRestSoundPreferences::preferredShortRestSound(const UserDefaults &defaults)
{
    return storedString(defaults, "preferredShortRestSound", NimboRestSounds::selections(), "mute");
}

int NimboRestSoundPreferences::preferredShortRestDurationMinutes(const UserDefaults &defaults)
{
    return storedInteger(defaults, "preferredShortRestDuration", {5, 15, 25}, 5);
}

QString NimboRestSoundPreferences::preferredAmbientSound(const UserDefaults &defaults)
{
    return storedString(defaults, "ambientSound", NimboRestSounds::ambientSelections(), "gentleRain");
}

int NimboRestSoundPreferences::ambientVolume(const UserDefaults &defaults)
{
    return storedInteger(defaults, "ambientSoundVolume", NimboRestSounds::ambientVolumeLevels, 25);
}

int NimboRestSoundPreferences::ambientDuration(const UserDefaults &defaults)
{
    // 0 is a valid stored choice, which the sound panel titles as continuous, so it is not
    // replaced by 30.
    return storedInteger(defaults, "ambientSoundDurationMinutes", NimboRestSounds::ambientDurations, 30);
}
