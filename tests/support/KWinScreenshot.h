/*
 * Asks KWin over D-Bus for a picture of the named output and receives the pixels through a pipe,
 * while the reply carries their size, stride and format. The reply must be valid before the pipe
 * is read, and the pixels must be complete before an image is made of them.
 */
#pragma once

// One output of a headless KWin as it shows, through KWin's screenshot
// interface on its bus (tests/support/run-on-wayland.sh --kwin --screenshots
// gives its address), or null.

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <unistd.h>

namespace WaylandTest {

inline QImage shootKWinOutput(const QString &name)
{
    // A later call gets the connection already open under this name.
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("NIMBRELLA_TEST_COMPOSITOR_BUS"), QStringLiteral("kwin"));
    QDBusInterface shots(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                         QStringLiteral("org.kde.KWin.ScreenShot2"), bus);
    int pipe[2];
    if (!bus.isConnected() || ::pipe(pipe) != 0)
        return {};
    // The message carries a duplicate of the write end. Ours is closed right after the call, as
    // reading would otherwise never reach the end of the data.
    const QDBusReply<QVariantMap> reply = shots.call(QStringLiteral("CaptureScreen"), name,
                                                     QVariantMap{{QStringLiteral("native-resolution"), true}},
                                                     QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1])));
    ::close(pipe[1]);
    QByteArray data;
    char chunk[65536];
    // Ends at 0, when no writer is left, or at an error; without a valid reply nothing is read.
    for (ssize_t n; reply.isValid() && (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;)
        data.append(chunk, n);
    ::close(pipe[0]);
    if (!reply.isValid())
        return {};
    const QVariantMap info = reply.value();
    const int width = info.value(QStringLiteral("width")).toInt();
    const int height = info.value(QStringLiteral("height")).toInt();
    const int stride = info.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(info.value(QStringLiteral("format")).toInt());
    // Rows may be padded, so the stride counts, not the width: 1080 rows of 7680 bytes need
    // 8294400. The cast keeps the product from overflowing an int.
    if (data.size() < qsizetype(stride) * height)
        return {};
    return QImage(reinterpret_cast<const uchar *>(data.constData()), width, height, stride, format).convertToFormat(QImage::Format_RGB32);
}

} // namespace WaylandTest
