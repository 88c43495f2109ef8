#pragma once

#include <QStringList>

class UserDefaults;

// The process entry: decides from the launch arguments whether the menu-bar
// application, the command-line automation bridge or the obsolete scheduler
// tick runs, and brings the application up.
namespace NimbrellaMain {

enum class Launch { bridge, scheduleTick, application };

// `arguments` excludes the program path.
Launch classify(const QStringList &arguments);

// One-time copy of settings from the older preview build into this build's
// own domain, for the preview build only.
void copyPriorPreviewPreferences(UserDefaults &store, const QString &bundleIdentifier, const QStringList &arguments);

int main(int argc, char *argv[]);

} // namespace NimbrellaMain
