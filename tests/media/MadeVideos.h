#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Short videos with sound, made by GStreamer's command-line tool when the
// test needs them (no H.264 file is shipped). Each is 96×64, one second of
// pictures and half a second of a tone.
namespace MadeVideos {

enum class Kind {
    h264Mp4, // H.264 pictures and MP3 sound in MP4 (no encoder of the decoders' package)
    h264AacMp4, // H.264 pictures and AAC sound in MP4, as cameras and phones write them
    vp8WebM, // VP8 pictures and Vorbis sound in WebM
};

inline QString tool() { return QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")); }

// Writes the video to `path`; false when the tool or an encoder is missing.
inline bool make(Kind kind, const QString &path)
{
    const QString pictures = QStringLiteral("videotestsrc num-buffers=30 ! video/x-raw,format=I420,width=96,height=64,framerate=30/1 ! ");
    const QString sound = QStringLiteral(" audiotestsrc num-buffers=20 ! audioconvert ! ");
    const QString mp4 = pictures + QStringLiteral("x264enc ! mp4mux name=mux ! filesink location=%1") + sound;
    const QString pipeline = kind == Kind::h264Mp4 ? mp4 + QStringLiteral("lamemp3enc ! mux.")
        : kind == Kind::h264AacMp4                 ? mp4 + QStringLiteral("avenc_aac ! mux.")
        : pictures + QStringLiteral("vp8enc ! webmmux name=mux ! filesink location=%1") + sound + QStringLiteral("vorbisenc ! mux.");
    if (tool().isEmpty())
        return false;
    QProcess run;
    run.start(tool(), QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline.arg(path)));
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

} // namespace MadeVideos
