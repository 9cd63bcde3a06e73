#pragma once

#include "shell/LaunchSwitches.h"

#include <QList>

// A launch whose switches only print (--texo-status, --numbering-selftest,
// --word-ribbon-status, --dump-menu, with --language), beside the running instance or
// alone. It makes no settings or history store, no window and no web engine, and writes
// nothing: the state folder may belong to a running process. The stored language is read;
// --language applies to this process alone.
namespace InspectionLaunch {

// Prints what the switches ask for, in their order, and returns the exit status. Makes
// the application object it needs.
int run(const QList<LaunchSwitch>& switches, int& argc, char** argv);

} // namespace InspectionLaunch
