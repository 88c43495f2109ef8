// A client's bytes on the automation socket: each line, read as the server
// reads it, goes through the server's request check (JSON, tool, argument
// schema).
#include "main/automation/NimboAutomationServer.h"
#include "main/automation/NimboAutomationWire.h"

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = ::memfd_create("request", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size) || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    NimboAutomationWire::LineReader reader(fd);
    try {
        while (std::optional<QByteArray> line = reader.next())
            NimboAutomationServer::check(*line);
    } catch (const NimboAutomationFailure &) {
    }
    ::close(fd);
    return 0;
}
