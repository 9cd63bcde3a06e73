#include "shell/Launcher.h"

int main(int argc, char** argv)
{
    return runQuillex(argc, argv);
}
