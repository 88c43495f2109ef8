#pragma once

#include "main/media/NimboEmbeddedPlayerWeb.h"

#include <QString>

// The online-video covers' browser engine loaded into this process from its
// module when the first such cover asks, for desktops where the helper
// process's view cannot join a cover (Wayland has no window embedding).
// Until then neither the engine nor the GL stack is loaded.
namespace NimboWebPlayerLibrary {

// A factory that loads the module at `path` on its first call and makes the
// engine from it; it makes no player when the module cannot be loaded.
NimboEmbeddedPlayerWeb::Factory factory(const QString &path);

} // namespace NimboWebPlayerLibrary
