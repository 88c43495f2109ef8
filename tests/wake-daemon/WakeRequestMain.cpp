// wake-request SOCKET SENTAT: sends the body read from standard input to a
// wake daemon the way the application does, with `sentAt` given as a number
// or as "now" (this process's uptime). Prints the reply; exits 0 with a
// reply, 3 without.
// wake-request SOCKET hold COUNT SECONDS [partial]: a process of the user
// running the launcher that holds up to COUNT connections to the user's own
// socket for SECONDS, silent or with half a request sent, and takes each
// again the moment it is closed. Prints "started" once it holds the first.
#include "platform/linux/SocketWakeChannel.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

int hold(const QString &socket, int count, double seconds, bool partial)
{
    namespace Protocol = NimboWakeServiceProtocol;
    const QString own = Protocol::consoleSocketPath(QFileInfo(socket).path(), uint(::getuid()));
    const auto address = Protocol::socketAddress(QFileInfo::exists(own) ? own : socket);
    if (!address)
        return 2;
    const QByteArray frame = Protocol::encodeRequest("[]", 0);
    const QByteArray half = frame.left(frame.size() / 2);
    std::vector<int> held;
    bool started = false;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < qint64(seconds * 1000)) {
        while (int(held.size()) < count) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
                ::close(fd);
                break;
            }
            if (partial)
                ::send(fd, half.constData(), size_t(half.size()), MSG_NOSIGNAL);
            held.push_back(fd);
        }
        if (!started && !held.empty()) {
            std::puts("started");
            std::fflush(stdout);
            started = true;
        }
        std::vector<pollfd> entries;
        for (const int fd : held)
            entries.push_back({fd, POLLIN, 0});
        ::poll(entries.data(), nfds_t(entries.size()), 1);
        std::vector<int> still;
        for (const pollfd &entry : entries) {
            char scrap[64];
            if (entry.revents && ::recv(entry.fd, scrap, sizeof scrap, MSG_DONTWAIT) <= 0)
                ::close(entry.fd);
            else
                still.push_back(entry.fd);
        }
        held.swap(still);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 5 && qstrcmp(argv[2], "hold") == 0)
        return hold(QString::fromLocal8Bit(argv[1]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toDouble(),
                    argc > 5 && qstrcmp(argv[5], "partial") == 0);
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
