// quillex-tool: inspection commands over the core library, for people and benchmarks.
#include "ToolCommands.h"

#include "core/UserDefaults.h"
#include "l10n/L10n.h"
#include "render/WebLayer.h"
#include "shell/Launcher.h"
#include "stores/L10nSettings.h"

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

int run(const ToolCommand& command, const QCoreApplication& app)
{
    // The program's language: the stored choice, else the user's locale. A command's own
    // --language comes after this.
    L10nStore::shared().set(L10nSettings::resolve(L10nSettings::storedSelection(UserDefaults::standard())));
    const int rc = command.run(app.arguments().mid(2));
    std::fflush(stdout);
    return rc;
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
        if (c.needs == ToolNeeds::core) {
            // No platform plugin: nothing opens a display connection or sets up GL.
            const QCoreApplication app(argc, argv);
            return run(c, app);
        }
        // Offscreen unless the caller chose a platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The web layer runs here as in the program: the process settled first, then the
        // module loaded beside the tool once the application object exists.
        Launcher::settleProcess();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        const QApplication app(argc, argv);
        if (!WebLayer::get()) {
            std::fprintf(stderr, "quillex-tool: the web layer did not load: %s\n", qPrintable(WebLayer::loadError()));
            return 1;
        }
        return run(c, app);
    }
    return usage();
}
