#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One subcommand of quillex-tool. Output goes to standard output; exit status 0 on success,
// 1 on failure, 2 on bad usage.
struct ToolCommand
{
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
    bool needsDisplay = false; // true: a real display (WebEngine); otherwise offscreen
};

// The table of commands (ToolCommands.cpp). Each command lives in its own Cmd*.cpp.
const std::vector<ToolCommand>& toolCommands();

// Writes UTF-8 text to standard output.
void toolPrint(const QString& text);
