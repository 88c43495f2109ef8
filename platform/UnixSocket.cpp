/*
 * Turns Unix socket calls into small stateless helpers that report failure in their result and
 * leave the descriptor open for its owner.
 */
#include "platform/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <poll.h>

namespace UnixSocket {

std::optional<Address> address(const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    Address result;
    if (bytes.isEmpty() || size_t(bytes.size()) + 1 > sizeof(result.address.sun_path))
        return std::nullopt;
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, bytes.constData(), size_t(bytes.size()));
    // Counts the closing NUL, which is already there because `result` starts zeroed: on Linux a
    // path of 9 bytes gives 2 + 9 + 1 = 12.
    result.length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(bytes.size()) + 1);
    return result;
}

bool configure(int fd)
{
    // The flags are read first and added to, so that settings already on the descriptor stay.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    const int fdFlags = ::fcntl(fd, F_GETFD);
    return fdFlags >= 0 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

std::optional<uid_t> peerUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

Wait await(int fd, short events, Deadline deadline)
{
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return Wait::timeout;
        // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give poll a zero wait
        // before the deadline. After EINTR the loop works this out anew, so that signals do not
        // stretch the wait.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, int(std::min<long long>(remaining, 1 << 30)));
        if (result > 0)
            return Wait::ready;
        if (result == 0)
            return Wait::timeout;
        if (errno != EINTR)
            return Wait::failed;
    }
}

} // namespace UnixSocket
