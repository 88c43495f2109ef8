#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

// Plain Unix-domain stream sockets for the program's local channels, with
// Qt Core alone: the address of a socket path, descriptor settings, the
// peer's user and a deadline-bound wait. None closes what it is given.
namespace UnixSocket {

using Deadline = std::chrono::steady_clock::time_point;

struct Address
{
    sockaddr_un address{};
    socklen_t length = 0;
};
// None when the path is empty or it and its NUL do not fit sun_path.
std::optional<Address> address(const QString &path);

// Non-blocking and close-on-exec; false when a setting cannot be applied.
bool configure(int fd);
// The peer's user from SO_PEERCRED; none when it cannot be read.
std::optional<uid_t> peerUser(int fd);

enum class Wait { ready, timeout, failed };
// Returns once poll reports anything of `events` (POLLIN, POLLOUT, …) or
// an error or hang-up for the descriptor, or at the deadline.
Wait await(int fd, short events, Deadline deadline);

} // namespace UnixSocket
