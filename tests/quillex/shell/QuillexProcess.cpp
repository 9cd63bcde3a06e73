/*
 * Runs the built programs as child processes and gathers exit state, output and time taken into
 * one result. The launch helpers block until the child ends or its time is up, while the polling
 * helper keeps this process's events running.
 */
#include "QuillexProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

QStringList QuillexRun::lines() const
{
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace QuillexProcess {

QString program()
{
    return qEnvironmentVariable("QUILLEX_BINARY_DIR") + QStringLiteral("/bin/quillex");
}

QString tool()
{
    return qEnvironmentVariable("QUILLEX_BINARY_DIR") + QStringLiteral("/bin/quillex-tool");
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A missing model is fetched 2 s after start-up: let it fail at once, on loopback.
    env.insert(QStringLiteral("QUILLEX_MODEL_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    return env;
}

QuillexRun run(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& env)
{
    return runProgram(program(), arguments, timeoutMs, env);
}

QuillexRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs, const QProcessEnvironment& env)
{
    QuillexRun result;
    QProcess process;
    process.setProcessEnvironment(env);
    // A child that reads its input gets end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    result.finished = process.waitForFinished(timeoutMs);
    result.elapsedMs = timer.elapsed();
    // Also false when the program could not start, so callers check it before the exit code. After
    // a timeout, the kill and second wait end the child before its partial output is read.
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Tested after the condition, which is therefore tried at least once even with a timeout
        // of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Keeps the loop from spinning when no events are pending.
        QThread::msleep(50);
    }
    return true;
}

} // namespace QuillexProcess
