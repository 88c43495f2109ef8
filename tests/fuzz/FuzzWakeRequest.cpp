// A client's bytes on the wake daemon's socket, split as the daemon splits
// them and checked and carried out against a power schedule in memory; an
// accepted request must always be answered with a reply that decodes.
#include "FuzzSupport.h"

#include "shared/NimboWakeReply.h"
#include "shared/NimboWakeServiceProtocol.h"
#include "wake-daemon/FakePowerSchedule.h"
#include "wake-daemon/WakeListener.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Watching the sender needs an event loop's notifiers.
    static int argc = 1;
    static char name[] = "fuzz_wake_request";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const auto request = NimboWakeServiceProtocol::decodeRequest(FuzzSupport::bytes(data, size));
    if (!request)
        return 0;
    FakePowerSchedule schedule;
    schedule.events = {{WakeListener::userTag(1000), WakeListener::kEventType, 800000100.0}};
    WakeListener::Environment environment;
    environment.consoleUser = [] { return std::optional<uint>(1000); };
    environment.processAlive = [](int) { return true; };
    environment.uptime = [] { return 100.0; };
    environment.now = [] { return 800000000.0; };
    WakeListener listener(schedule, environment);
    if (const auto reply = listener.reconcile(request->body, request->sentAt, 1000, int(::getpid())))
        if (!NimboWakeReply::decode(*reply))
            std::abort();
    return 0;
}
