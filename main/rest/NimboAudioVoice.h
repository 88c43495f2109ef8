#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One sound file being played, once or looping, at a volume the owner moves.
// The sound player drives voices only through this, so tests play without
// an audio device.
class NimboAudioVoice
{
public:
    virtual ~NimboAudioVoice() = default;

    // The audio framework's reason the file cannot be opened, or nothing.
    virtual std::optional<QString> open(const QString &path) = 0;
    virtual void setLooping(bool looping) = 0;
    // 0…1, linear.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
    // False when the audio system would not start the sound.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

using NimboAudioVoiceFactory = std::function<std::unique_ptr<NimboAudioVoice>()>;

// Voices that play through the media framework, loaded with the first
// voice made; voices that cannot open anything when it cannot be loaded.
NimboAudioVoiceFactory nimboMediaVoices();

// A voice that keeps its state and plays nothing: the sound of the fake
// platform, and the test double of the player's tests.
class NimboSilentVoice : public NimboAudioVoice
{
public:
    std::optional<QString> open(const QString &path) override
    {
        file = path;
        return openFailure;
    }
    void setLooping(bool on) override { looping = on; }
    void setVolume(double v) override { level = v; }
    double volume() const override { return level; }
    bool start() override
    {
        playing = startSucceeds;
        return startSucceeds;
    }
    void stop() override { playing = false; }
    bool isPlaying() const override { return playing; }

    QString file;
    std::optional<QString> openFailure;
    bool startSucceeds = true;
    bool looping = false;
    bool playing = false;
    double level = 1;
};
