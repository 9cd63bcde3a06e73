// quillex-tool: inspection commands over the core library, for people and benchmarks.
#include "ToolCommands.h"

#include "core/SessionBus.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: quillex-tool <command> [arguments]\ncommands:\n", stderr);
    for (const ToolCommand& c : toolCommands())
        std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const QString name = QString::fromLocal8Bit(argv[1]);
    for (const ToolCommand& c : toolCommands()) {
        if (name != QLatin1String(c.name))
            continue;
        // Offscreen unless the command needs a real display or the caller chose a platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !c.needsDisplay)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        SessionBus::neverLaunch();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QStringList args = app.arguments().mid(2);
        const int rc = c.run(args);
        std::fflush(stdout);
        return rc;
    }
    return usage();
}
