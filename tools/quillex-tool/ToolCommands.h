#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What a command needs of the application object.
enum class ToolNeeds {
    core, // text in, text out: a QCoreApplication, no display connection, no GL set-up, no web engine
    web,  // the web layer, loaded as the program loads it, in a QApplication (offscreen unless
          // the caller chose a platform)
};

// One subcommand of quillex-tool. Output goes to standard output; exit status 0 on success,
// 1 on failure, 2 on bad usage.
struct ToolCommand
{
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
    ToolNeeds needs = ToolNeeds::core;
};

// The table of commands (ToolCommands.cpp). Each command lives in its own Cmd*.cpp.
const std::vector<ToolCommand>& toolCommands();

// Writes UTF-8 text to standard output.
void toolPrint(const QString& text);
