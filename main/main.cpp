// The one "nimbrella" command. The automation bridge ("--automation",
// "--mcp") runs here with Qt Core alone, so that scripts and assistants get
// it quickly; the online-video covers' helper ("--web-player", started by
// the application) loads its own module with the browser engine; everything
// else loads the application module, with the GUI libraries it brings, and
// runs it in this same process.
#include "main/automation/NimboAutomationCLI.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Beside the executable in a build tree; in the program's library folder
// once installed. Found from the executable's own path, never from the
// environment.
std::string moduleNamed(const char *name)
{
    char executable[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return {};
    const std::string path(executable, size_t(length));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const std::string &candidate : {folder + name, folder + NIMBRELLA_INSTALLED_MODULE_FOLDER "/" + name})
        if (::access(candidate.c_str(), R_OK) == 0)
            return candidate;
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && (std::strcmp(argv[1], "--automation") == 0 || std::strcmp(argv[1], "--mcp") == 0))
        return NimboAutomationCLI::run(argc, argv);

    const bool webPlayer = argc > 1 && std::strcmp(argv[1], "--web-player") == 0;
    const char *name = webPlayer ? NIMBRELLA_WEB_PLAYER_MODULE : NIMBRELLA_APPLICATION_MODULE;
    const std::string module = moduleNamed(name);
    if (module.empty()) {
        std::fprintf(stderr, "nimbrella: the module %s is missing\n", name);
        return 1;
    }
    void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char **);
    const char *entryName = webPlayer ? "nimbrella_web_player_main" : "nimbrella_application_main";
    const auto entry = handle ? reinterpret_cast<Entry>(::dlsym(handle, entryName)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "nimbrella: cannot load %s: %s\n", module.c_str(), ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}
