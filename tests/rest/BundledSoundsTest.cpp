// The bundled sound files decode through QtMultimedia, the loops last 20–30 s
// and join without a jump, and playing with no sound device neither hangs
// nor reports success.
#include "main/rest/NimboAudioVoice.h"
#include "main/rest/NimboRestSound.h"
#include "platform/AppPaths.h"
#include "support/TestSupport.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QDir>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString soundFile(const QString &name) { return QDir(AppPaths::resources()).filePath(QStringLiteral("sounds/%1.ogg").arg(name)); }

struct Decoded
{
    QList<float> samples;
    QString error;
};

// Turns the asynchronous decoder into a plain call: a local event loop runs until the decoder
// finishes, fails or times out. Samples received before an error stay in the result, so callers
// check error first.
Decoded decode(const QString &file)
{
    Decoded out;
    QAudioDecoder decoder;
    QAudioFormat format;
    // Asking for mono at a fixed 22050 Hz lets the tests turn sample counts into seconds, whatever
    // rate the file itself has.
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(1);
    format.setSampleRate(22050);
    decoder.setAudioFormat(format);
    decoder.setSource(QUrl::fromLocalFile(file));
    QEventLoop loop;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        const QAudioBuffer buffer = decoder.read();
        const float *data = buffer.constData<float>();
        // Samples are interleaved, so stepping by the channel count keeps the first channel of
        // each frame. With 2 channels and 1000 frames it reads indexes 0, 2, ... 1998 and appends
        // 1000 values.
        for (qsizetype i = 0; i < buffer.frameCount() * buffer.format().channelCount(); i += buffer.format().channelCount())
            out.samples.append(data[i]);
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
        out.error = decoder.errorString();
        loop.quit();
    });
    // With the loop as context, the timer's callback is dropped once decode returns, so it can't
    // touch the captured locals later.
    QTimer::singleShot(20000, &loop, [&] {
        out.error = QStringLiteral("timed out");
        loop.quit();
    });
    decoder.start();
    loop.exec();
    return out;
}

// Needs count above zero and the whole range inside the list.
double rms(const QList<float> &s, qsizetype from, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

TEST(BundledSounds, LoopsDecodeLastLongEnoughAndJoinSmoothly)
{
    for (NimboRestSound sound : NimboRestSounds::allCases) {
        const QString name = NimboRestSounds::rawValue(sound);
        SCOPED_TRACE(name.toStdString());
        const Decoded d = decode(soundFile(name));
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        // The divisor must match the rate requested in decode. 20 s is 441000 samples.
        const double seconds = double(d.samples.size()) / 22050.0;
        EXPECT_GE(seconds, 20.0);
        EXPECT_LE(seconds, 30.0);
        const qsizetype n = d.samples.size();
        const double level = rms(d.samples, 0, n);
        EXPECT_GT(level, 0.01);
        // The step across the seam is no bigger than steps inside the loop.
        double largestStep = 0;
        for (qsizetype i = 1; i < n; ++i)
            largestStep = std::max(largestStep, double(std::abs(d.samples[i] - d.samples[i - 1])));
        // When looping, the last sample is followed by the first. If the steps inside reach 0.10,
        // ends of 0.05 and 0.12 pass with a step of 0.07.
        EXPECT_LE(std::abs(d.samples.first() - d.samples.last()), largestStep);
        // No fade to silence at either end, which would be heard as a gap.
        EXPECT_GT(rms(d.samples, 0, 2205), level * 0.2);
        // 2205 samples are a tenth of a second.
        EXPECT_GT(rms(d.samples, n - 2205, 2205), level * 0.2);
    }
}

TEST(BundledSounds, AlertSoundsDecodeAndAreShort)
{
    for (const char *name : {"tink", "beep"}) {
        SCOPED_TRACE(name);
        const Decoded d = decode(soundFile(QString::fromLatin1(name)));
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        // The integer division gives 1102, so an alert must last more than about 50 ms, and less
        // than one second.
        EXPECT_GT(d.samples.size(), 22050 / 20);
        EXPECT_LT(d.samples.size(), 22050);
    }
}

TEST(BundledSounds, MediaVoiceWithoutADeviceFailsPromptly)
{
    // Test machines have no sound server; Qt says so once.
    TestSupport::ExpectWarning noSoundServer(QStringLiteral("^PulseAudioService"));
    auto voice = nimboMediaVoices()();
    // open gives a true value on failure, hence ASSERT_FALSE for a file that exists. Opening again
    // after the missing file shows that one failure doesn't spoil the voice.
    ASSERT_FALSE(voice->open(soundFile(QStringLiteral("creek"))));
    EXPECT_TRUE(voice->open(soundFile(QStringLiteral("no-such-sound"))));
    ASSERT_FALSE(voice->open(soundFile(QStringLiteral("creek"))));
    voice->setLooping(true);
    voice->setVolume(0.2);
    EXPECT_NEAR(voice->volume(), 0.2, 1e-6);
    const bool started = voice->start();
    // On a machine with an output device the result of start is left unchecked, so the test passes
    // there too.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_FALSE(started);
    }
    voice->stop();
    EXPECT_FALSE(voice->isPlaying());
}

} // namespace
