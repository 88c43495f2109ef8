#pragma once

#include "main/rest/NimboAudioVoice.h"
#include "main/rest/NimboRestSoundPlayer.h"

#include <QHash>

class Clock;
class ClockTimer;

// Plays the looping rest and ambient sounds with cross-fades, the ambient
// time limit, and the short alert sounds, from the bundled sound files.
// At most two looping voices exist: the current one and one fading out.
class NimboRestAudioPlayer final : public NimboRestSoundPlayer
{
public:
    // `directory` holds "<sound>.ogg" for every sound, "tink.ogg" and "beep.ogg".
    NimboRestAudioPlayer(Clock &clock, QString directory, NimboAudioVoiceFactory voices);
    ~NimboRestAudioPlayer() override;

    std::optional<Source> source() const override { return m_source; }
    std::optional<NimboRestSound> activeSound() const override { return m_activeSound; }
    std::optional<QString> play(NimboRestSound sound, Source source, double volume) override;
    void stopAll(double fadeSeconds) override;
    void setAmbientVolume(double volume, double fadeSeconds) override;
    void setAmbientDuration(double seconds, std::function<void()> ended) override;
    std::optional<QDateTime> ambientEndsAt() const override { return m_ambientEndsAt; }
    void playRestEndSound() override;
    void beep() override;

    // For tests: the voices that exist now.
    NimboAudioVoice *currentVoice() const { return m_current.get(); }
    NimboAudioVoice *fadingVoice() const { return m_fading.get(); }

private:
    struct Ramp
    {
        double from = 0;
        double to = 0;
        double startedAt = 0;
        double seconds = 0;
    };

    QString path(const QString &name) const;
    void fadeOutCurrent(double seconds);
    // Moves the voice's volume linearly to `to`; a newer ramp replaces it.
    void ramp(NimboAudioVoice *voice, double to, double seconds);
    void stepRamps();
    void forget(NimboAudioVoice *voice) { m_ramps.remove(voice); }
    bool playEffect(const QString &name);

    Clock &m_clock;
    QString m_directory;
    NimboAudioVoiceFactory m_voices;

    std::unique_ptr<NimboAudioVoice> m_current;
    std::unique_ptr<NimboAudioVoice> m_fading;
    std::unique_ptr<NimboAudioVoice> m_effect;
    std::unique_ptr<ClockTimer> m_fadeCompletion;
    std::unique_ptr<ClockTimer> m_ambientTimer;
    std::unique_ptr<ClockTimer> m_rampTimer;
    std::optional<QDateTime> m_ambientEndsAt;
    std::optional<Source> m_source;
    std::optional<NimboRestSound> m_activeSound;
    QHash<NimboAudioVoice *, Ramp> m_ramps;
};
