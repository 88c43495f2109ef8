// What a person imports: a style share file, a style's profile form, and the
// media reference inside a style's appearance.
#include "FuzzSupport.h"

#include "main/media/NimboMediaAsset.h"
#include "main/styles/NimboDisplayStyle.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::isolateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    if (const auto style = NimboDisplayStyle::decodeShareData(input))
        style->shareData();
    if (const auto style = NimboDisplayStyle::decodeConfigurationData(input))
        style->configurationData();
    NimboMediaAsset::decode(input);
    return 0;
}
