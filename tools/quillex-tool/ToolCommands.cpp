#include "ToolCommands.h"

#include <cstdio>

int cmdVersion(const QStringList& args);
int cmdOmml2tex(const QStringList& args);
int cmdNumberingSelftest(const QStringList& args);

const std::vector<ToolCommand>& toolCommands()
{
    static const std::vector<ToolCommand> commands = {
        {"version", "", cmdVersion},
        {"omml2tex", "<file.xml>", cmdOmml2tex},
        {"numbering-selftest", "", cmdNumberingSelftest},
    };
    return commands;
}

void toolPrint(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}
