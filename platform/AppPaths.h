#pragma once

#include <QString>

// Where the program keeps its files.
namespace AppPaths {

inline constexpr const char *kBundleIdentifier = "local.prototype.nimbrella";

// $XDG_DATA_HOME/<bundle id>/ (Application Support).
QString applicationSupport();
// $XDG_CONFIG_HOME/<bundle id>/: one property-list file per settings domain.
QString preferences();
// $XDG_RUNTIME_DIR (sockets, locks); empty when the session has none.
QString runtime();
// The bundled resources: string tables, images, sounds. Found beside an
// installed binary first, else in the source tree the binary was built from.
QString resources();

} // namespace AppPaths
