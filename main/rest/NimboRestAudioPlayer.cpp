/*
 * Turns requests to play, stop or change volume into looping voices whose volumes one repeating
 * timer moves. A new voice starts silent in m_current and is ramped up; when replaced it moves to
 * m_fading, is ramped to zero and is stopped by a one-shot timer. m_ramps is keyed by raw voice
 * pointers, so a voice's ramp has to be forgotten before the voice is destroyed. Short effects use
 * a voice of their own and take no part in fades.
 */
#include "main/rest/NimboRestAudioPlayer.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Volume steps while a fade runs: smooth to the ear, cheap when idle.
constexpr int kRampStepMs = 30;

// A timer may be dropped from inside its own timeout.
void discard(std::unique_ptr<ClockTimer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    // Deleting the timer here would destroy the sender while it is still emitting; deleteLater
    // waits for the event loop, and release leaves the member free for a new timer at once.
    timer.release()->deleteLater();
}

} // namespace

NimboRestAudioPlayer::NimboRestAudioPlayer(Clock &clock, QString directory, NimboAudioVoiceFactory voices)
    : m_clock(clock), m_directory(std::move(directory)), m_voices(std::move(voices))
{
}

NimboRestAudioPlayer::~NimboRestAudioPlayer()
{
    // The timeout handlers capture this with the timer as context, so destroying the timers is
    // what ends those connections.
    m_fadeCompletion.reset();
    m_ambientTimer.reset();
    m_rampTimer.reset();
    for (auto *voice : {m_current.get(), m_fading.get(), m_effect.get()})
        if (voice)
            voice->stop();
}

QString NimboRestAudioPlayer::path(const QString &name) const
{
    return QDir(m_directory).filePath(name + QStringLiteral(".ogg"));
}

std::optional<QString> NimboRestAudioPlayer::play(NimboRestSound sound, Source source, double volume)
{
    volume = std::clamp(volume, 0.0, 1.0);
    // 1. The same sound goes on; only an ambient request moves its volume.
    if (m_activeSound == sound && m_current && m_current->isPlaying()) {
        // A rest request taking over an ambient sound moves the volume too; only rest after rest
        // leaves it alone.
        if (!(m_source == Source::rest && source == Source::rest))
            ramp(m_current.get(), volume, 0.2);
        // An ambient timer set earlier keeps running. Once the source is rest its timeout no
        // longer stops the sound, but it still calls ended.
        m_source = source;
        return std::nullopt;
    }
    // 2–4. A new voice, silent, looping; nothing changes when it fails.
    const QString file = path(NimboRestSounds::rawValue(sound));
    if (!QFileInfo::exists(file))
        return QStringLiteral("The sound file %1 is missing.").arg(file);
    std::unique_ptr<NimboAudioVoice> voice = m_voices();
    if (auto failure = voice->open(file))
        return failure;
    voice->setLooping(true);
    // ramp starts from the voice's own volume, so silence has to be set first.
    voice->setVolume(0);
    if (!voice->start())
        return QStringLiteral("The audio system could not play the sound.");
    // 5, 6. Cross-fade.
    fadeOutCurrent(0.8);
    // fadeOutCurrent must have emptied m_current by now, or this assignment would destroy the old
    // voice and leave its ramp in m_ramps.
    m_current = std::move(voice);
    ramp(m_current.get(), volume, 1.1);
    // 7.
    m_activeSound = sound;
    m_source = source;
    return std::nullopt;
}

void NimboRestAudioPlayer::fadeOutCurrent(double seconds)
{
    // 1. A sound still fading from an earlier change is cut off.
    discard(m_fadeCompletion);
    if (m_fading) {
        // Otherwise stepRamps would call setVolume on a destroyed voice.
        forget(m_fading.get());
        m_fading->stop();
        m_fading.reset();
    }
    // 2.
    if (!m_current)
        return;
    std::unique_ptr<NimboAudioVoice> voice = std::move(m_current);
    // 3.
    if (seconds <= 0) {
        forget(voice.get());
        voice->stop();
        return;
    }
    // 4.
    m_fading = std::move(voice);
    ramp(m_fading.get(), 0, seconds);
    m_fadeCompletion = m_clock.createTimer();
    m_fadeCompletion->setSingleShot(true);
    ClockTimer *timer = m_fadeCompletion.get();
    QObject::connect(timer, &ClockTimer::timeout, timer, [this, timer] {
        // A timer that has been replaced fails this test, so it cannot stop a newer fading voice.
        if (m_fadeCompletion.get() != timer || !m_fading)
            return;
        forget(m_fading.get());
        m_fading->stop();
        m_fading.reset();
        discard(m_fadeCompletion);
    });
    // The last step may come before zero: with punctual 30 ms ticks an 800 ms fade is last stepped
    // at 780 ms, with 2.5 % of the volume left, and the stop ends it.
    m_fadeCompletion->start(qint64(seconds * 1000));
}

// Call this after play: without an ambient source, or with zero or fewer seconds, it only cancels
// the old limit and ended is never called.
void NimboRestAudioPlayer::setAmbientDuration(double seconds, std::function<void()> ended)
{
    // 1, 2.
    discard(m_ambientTimer);
    m_ambientEndsAt.reset();
    if (m_source != Source::ambient || seconds <= 0)
        return;
    // 3.
    m_ambientTimer = m_clock.createTimer();
    m_ambientTimer->setSingleShot(true);
    ClockTimer *timer = m_ambientTimer.get();
    // 4. A timer from an earlier sound does nothing.
    QObject::connect(timer, &ClockTimer::timeout, timer, [this, timer, ended = std::move(ended)] {
        if (m_ambientTimer.get() != timer)
            return;
        // Timer and end time are cleared before ended runs, so the callback can start a sound with
        // a new limit.
        discard(m_ambientTimer);
        m_ambientEndsAt.reset();
        if (m_source == Source::ambient)
            stopAll(0.4);
        if (ended)
            ended();
    });
    m_ambientTimer->start(qint64(seconds * 1000));
    m_ambientEndsAt = m_clock.now().addMSecs(qint64(seconds * 1000));
}

void NimboRestAudioPlayer::setAmbientVolume(double volume, double fadeSeconds)
{
    if (m_source == Source::ambient && m_current)
        ramp(m_current.get(), std::clamp(volume, 0.0, 1.0), fadeSeconds);
}

void NimboRestAudioPlayer::stopAll(double fadeSeconds)
{
    // 1.
    discard(m_ambientTimer);
    m_ambientEndsAt.reset();
    // 2. With no current sound a running fade is left to finish, unless at once.
    if (m_current || fadeSeconds <= 0)
        fadeOutCurrent(fadeSeconds);
    // 3.
    m_source.reset();
    // Cleared while the voice may still be fading, so playing the same sound again starts a new
    // voice.
    m_activeSound.reset();
}

void NimboRestAudioPlayer::ramp(NimboAudioVoice *voice, double to, double seconds)
{
    // A jump drops the older ramp, which would overwrite the volume at its next step, and keeps a
    // zero duration out of the division in stepRamps.
    if (seconds <= 0) {
        forget(voice);
        voice->setVolume(to);
        return;
    }
    // Starting from the volume reached so far keeps an interrupted fade from jumping.
    m_ramps.insert(voice, Ramp{voice->volume(), to, m_clock.uptime(), seconds});
    if (!m_rampTimer) {
        m_rampTimer = m_clock.createTimer();
        m_rampTimer->setSingleShot(false);
        QObject::connect(m_rampTimer.get(), &ClockTimer::timeout, m_rampTimer.get(), [this] { stepRamps(); });
    }
    if (!m_rampTimer->isActive())
        m_rampTimer->start(kRampStepMs);
}

void NimboRestAudioPlayer::stepRamps()
{
    const double now = m_clock.uptime();
    for (auto it = m_ramps.begin(); it != m_ramps.end();) {
        const Ramp &r = it.value();
        // Progress follows elapsed time, not counted ticks, so late ticks do not lengthen a fade:
        // 0 to 0.6 over 1.1 s stands at 0.3 after 0.55 s.
        const double progress = std::clamp((now - r.startedAt) / r.seconds, 0.0, 1.0);
        it.key()->setVolume(r.from + (r.to - r.from) * progress);
        it = progress >= 1.0 ? m_ramps.erase(it) : std::next(it);
    }
    if (m_ramps.isEmpty() && m_rampTimer)
        m_rampTimer->stop();
}

// The previous effect is stopped even when the new one then fails; false tells the caller to use
// the desktop's bell.
bool NimboRestAudioPlayer::playEffect(const QString &name)
{
    if (m_effect)
        m_effect->stop();
    m_effect.reset();
    const QString file = path(name);
    if (!QFileInfo::exists(file))
        return false;
    std::unique_ptr<NimboAudioVoice> voice = m_voices();
    // open returns a value only to report a failure.
    if (voice->open(file))
        return false;
    voice->setLooping(false);
    voice->setVolume(0.6);
    if (!voice->start())
        return false;
    m_effect = std::move(voice);
    return true;
}

void NimboRestAudioPlayer::playRestEndSound()
{
    if (!playEffect(QStringLiteral("tink")))
        QApplication::beep();
}

void NimboRestAudioPlayer::beep()
{
    // Without a sound device the desktop's bell still says it.
    if (!playEffect(QStringLiteral("beep")))
        QApplication::beep();
}
