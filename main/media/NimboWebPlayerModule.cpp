// The entry of the online-video helper module that the "nimbrella" launcher
// loads for "--web-player".
#include "main/media/NimboWebPlayerHelper.h"

extern "C" __attribute__((visibility("default"))) int nimbrella_web_player_main(int argc, char **argv)
{
    return NimboWebPlayerHelper::main(argc, argv);
}
