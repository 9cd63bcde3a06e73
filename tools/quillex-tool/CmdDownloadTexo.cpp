// download-texo: downloads the missing Texo model files, printing progress lines.
#include "ToolCommands.h"

#include "engines/TexoModelInstaller.h"
#include "engines/TexoModelLocation.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

int cmdDownloadTexo(const QStringList& args)
{
    if (!args.isEmpty()) {
        std::fputs("usage: quillex-tool download-texo\n", stderr);
        return 2;
    }
    TexoModelInstaller& installer = TexoModelInstaller::shared();
    toolPrint(QStringLiteral("dir: ") + TexoModelLocation::defaultDirectory() + QLatin1Char('\n'));

    QElapsedTimer sincePrint;
    QString lastPrinted;
    auto print = [&](bool force) {
        const QString status = installer.statusText();
        // The running byte count changes with every packet: at most two lines a second of it.
        const bool byteCount = status.endsWith(QStringLiteral("B）")) || status.endsWith(QStringLiteral("B)"));
        // A repeated text is dropped even when forced. With a byte count printed at 0 ms, the next
        // at 200 ms is held back and one at 600 ms is printed; other texts pass at once.
        if (status == lastPrinted || (!force && byteCount && sincePrint.isValid() && sincePrint.elapsed() < 500))
            return;
        sincePrint.restart();
        lastPrinted = status;
        toolPrint(QString::asprintf("%5.1f%% ", installer.progress() * 100) + status + QLatin1Char('\n'));
        std::fflush(stdout);
    };

    QEventLoop loop;
    // The loop is the context object: its destruction at return removes both connections, so the
    // shared installer cannot call lambdas whose captured locals are gone.
    QObject::connect(&installer, &TexoModelInstaller::statusTextChanged, &loop, [&] { print(false); });
    QObject::connect(&installer, &TexoModelInstaller::isDownloadingChanged, &loop, [&](bool downloading) {
        if (!downloading)
            loop.quit();
    });
    installer.start();
    // If start() has already ended the download, its quit() came before exec() and had no effect,
    // so entering the loop then could wait forever.
    if (installer.isDownloading())
        loop.exec();
    // Forced, to show a last byte count that the time limit held back.
    print(true);

    if (const auto error = installer.errorMessage()) {
        toolPrint(QStringLiteral("error: ") + *error + QLatin1Char('\n'));
        return 1;
    }
    return installer.isInstalled() ? 0 : 1;
}
