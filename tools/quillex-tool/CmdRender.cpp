/*
 * Runs the asynchronous render self-test to its end inside a local event loop, then turns the
 * outcome into one printed line and an exit status.
 */
#include "ToolCommands.h"

#include "render/RenderSelfTest.h"

#include <QEventLoop>
#include <QFutureWatcher>

#include <cstdio>

// render <latex> <outstem>: the render self-test (stem.svg, stem.png, stem.web.svg).
int cmdRender(const QStringList& args)
{
    if (args.size() != 2) {
        std::fputs("usage: quillex-tool render <latex> <outstem>\n", stderr);
        return 2;
    }
    QFutureWatcher<RenderSelfTest::Outcome> watcher;
    QEventLoop loop;
    // Connected before setFuture, so the finished signal cannot arrive while nothing is there to
    // stop the loop.
    QObject::connect(&watcher, &QFutureWatcher<RenderSelfTest::Outcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(RenderSelfTest::run(args.at(0), args.at(1)));
    if (!watcher.isFinished())
        loop.exec();
    // A future can finish without a result, for example when cancelled; asking for result() then
    // would be invalid, so a failed outcome stands in.
    const RenderSelfTest::Outcome outcome = watcher.future().isValid() && watcher.future().resultCount() > 0
        ? watcher.result()
        : RenderSelfTest::Outcome{QStringLiteral("render-svg: 渲染失败"), false};
    toolPrint(outcome.line + QLatin1Char('\n'));
    return outcome.ok ? 0 : 1;
}
