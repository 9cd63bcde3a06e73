/*
 * Settles the process before the launcher runs, and returns the launcher's result as exit code.
 */
#include "shell/Launcher.h"

int main(int argc, char** argv)
{
    Launcher::settleProcess();
    return Launcher::run(argc, argv);
}
