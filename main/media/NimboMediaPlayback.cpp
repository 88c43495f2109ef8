#include "main/media/NimboMediaPlayback.h"

#include "platform/ProgramModule.h"

NimboMediaPlayback *NimboMediaPlayback::open(const QUrl &source, QObject *parent, std::optional<float> outputVolume)
{
    using Open = NimboMediaPlayback *(*)(const QUrl &, QObject *, std::optional<float>);
    static const auto entry =
        reinterpret_cast<Open>(ProgramModule::resolve(NIMBRELLA_MULTIMEDIA_MODULE, "nimbrella_media_playback_open"));
    return entry ? entry(source, parent, outputVolume) : nullptr;
}
