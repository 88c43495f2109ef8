// A configuration document as it arrives from an imported file or from
// another computer through the synchronised folder. What decodes must write
// out again and read back as the same profile.
#include "FuzzSupport.h"

#include "main/configuration/NimboConfigurationError.h"
#include "main/configuration/NimboConfigurationProfile.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::isolateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    NimboConfigurationProfile profile;
    try {
        profile = NimboConfigurationProfile::decode(input);
    } catch (const NimboConfigurationError &) {
        return 0;
    }
    if (profile.configuration.backup) {
        try {
            profile.configuration.backup->decodedStyles();
        } catch (const NimboConfigurationError &) {
        }
    }
    try {
        if (!(NimboConfigurationProfile::decode(profile.encoded()) == profile)) {
            std::fputs("a decoded profile reads back differently\n", stderr);
            std::abort();
        }
    } catch (const NimboConfigurationError &) {
        std::fputs("a decoded profile cannot be written and read again\n", stderr);
        std::abort();
    }
    return 0;
}
