/*
 * Prints the application's display version on one line and ignores extra arguments.
 */
#include "ToolCommands.h"

#include "core/AppVersion.h"

int cmdVersion(const QStringList&)
{
    toolPrint(AppVersion::display() + QLatin1Char('\n'));
    return 0;
}
