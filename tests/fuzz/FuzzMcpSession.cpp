// Standard input of "nimbrella --mcp": a whole protocol session, with tool
// calls answered by a stand-in that echoes the request, so that arbitrary
// arguments also travel through the reply's encoding.
#include "main/automation/NimboAutomationCLI.h"

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int input = ::memfd_create("mcp", MFD_CLOEXEC);
    if (input < 0 || ::write(input, data, size) != ssize_t(size) || ::lseek(input, 0, SEEK_SET) != 0) {
        if (input >= 0)
            ::close(input);
        return 0;
    }
    NimboAutomationCLI::Environment environment;
    environment.input = input;
    environment.output = output;
    environment.forward = [](const QJsonObject &request) {
        return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("result"), QJsonObject{{QStringLiteral("echo"), request}}}};
    };
    NimboAutomationCLI::runMCP(environment);
    ::close(input);
    return 0;
}
