#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Runs build/bin/quillex as a child of the test, in the test's own home and state folders.
struct QuillexRun
{
    int exitCode = -1;
    bool finished = false;
    bool crashed = false;
    QString out;
    QString err;
    qint64 elapsedMs = 0;

    QStringList lines() const;
};

namespace QuillexProcess {

QString program();
// quillex-tool beside it.
QString tool();
// The environment every child gets: the test's folders, no model download, web engine
// settings of the test run.
QProcessEnvironment environment();
QuillexRun run(const QStringList& arguments, int timeoutMs = 60000, const QProcessEnvironment& env = environment());
// The same for another program of the build (tool()).
QuillexRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QProcessEnvironment& env = environment());
// Polls `condition` (events keep running) until it holds or `timeoutMs` has passed.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

} // namespace QuillexProcess
