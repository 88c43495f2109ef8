// The diagnostics log's events file, which a person may edit by hand.
#include "FuzzSupport.h"

#include "main/shell/NimboDiagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const auto entries = NimboDiagnostics::decodeEvents(FuzzSupport::bytes(data, size)))
        for (const NimboDiagnostics::Entry &entry : *entries)
            entry.toJson();
    return 0;
}
