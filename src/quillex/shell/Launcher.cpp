#include "shell/Launcher.h"

#include "core/AppPaths.h"
#include "core/AppVersion.h"
#include "core/HeapTrim.h"
#include "core/NativePath.h"
#include "core/PictureFile.h"
#include "core/SessionBus.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "shell/AppDelegate.h"
#include "shell/InspectionLaunch.h"
#include "shell/LaunchSwitches.h"
#include "stores/L10nSettings.h"
#include "ui/DialogFocus.h"
#include "ui/PaintWarmUp.h"
#include "ui/QtTranslations.h"
#include "ui/Style.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

QtMessageHandler messagesNext = nullptr;
QLoggingCategory::CategoryFilter categoriesNext = nullptr;

// Loaded after the application object, without a GL context, the web engine says twice that
// it will do without GL: that is how the program uses it, not news for its output. Every
// other message goes on to the handler that was there before.
void dropEngineGLNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg
        && (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin."))
            || message.startsWith(QLatin1String("No suitable graphics backend found"))))
        return;
    if (messagesNext)
        messagesNext(type, context, message);
}

// The web engine's start-up report reads the GL share context, which a program without GL
// does not have: it must stay off whatever the logging rules say.
void keepEngineReportOff(QLoggingCategory* category)
{
    if (categoriesNext)
        categoriesNext(category);
    if (std::strcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

enum class Beside { delivered, tookOver, failed, unreachable };

// Another process owns the state folder: it gets the links and files; this one does not
// become a second instance over the same folder.
Beside handOver(const LaunchSwitches::BesideRunning& launch, int& argc, char** argv, SingleInstance& instance)
{
    if (!launch.forwards())
        return Beside::delivered;
    // Its socket lives in a runtime folder this process does not share: waiting would only
    // end in "did not answer".
    if (instance.ownerElsewhere())
        return Beside::unreachable;
    QCoreApplication core(argc, argv);
    if (instance.forward(launch.urls))
        return Beside::delivered;
    // The holder may have died meanwhile: then this process takes its place.
    return instance.tryLock() ? Beside::tookOver : Beside::failed;
}

} // namespace

namespace Launcher {

void settleProcess()
{
    static bool settled = false;
    if (settled)
        return;
    settled = true;

    // Every path of a launch may start an application object, and with it libraries that
    // would launch a session bus of their own.
    SessionBus::neverLaunch();
    // A local engine sends nothing anywhere: ONNX Runtime reads this when it starts.
    qputenv("ORT_DISABLE_TELEMETRY", "1");
    // Pages of one site share a process; all of ours are file: pages of one folder, so the
    // live preview and the offscreen renderer share one renderer process.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains("--process-per-site"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--process-per-site") : flags + " --process-per-site");
    // The web view draws in software, as the rest of the window does: a GL-composed view
    // would make Qt recreate the painted window (a new window for the desktop, the keyboard
    // focus lost) and start GL in every process. The engine then composes its pages in
    // software too. Chosen by the scene graph's own setting, which the engine and its view
    // read when the web layer first draws: the program does not map Qt Quick before its
    // first paint, as a call into Qt Quick here would.
    qputenv("QT_QUICK_BACKEND", "software");
    messagesNext = qInstallMessageHandler(dropEngineGLNotices);
    categoriesNext = QLoggingCategory::installFilter(keepEngineReportOff);
    // Large pictures (a 6000 x 6000 screenshot) decode everywhere: clipboard, drops, history.
    PictureFile::allowLargePictures();
    HeapTrim::keepFreedPages();
}

int run(int& argc, char** argv)
{
    // Every byte kept: a file name that is not UTF-8 still names its file.
    const QStringList arguments = NativePath::arguments(argc, argv);
    // A language it does not know is refused before anything starts, rather than taken
    // silently for another.
    for (const LaunchSwitch& sw : LaunchSwitches::parse(arguments)) {
        if (sw.kind == LaunchSwitch::Kind::language && !AppLanguages::fromCode(sw.value)) {
            std::fprintf(stderr, "quillex: --language takes %s, not \"%s\"\n", qPrintable(AppLanguages::acceptedCodes()),
                         NativePath::encode(sw.value).constData());
            return 2;
        }
    }
    // A launch that only prints ends by itself: it has no use for the window, the stores,
    // the state folder's lock or the web engine, whether or not another instance runs.
    if (const auto printed = LaunchSwitches::printOnly(LaunchSwitches::parse(arguments)))
        return InspectionLaunch::run(*printed, argc, argv);
    // The folder exists before it names the instance, so that every launch reads the same
    // resolved path (a first launch would otherwise see a path not yet resolvable).
    const QString stateRoot = AppPaths::stateRoot();
    AppPaths::ensurePrivate(stateRoot);
    SingleInstance instance(stateRoot);
    if (!instance.tryLock()) {
        const auto launch = LaunchSwitches::besideRunning(arguments, NativePath::currentDirectory());
        switch (handOver(launch, argc, argv, instance)) {
        case Beside::failed:
            std::fputs("quillex: the running Quillex did not answer\n", stderr);
            return 1;
        case Beside::unreachable:
            std::fputs("quillex: Quillex is already running with this state folder in another session (another user "
                       "or runtime folder); it cannot be handed links or files from here\n",
                       stderr);
            return 1;
        case Beside::delivered:
            // The running instance says so in its window; a terminal hears it here.
            if (std::any_of(launch.urls.begin(), launch.urls.end(), &SingleInstance::isTooLong)) {
                std::fprintf(stderr, "quillex: a link longer than %lld KB is not opened\n",
                             static_cast<long long>(SingleInstance::maxURLBytes / 1024));
                return 1;
            }
            if (!launch.refused.isEmpty()) {
                const QByteArray names = launch.refused.join(QLatin1Char(' ')).toLocal8Bit();
                std::fprintf(stderr, "quillex: Quillex is already running with this state folder; not carried out: %s\n",
                             names.constData());
                return 1;
            }
            return launch.inspection.isEmpty() ? 0 : InspectionLaunch::run(launch.inspection, argc, argv);
        case Beside::tookOver:
            break;
        }
    }

    QApplication app(argc, argv);
    PaintWarmUp::startAhead();
    Style::applyTo(app);
    // Qt's own texts (context menus, dialog buttons) follow the interface language.
    const QtTranslations qtTexts;
    QCoreApplication::setOrganizationName(QStringLiteral("Quillex"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillex"));
    QCoreApplication::setApplicationVersion(AppVersion::display());
    QGuiApplication::setDesktopFileName(QStringLiteral("quillex"));
    // Closing the last window keeps the program running.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every dialog takes the keyboard and gives it back, with or without a window manager.
    DialogFocus::install();

    // Logout or Ctrl+C end the program as Quit does, pending save included. Set before the
    // socket shows that the program is there; a signal that comes early waits in a pipe
    // for the event loop.
    const TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &app, &QCoreApplication::quit);

    auto delegate = std::make_unique<AppDelegate>();
    instance.listen();
    QObject::connect(&instance, &SingleInstance::tooLongRefused, delegate.get(), [d = delegate.get()] { d->refuseTooLongLinks(); });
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

    // Without the switches Qt took for itself, every byte kept.
    QTimer::singleShot(0, delegate.get(), [d = delegate.get(), arguments = NativePath::arguments(argc, argv)] {
        d->applicationDidFinishLaunching(arguments);
    });

    const int status = app.exec();
    delegate.reset();
    instance.stopListening();
    std::fflush(stdout);
    return status;
}

} // namespace Launcher
