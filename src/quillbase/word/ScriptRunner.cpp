/*
 * Runs one script in a child process and turns its exit into a result: output alone on success,
 * output plus an error text on failure. A run starts the child in a process group of its own,
 * waits up to the deadline, then either kills the group or decodes what the child wrote. Each run
 * builds its own process object and only reads the two members set at construction.
 */
#include "word/ScriptRunner.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The bytes are converted when the line above assigns to a QString, so the error flag means
    // something only from here on.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString ScriptRunner::defaultProgram()
{
    const QString configured = qEnvironmentVariable("QUILLEX_OSASCRIPT");
    return configured.isEmpty() ? QStringLiteral("/usr/bin/osascript") : configured;
}

ScriptRunner::ScriptRunner(QString program, Watchdog watchdog)
    : m_program(std::move(program)), m_watchdog(std::move(watchdog))
{
}

bool ScriptRunner::isAvailable() const
{
    const QFileInfo info(m_program);
    return info.isFile() && info.isExecutable();
}

std::chrono::milliseconds ScriptRunner::deadline(std::chrono::seconds timeLimit) const
{
    // A supplied watchdog replaces the grace period entirely. Without one, a 30 second limit gives
    // 40000 ms.
    if (m_watchdog)
        return m_watchdog(timeLimit);
    return timeLimit + watchdogGrace;
}

ScriptResult ScriptRunner::run(const QString& script, std::chrono::seconds timeLimit) const
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments({QStringLiteral("-e"), script});
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so the watchdog takes down whatever the tool started too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    QDeadlineTimer watchdog(deadline(timeLimit));
    process.start();
    // Starting ends at exec or its failure; only the run itself is watched.
    if (!process.waitForStarted(-1))
        return {QString(), process.errorString()};

    // QProcess drains both pipes while it waits, so neither can fill up and stall the child.
    if (!process.waitForFinished(int(qMax<qint64>(watchdog.remainingTime(), 0)))) {
        // A negative pid addresses the whole process group. The test for a positive pid matters:
        // with 0 the signal would go to the caller's own group.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        // Waits for the killed child to be reaped, so the process object is not destroyed while it
        // still runs. Whatever was printed before the kill is dropped.
        process.waitForFinished(-1);
        return {QString(), QString(timedOut)};
    }

    const QString output = strictUtf8(process.readAllStandardOutput()).value_or(QString());
    // The exit code means nothing after a crash, so both conditions must hold. On success, text on
    // standard error is ignored.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {output, std::nullopt};
    const std::optional<QString> stderrText = strictUtf8(process.readAllStandardError());
    if (!stderrText)
        return {output, QStringLiteral("osascript 退出码 ") + QString::number(process.exitCode())};
    // The error is set here even when standard error was empty, so success shows in its absence,
    // not in an empty text.
    return {output, stderrText->trimmed()};
}
