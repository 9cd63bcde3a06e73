#include "shell/Launcher.h"

#include "core/AppPaths.h"
#include "core/AppVersion.h"
#include "platform/SingleInstance.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchSwitches.h"
#include "ui/Style.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

enum class Forwarding { delivered, runHere, failed };

// Before the application object exists: only links and files, and another instance of the
// same state directory running, means handing them over and leaving.
Forwarding forwardIfRunning(int& argc, char** argv, SingleInstance& instance)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto urls = LaunchSwitches::forwardable(arguments, QDir::currentPath());
    if (!urls || instance.tryLock())
        return Forwarding::runHere;
    QCoreApplication core(argc, argv);
    if (instance.forward(*urls))
        return Forwarding::delivered;
    // The holder may have died meanwhile: then this process takes its place.
    return instance.tryLock() ? Forwarding::runHere : Forwarding::failed;
}

} // namespace

int runQuillex(int& argc, char** argv)
{
    // The folder exists before it names the instance, so that every launch reads the same
    // resolved path (a first launch would otherwise see a path not yet resolvable).
    const QString stateRoot = AppPaths::stateRoot();
    AppPaths::ensure(stateRoot);
    SingleInstance instance(stateRoot);
    switch (forwardIfRunning(argc, argv, instance)) {
    case Forwarding::delivered:
        return 0;
    case Forwarding::failed:
        std::fputs("quillex: the running Quillex did not answer\n", stderr);
        return 1;
    case Forwarding::runHere:
        break;
    }
    // A process with other switches runs on its own even beside a running instance.
    instance.tryLock();

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Style::applyTo(app);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillex"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillex"));
    QCoreApplication::setApplicationVersion(AppVersion::display());
    QGuiApplication::setDesktopFileName(QStringLiteral("quillex"));
    // Closing the last window keeps the program running.
    QApplication::setQuitOnLastWindowClosed(false);

    auto delegate = std::make_unique<AppDelegate>();
    if (instance.isLocked())
        instance.listen();
    QObject::connect(&instance, &SingleInstance::urlsReceived, delegate.get(), [d = delegate.get()](const QList<QUrl>& urls) {
        if (urls.isEmpty())
            d->applicationShouldHandleReopen();
        else
            d->openURLs(urls);
    });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, delegate.get(), [d = delegate.get()](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            d->applicationDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate.get(), [d = delegate.get()] { d->applicationWillTerminate(); });

    const QStringList arguments = QCoreApplication::arguments();
    QTimer::singleShot(0, delegate.get(), [d = delegate.get(), arguments] { d->applicationDidFinishLaunching(arguments); });

    const int status = app.exec();
    delegate.reset();
    instance.stopListening();
    std::fflush(stdout);
    return status;
}
