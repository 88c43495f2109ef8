#include "main/automation/NimboAutomationCLI.h"
#include "main/shell/NimbrellaMain.h"

#include <cstring>

int main(int argc, char *argv[])
{
    // The automation bridge runs before any application object or settings.
    if (argc > 1 && (std::strcmp(argv[1], "--automation") == 0 || std::strcmp(argv[1], "--mcp") == 0))
        return NimboAutomationCLI::run(argc, argv);
    return NimbrellaMain::main(argc, argv);
}
