#include "ToolCommands.h"

#include "render/PreviewController.h"
#include "render/WebLayer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

// mathml <latex>: display MathML from the preview page, as the application's copy does.
int cmdMathML(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("usage: quillex-tool mathml <latex>\n", stderr);
        return 2;
    }
    PreviewController controller;
    // The web layer is loaded by now (main); the view's page answers the controller.
    const std::unique_ptr<QWidget> view(WebLayer::get()->makePreviewView(controller, nullptr));
    view->resize(600, 300);

    // Wait for the page (the application's preview has long loaded by the time one copies).
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (controller.isReady() || clock.elapsed() > 6000)
            loop.quit();
    });
    tick.start(20);
    loop.exec();
    tick.stop();

    QFutureWatcher<QString> watcher;
    QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(controller.mathML(args.at(0)));
    if (!watcher.isFinished())
        loop.exec();
    const QString mml = watcher.future().resultCount() > 0 ? watcher.result() : QString();
    if (mml.isEmpty()) {
        std::fputs("mathml: 当前公式无法转换为 MathML\n", stderr);
        return 1;
    }
    toolPrint(mml + QLatin1Char('\n'));
    return 0;
}
