// wake-request SOCKET SENTAT: sends the body read from standard input to a
// wake daemon the way the application does, with `sentAt` given as a number
// or as "now" (this process's uptime). Prints the reply; exits 0 with a
// reply, 3 without.
#include "platform/linux/SocketWakeChannel.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    double sentAt = 0;
    if (qstrcmp(argv[2], "now") == 0) {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        sentAt = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    } else {
        sentAt = QByteArray(argv[2]).toDouble();
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QByteArray body = input.readAll();
    SocketWakeChannel channel(QString::fromLocal8Bit(argv[1]), uint(::getuid()));
    int status = 3;
    auto request = channel.send(body, sentAt, [&](std::optional<QByteArray> reply) {
        if (reply) {
            std::fwrite(reply->constData(), 1, size_t(reply->size()), stdout);
            status = 0;
        }
        app.quit();
    });
    app.exec();
    return status;
}
