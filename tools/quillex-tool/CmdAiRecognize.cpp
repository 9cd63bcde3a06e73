// ai-recognize: one recognition through a remote chat-completions service, for inspection.
#include "ToolCommands.h"

#include "engines/AIEngine.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QImage>

#include <cstdio>

// Blocks until the one request is answered: the image is loaded, then the engine's future is
// waited for in a local event loop. Returns 2 for wrong usage, 1 when the image or the recognition
// fails, and 0 with the LaTeX printed.
int cmdAiRecognize(const QStringList& args)
{
    QString baseURL;
    QString model;
    QString imagePath;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option counts only if a value follows, so a trailing --model falls through to the
        // last branch. That branch, which a second image path also reaches, empties imagePath and
        // ends the loop, and the check below then prints the usage.
        if (a == QLatin1String("--base-url") && i + 1 < args.size())
            baseURL = args[++i];
        else if (a == QLatin1String("--model") && i + 1 < args.size())
            model = args[++i];
        else if (!a.startsWith(QLatin1String("--")) && imagePath.isEmpty())
            imagePath = a;
        else
            imagePath.clear(), i = args.size(); // unknown option: usage below
    }
    if (baseURL.isEmpty() || model.isEmpty() || imagePath.isEmpty()) {
        std::fputs("usage: quillex-tool ai-recognize --base-url URL --model M <image>\n"
                   "       the key is read from QUILLEX_TEST_API_KEY\n",
                   stderr);
        return 2;
    }
    const QImage image(imagePath);
    if (image.isNull()) {
        std::fprintf(stderr, "ai-recognize: cannot read %s\n", qPrintable(imagePath));
        return 1;
    }

    // The key comes from the environment only, so it never shows in a process list.
    const AIConfiguration config{baseURL, model, qEnvironmentVariable("QUILLEX_TEST_API_KEY"), 0, {}};
    const AIEngine engine(config);
    QFutureWatcher<RecognitionResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(engine.recognize(image));
    // A future that has already finished skips the loop; otherwise the finished signal is
    // delivered inside the loop and quits it.
    if (!watcher.isFinished())
        loop.exec();

    const RecognitionResult result = watcher.future().result();
    if (!result) {
        std::fprintf(stderr, "ai-recognize: %s\n", qPrintable(result.error().localizedDescription()));
        return 1;
    }
    toolPrint(result->latex + QLatin1Char('\n'));
    return 0;
}
