/*
 * Sorts local files by their content and reaches the multimedia module's two entry points by name
 * at run time. For a local file open() first asks isSelfContainedVideo(), which takes the type
 * from contentType() and turns playlists away; any other address goes straight to the module. Each
 * entry point is looked up once and kept in a function-local static, so a lookup that gave null
 * stays null until the program ends.
 */
#include "main/media/NimboMediaPlayback.h"

#include "platform/ProgramModule.h"

#include <QMimeDatabase>

namespace {

bool namesAPlaylist(const QString &type)
{
    static const char *const kinds[] = {"mpegurl", "scpls", "xspf", "asx", "smil", "dash+xml", "x-ms-wvx",
                                        "x-ms-wax", "x-ms-wmx", "vnd.ms-wpl", "x-quicktime-media-link"};
    for (const char *kind : kinds)
        if (type.contains(QLatin1String(kind)))
            return true;
    return false;
}

} // namespace

QMimeType NimboMediaPlayback::contentType(const QString &path)
{
    const QMimeDatabase types;
    const QMimeType content = types.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    // Binary content no rule knows is taken by its name; a playlist or
    // manifest is text, and is known as such whatever it is called.
    return content.isDefault() ? types.mimeTypeForFile(path, QMimeDatabase::MatchExtension) : content;
}

bool NimboMediaPlayback::isSelfContainedVideo(const QString &path)
{
    const QMimeType type = contentType(path);
    QStringList names = type.aliases() + type.allAncestors();
    names.prepend(type.name());
    bool video = false;
    // Aliases and ancestors count as much as the type's own name. A playlist name anywhere in the
    // list outweighs a "video/" name found earlier, so the loop cannot stop at the first video
    // match.
    for (const QString &name : std::as_const(names)) {
        if (namesAPlaylist(name))
            return false;
        video = video || name.startsWith(QLatin1String("video/"));
    }
    return video;
}

NimboMediaPlayback *NimboMediaPlayback::open(const QUrl &source, QObject *parent, std::optional<float> outputVolume)
{
    if (source.isLocalFile() && !isSelfContainedVideo(source.toLocalFile()))
        return nullptr;
    using Open = NimboMediaPlayback *(*)(const QUrl &, QObject *, std::optional<float>);
    static const auto entry =
        reinterpret_cast<Open>(ProgramModule::resolve(NIMBRELLA_MULTIMEDIA_MODULE, "nimbrella_media_playback_open"));
    return entry ? entry(source, parent, outputVolume) : nullptr;
}

QStringList NimboMediaPlayback::playableVideoTypes()
{
    using Types = QStringList (*)();
    static const auto entry =
        reinterpret_cast<Types>(ProgramModule::resolve(NIMBRELLA_MULTIMEDIA_MODULE, "nimbrella_media_playable_video_types"));
    return entry ? entry() : QStringList();
}
