#pragma once

#include <QString>

// Where the program keeps its files.
namespace AppPaths {

inline constexpr const char *kBundleIdentifier = "local.prototype.nimbrella";

// $XDG_DATA_HOME/<bundle id>/ (Application Support).
QString applicationSupport();
// $XDG_CONFIG_HOME/<bundle id>/: one property-list file per settings domain.
QString preferences();
// $XDG_RUNTIME_DIR (sockets, locks). Without it, the user's own runtime
// folder /run/user/<uid> when that is a folder of this user closed to group
// and others; never a shared folder such as /tmp. Empty when neither serves.
QString runtime();
// The same decision for a given value of the variable and per-user folder.
// The variable, too, names a folder of this user closed to others, or it is
// not used.
QString runtime(const QString &variable, const QString &userFolder);
// Why the runtime folder is not $XDG_RUNTIME_DIR, and what is used instead
// (or that nothing is); empty when the variable is used, or is unset and the
// user's own folder serves.
QString runtimeNotice();
// A self-check run keeps its runtime entries (lock, sockets, script
// folders) and its Application Support in a folder of its own,
// "nimbrella-self-check.<digest of the suite's name>", so that it never meets the user's running copy or
// stores. Call before anything asks for these paths; false when no private
// folder could be made (the run must not go on then).
bool isolate(const QString &name);
// Stands in for /run/user/<uid> in tests; empty restores it.
void setUserRuntimeFolder(const QString &folder);
// The bundled resources: string tables, images, sounds. Found beside an
// installed binary first, else in the source tree the binary was built from.
QString resources();

} // namespace AppPaths
