#include "main/shell/NimbrellaMain.h"

int main(int argc, char *argv[])
{
    return NimbrellaMain::main(argc, argv);
}
