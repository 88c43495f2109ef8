/*
 * Gives the rest tests a controller on a fake platform, with a sound player that makes no sound
 * but keeps what it was told. The fixture builds both before each test and clears the stored
 * defaults before and after it, so no setting passes from one test to the next. Tests drive the
 * controller, move the fake clock and then read the player's public fields. The controller owns
 * the player; the fixture holds only a plain pointer, good while the controller keeps that player.
 */
#pragma once

#include "covers/CoversTestSupport.h"

#include "main/covers/CoverWindow.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "platform/fake/FakeSessionMonitor.h"

#include <gtest/gtest.h>

// A player that records what it is asked and plays in memory; `failure`
// makes every start fail.
class RecordingSoundPlayer final : public NimboRestSoundPlayer
{
public:
    std::optional<Source> source() const override { return m_source; }
    std::optional<NimboRestSound> activeSound() const override { return m_sound; }
    std::optional<QString> play(NimboRestSound sound, Source source, double volume) override
    {
        // A failed start returns before anything is recorded: `plays` does not grow and a sound
        // already active stays active.
        if (failure)
            return failure;
        m_source = source;
        m_sound = sound;
        lastVolume = volume;
        plays.append({sound, source});
        return std::nullopt;
    }
    void stopAll(double fade) override
    {
        // Recorded even when nothing plays, so tests clear `stops` before the step they check.
        stops.append(fade);
        m_source.reset();
        m_sound.reset();
        endsAt.reset();
    }
    void setAmbientVolume(double volume, double) override { lastVolume = volume; }
    void setAmbientDuration(double seconds, std::function<void()>) override
    {
        // A new duration replaces the old end; zero seconds, or a source other than ambient,
        // leaves none. The callback is dropped, so reaching the end stops nothing here.
        endsAt.reset();
        if (seconds > 0 && m_source == Source::ambient)
            endsAt = QDateTime::currentDateTime().addSecs(qint64(seconds));
    }
    std::optional<QDateTime> ambientEndsAt() const override { return endsAt; }
    void playRestEndSound() override { ++endSounds; }
    void beep() override { ++beeps; }

    std::optional<QString> failure;
    QList<std::pair<NimboRestSound, Source>> plays;
    QList<double> stops;
    double lastVolume = 0;
    std::optional<QDateTime> endsAt;
    int endSounds = 0;
    int beeps = 0;

private:
    std::optional<Source> m_source;
    std::optional<NimboRestSound> m_sound;
};

// A controller on two fake displays (1920×1080 built in, 1280×1024) with a
// fake clock and a recording sound player.
class RestControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
        first = displays().addDisplay(QStringLiteral("Left"), QSize(1920, 1080), true);
        second = displays().addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
        controller = std::make_unique<Nimbrella>(platform, QStringList{});
        controller->terminateProcess = [] {};
        auto recording = std::make_unique<RecordingSoundPlayer>();
        // Taken before the move below, which leaves `recording` empty.
        player = recording.get();
        controller->setRestSoundPlayer(std::move(recording));
        // Index 0 makes random choices repeatable; a test that needs another draw replaces this.
        controller->drawRandom = [](int) { return 0; };
    }
    void TearDown() override
    {
        // Destroyed before the defaults are cleared, so anything written on the way out is cleared
        // too. `player` must not be used after this.
        controller.reset();
        UserDefaults &d = UserDefaults::standard();
        d.removePersistentDomain(d.domainName());
    }

    FakeDisplaySystem &displays() { return *platform.fakeDisplays; }
    FakeClock &clock() { return *platform.fakeClock; }
    FakeSessionMonitor &session() { return static_cast<FakeSessionMonitor &>(platform.sessionMonitor()); }
    UserDefaults &defaults() { return controller->defaults; }
    QString identifier(quint32 id) { return displays().display(id)->identifier; }
    // Null when the display has no cover.
    CoverWindow *cover(quint32 id) { return controller->covers.value(id); }
    QDateTime now() { return clock().now(); }

    // Declared before the controller, so it is destroyed after it.
    CoversTestPlatform platform;
    quint32 first = 0, second = 0;
    std::unique_ptr<Nimbrella> controller;
    RecordingSoundPlayer *player = nullptr;
};
