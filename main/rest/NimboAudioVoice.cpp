#include "main/rest/NimboAudioVoice.h"

#include "platform/ProgramModule.h"

NimboAudioVoiceFactory nimboMediaVoices()
{
    return []() -> std::unique_ptr<NimboAudioVoice> {
        // The media framework loads with the first sound, not at start.
        using Create = NimboAudioVoice *(*)();
        static const auto create =
            reinterpret_cast<Create>(ProgramModule::resolve(NIMBRELLA_MULTIMEDIA_MODULE, "nimbrella_media_voice_create"));
        if (create)
            return std::unique_ptr<NimboAudioVoice>(create());
        // Without it every sound fails to open, and so is never started.
        auto silent = std::make_unique<NimboSilentVoice>();
        silent->openFailure = QStringLiteral("The audio system cannot be loaded.");
        return silent;
    };
}
