// recognize: one local recognition of a picture file, for inspection and timing.
#include "ToolCommands.h"

#include "engines/EngineFactory.h"

#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

// Options and the image path may come in either order. Parsing finishes before anything is read,
// so a usage error (2) wins over an unreadable picture (1).
int cmdRecognize(const QStringList& args)
{
    EngineKind kind = EngineKind::texo;
    QString imagePath;
    bool usable = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A trailing --engine with no value fails this test and, starting with "--", the path test
        // too, so it ends as a usage error.
        if (a == QLatin1String("--engine") && i + 1 < args.size()) {
            // The increment consumes the value, so "--engine texo a.png" leaves only a.png as the
            // path.
            const std::optional<EngineKind> chosen = EngineKinds::fromRawValue(args[++i]);
            // The ai kind is refused because the engine is built below with an empty
            // AIConfiguration. Once false, the flag stays false, even if a later --engine is
            // valid.
            usable = usable && chosen && *chosen != EngineKind::ai;
            if (chosen)
                kind = *chosen;
        } else if (!a.startsWith(QLatin1String("--")) && imagePath.isEmpty()) {
            imagePath = a;
        } else {
            usable = false;
        }
    }
    if (!usable || imagePath.isEmpty()) {
        std::fputs("usage: quillex-tool recognize [--engine texo|ppformula] <image>\n", stderr);
        return 2;
    }
    // A missing file and a format Qt cannot decode both give a null image.
    const QImage image(imagePath);
    if (image.isNull()) {
        std::fprintf(stderr, "recognize: cannot read %s\n", qPrintable(imagePath));
        return 1;
    }

    // The local engines need no event loop: waiting on the future is enough.
    const auto engine = EngineFactory::make(kind, AIConfiguration{}, false);
    // Started after the engine is made, so the time leaves out its construction but includes any
    // work done inside recognize().
    QElapsedTimer timer;
    timer.start();
    QFuture<RecognitionResult> future = engine->recognize(image);
    future.waitForFinished();
    const RecognitionResult result = future.result();
    const qint64 elapsed = timer.elapsed();
    // The time is reported on failure too, on standard error, so standard output stays empty.
    if (!result) {
        std::fprintf(stderr, "recognize: %s\n", qPrintable(result.error().localizedDescription()));
        std::fprintf(stderr, "time: %lld ms\n", static_cast<long long>(elapsed));
        return 1;
    }
    toolPrint(result->latex + QLatin1Char('\n'));
    toolPrint(QStringLiteral("confidence: ") + EngineOutput::confidenceRaw(result->confidence) + QLatin1Char('\n'));
    toolPrint(QStringLiteral("note: ") + result->note.value_or(QStringLiteral("-")) + QLatin1Char('\n'));
    toolPrint(QStringLiteral("time: ") + QString::number(elapsed) + QStringLiteral(" ms\n"));
    return 0;
}
