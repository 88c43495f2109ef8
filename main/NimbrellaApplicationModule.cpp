// The entry of the application module that the "nimbrella" launcher loads
// for everything but the automation bridge.
#include "main/shell/NimbrellaMain.h"

extern "C" __attribute__((visibility("default"))) int nimbrella_application_main(int argc, char **argv)
{
    return NimbrellaMain::main(argc, argv);
}
