#include "ToolCommands.h"

#include "formats/NumberingFormat.h"

// numbering-selftest: the equation-number self-test report; status 0 like the launch switch.
int cmdNumberingSelftest(const QStringList&)
{
    toolPrint(NumberingFormat::selfTest() + QLatin1Char('\n'));
    return 0;
}
