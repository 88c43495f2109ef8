#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class UserDefaults;

// The built-in soundscapes of rests and ambient sound, and the selections
// ("mute", "random" or a sound) that menus, settings and automation store.
enum class NimboRestSound { oceanWaves, creek, gentleRain, fireplace, nightTrain };

namespace NimboRestSounds {
inline const QList<NimboRestSound> allCases{NimboRestSound::oceanWaves, NimboRestSound::creek, NimboRestSound::gentleRain,
                                            NimboRestSound::fireplace, NimboRestSound::nightTrain};
inline const QList<int> ambientVolumeLevels{10, 25, 50, 75, 100};
inline const QList<int> ambientDurations{15, 30, 60, 0};

QString rawValue(NimboRestSound sound);
std::optional<NimboRestSound> fromRawValue(const QString &raw);
// The sound's name in menus ("海浪" …), localised.
QString title(NimboRestSound sound);

// "random" and the five sounds.
QStringList ambientSelections();
// "mute", then the ambient selections.
QStringList selections();

// A sound name gives that sound; "random" a uniformly drawn one other than
// `excluding`; "mute" and anything else none. `draw(n)` returns 0…n−1.
std::optional<NimboRestSound> resolve(const QString &selection, std::optional<NimboRestSound> excluding,
                                      const std::function<int(int)> &draw);
} // namespace NimboRestSounds

// The stored sound preferences; every reader falls back to its default.
namespace NimboRestSoundPreferences {
QString preferredShortRestSound(const UserDefaults &defaults);   // "mute"
int preferredShortRestDurationMinutes(const UserDefaults &defaults); // 5
QString preferredAmbientSound(const UserDefaults &defaults);     // "gentleRain"
int ambientVolume(const UserDefaults &defaults);                 // 25
int ambientDuration(const UserDefaults &defaults);               // 30
} // namespace NimboRestSoundPreferences
