#include "main/media/NimboWebPlayerLibrary.h"

#include <QLibrary>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

#include <optional>

namespace NimboWebPlayerLibrary {
namespace {

// The engine takes its GL format from the context Qt shares between windows,
// which Qt makes only when asked before the application exists (at the cost
// of the GL stack in every run): made here instead, with the first player.
void ensureSharedContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext; // lives as long as the process, as the engine does
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

NimboEmbeddedPlayerWeb::Factory factory(const QString &path)
{
    using Create = NimboEmbeddedPlayerWeb *(*)(bool autoPlay);
    auto entry = std::make_shared<std::optional<Create>>();
    return [path, entry](bool autoPlay) -> std::unique_ptr<NimboEmbeddedPlayerWeb> {
        if (!entry->has_value()) {
            ensureSharedContext();
            // Never unloaded: the engine's libraries cannot leave a running process.
            QLibrary library(path);
            *entry = reinterpret_cast<Create>(library.resolve("nimbrella_web_player_create"));
            if (!**entry)
                qWarning("Nimbrella: the online-video engine cannot be loaded: %s", qPrintable(library.errorString()));
        }
        Create create = **entry;
        return std::unique_ptr<NimboEmbeddedPlayerWeb>(create ? create(autoPlay) : nullptr);
    };
}

} // namespace NimboWebPlayerLibrary
