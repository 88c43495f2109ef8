#pragma once

#include "main/rest/NimboRestSound.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The one player of rest and ambient sounds. Rests, menus and automation
// drive it through this interface (NimboRestAudioPlayer plays; tests record).
class NimboRestSoundPlayer
{
public:
    enum class Source { rest, ambient };

    virtual ~NimboRestSoundPlayer() = default;

    // What plays now and what it was started for.
    virtual std::optional<Source> source() const = 0;
    virtual std::optional<NimboRestSound> activeSound() const = 0;
    // Starts the looping sound (cross-fading from the one playing); the
    // reason it could not play, or nothing.
    virtual std::optional<QString> play(NimboRestSound sound, Source source, double volume) = 0;
    // Stops every sound, fading over `fadeSeconds` (0: at once).
    virtual void stopAll(double fadeSeconds) = 0;
    // The ambient sound's volume, 0…1, faded over `fadeSeconds`.
    virtual void setAmbientVolume(double volume, double fadeSeconds) = 0;
    // Replaces the ambient stop timer: with seconds above 0 and an ambient
    // sound playing, it fades the sound out then and calls `ended`.
    virtual void setAmbientDuration(double seconds, std::function<void()> ended) = 0;
    virtual std::optional<QDateTime> ambientEndsAt() const = 0;
    // The short "rest is over" sound.
    virtual void playRestEndSound() = 0;
    // The short error sound of menus.
    virtual void beep() = 0;
};
