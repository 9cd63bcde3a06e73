/*
 * Registers the program for its link scheme by a short chain of xdg-mime calls.
 * registerURLScheme() works out m_exec and m_xdgMime, asks for the present handler and passes the
 * answer to onQueried(), which may write the entry and then make it the default. Both fields must
 * be set before run() and writeEntry() use them. Child processes whose answer matters go through
 * run(), which turns an exit, a crash or a failed start into one callback. Ownership of an entry
 * on disk is decided by generatedExec() from the marker that desktopEntry() puts in.
 */
#include "platform/DesktopIntegration.h"

#include "core/Log.h"
#include "core/RegularFile.h"
#include "core/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

DesktopIntegration::DesktopIntegration(QObject* parent)
    : QObject(parent)
{
}

DesktopIntegration::~DesktopIntegration()
{
    // A registration still under way at exit is abandoned; xdg-mime is not left behind.
    for (QProcess* process : findChildren<QProcess*>()) {
        // Cut off first: killing and waiting would otherwise emit finished() and run a callback on
        // an object that is being destroyed.
        process->disconnect(this);
        process->kill();
        // Waits at most a second for each process, so exit cannot hang here for long.
        process->waitForFinished(1000);
    }
}

QString DesktopIntegration::applicationsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

const QStringList& DesktopIntegration::imageMimeTypes()
{
    static const QStringList types = {
        QStringLiteral("image/png"),  QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
        QStringLiteral("image/bmp"),  QStringLiteral("image/tiff"), QStringLiteral("image/webp"),
    };
    return types;
}

// Works in two layers, and the order counts: the backslashes added by the quoting must be doubled
// too. A path /opt/a$b first becomes "/opt/a\$b" and then "/opt/a\\$b"; a plain /opt/q stays
// unchanged.
QString DesktopIntegration::quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    // An empty argument needs quotes as well, or it would vanish from the command line.
    bool needsQuotes = quoted.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (needsQuotes) {
        QString inner;
        for (const QChar c : argument) {
            // Only these four are escaped inside the quotes; a space or a semicolon needs nothing
            // more than the quotes themselves.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // Then the escapes of the entry's string values: a backslash doubles, % is a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Applies without quotes too: /opt/50%/q becomes /opt/50%%/q, otherwise the percent sign would
    // start a field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString DesktopIntegration::execLine(const QString& programPath)
{
    // A line break would end the Exec value and let the rest of the path be read as further lines
    // of the entry.
    if (programPath.isEmpty() || programPath.contains(QLatin1Char('\n')) || programPath.contains(QLatin1Char('\r')))
        return {};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quillex"));
    const QString self = QFileInfo(programPath).canonicalFilePath();
    // Canonical paths are compared, so a link on the PATH that leads to this program counts as the
    // same. canonicalFilePath() is empty for a file that does not exist, and the check on self
    // keeps two empty paths from matching.
    if (!onPath.isEmpty() && !self.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return QStringLiteral("quillex %U");
    return quoteExecArgument(programPath) + QStringLiteral(" %U");
}

QString DesktopIntegration::desktopEntry(const QString& exec)
{
    QString mime = QString::fromLatin1(schemeMimeType) + QLatin1Char(';');
    for (const QString& type : imageMimeTypes())
        mime += type + QLatin1Char(';');
    // The three values go in with a single arg() call, which does not scan inserted text again. A
    // percent sequence inside exec, such as %U, therefore stays as it is.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillex\n"
                          "GenericName=Formula Recognition\n"
                          "Comment=Turn pictures of formulas into LaTeX\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "Categories=Office;Education;Science;Math;\n"
                          "MimeType=%2\n"
                          "StartupNotify=true\n"
                          "%3=true\n")
        .arg(exec, mime, QString::fromLatin1(generatedKey));
}

// The value comes back still escaped, in the form execLine() produces, so the two can be compared
// directly. If several Exec lines exist the last one wins. A marked file without an Exec value
// also gives an empty string, and callers then treat it as not ours.
QString DesktopIntegration::generatedExec(const QString& entryPath)
{
    // An entry of a few hundred bytes; anything much larger, or no regular file, is not one
    // we wrote. Read on the GUI thread, so never waited on.
    const std::optional<QByteArray> bytes = RegularFile::read(entryPath, 64 * 1024);
    if (!bytes)
        return {};
    const QByteArray marker = QByteArray(generatedKey) + "=true";
    QString exec;
    // Collected separately from exec because the marker may stand after the Exec line, as it does
    // in desktopEntry().
    bool ours = false;
    const QList<QByteArray> lines = bytes->split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line == marker)
            ours = true;
        else if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    }
    return ours ? exec : QString();
}

void DesktopIntegration::registerURLScheme()
{
    m_exec = execLine(QCoreApplication::applicationFilePath());
    m_xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (m_exec.isEmpty() || m_xdgMime.isEmpty()) {
        WordBridge::log(QStringLiteral("桌面登记：没有 xdg-mime 或程序路径不可用，跳过"));
        // This outcome is emitted before registerURLScheme() returns, so connect to finished()
        // before calling it.
        finish(Outcome::unavailable);
        return;
    }
    run({QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(schemeMimeType)},
        [this](int exitCode, const QByteArray& output) {
            if (exitCode != 0) {
                finish(Outcome::failed);
                return;
            }
            // Empty output with exit code 0 means that no handler is set, which onQueried() takes
            // as leave to register.
            onQueried(QString::fromUtf8(output).trimmed());
        });
}

void DesktopIntegration::querySchemeHandler(std::function<void(const QString& handler)> then)
{
    m_xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (m_xdgMime.isEmpty()) {
        QMetaObject::invokeMethod(this, [then] { then(QString()); }, Qt::QueuedConnection);
        return;
    }
    run({QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(schemeMimeType)},
        [then](int exitCode, const QByteArray& output) {
            // A failed query and a scheme without a handler look the same to the caller.
            then(exitCode == 0 ? QString::fromUtf8(output).trimmed() : QString());
        });
}

void DesktopIntegration::onQueried(const QString& handler)
{
    const QString path = applicationsDirectory() + QLatin1Char('/') + QLatin1String(desktopFileName);
    if (handler == QLatin1String(desktopFileName)) {
        // Ours already; keep an entry we wrote pointing at this program (a moved build).
        const QString exec = generatedExec(path);
        // An empty exec means that the file is missing or not ours, and it is left alone. The
        // outcome does not depend on this write, since the scheme already points at our entry
        // name.
        if (!exec.isEmpty() && exec != m_exec)
            writeEntry(path);
        finish(Outcome::alreadyOurs);
        return;
    }
    if (!handler.isEmpty()) {
        WordBridge::log(QStringLiteral("桌面登记：quillex 链接已由 ") + handler + QStringLiteral(" 处理，不改动"));
        finish(Outcome::otherHandler);
        return;
    }
    // Someone else's quillex.desktop (a package) is used as it is, never overwritten.
    if (!QFileInfo::exists(path) || !generatedExec(path).isEmpty()) {
        // Runs when there is no file or the file carries our marker. For a foreign file of the
        // same name the write is skipped, yet that file is still made the default below.
        if (!writeEntry(path)) {
            finish(Outcome::failed);
            return;
        }
    }
    // Comes after the write, so the entry is on disk when xdg-mime is given its name.
    run({QStringLiteral("default"), QLatin1String(desktopFileName), QString::fromLatin1(schemeMimeType)},
        [this](int exitCode, const QByteArray&) {
            if (exitCode != 0) {
                finish(Outcome::failed);
                return;
            }
            WordBridge::log(QStringLiteral("桌面登记：已登记 quillex 链接"));
            // Lets "open with" menus offer the program for pictures; optional.
            const QString database = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
            if (!database.isEmpty())
                QProcess::startDetached(database, {applicationsDirectory()});
            // Does not wait for the detached database update, whose result has no bearing on the
            // outcome.
            finish(Outcome::registered);
        });
}

// Writes the entry for m_exec, which must be set by then. The result of mkpath() is not tested:
// without the directory the write itself fails and is logged.
bool DesktopIntegration::writeEntry(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const auto written = SafeFile::write(path, desktopEntry(m_exec).toUtf8()); !written) {
        WordBridge::log(QStringLiteral("桌面登记：写不了 ") + path + QStringLiteral("：") + written.error);
        return false;
    }
    return true;
}

// Calls then once per process that ends or fails to start, with -1 standing for a crash or a
// failed start. Callers therefore only test for 0.
void DesktopIntegration::run(const QStringList& arguments, std::function<void(int, const QByteArray&)> then)
{
    auto* process = new QProcess(this);
    process->setProgram(m_xdgMime);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input the child reads end of file at once and cannot sit waiting for
    // an answer.
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, then](int exitCode, QProcess::ExitStatus status) {
        // Deleted later, not here, because the process is still emitting this signal.
        process->deleteLater();
        then(status == QProcess::NormalExit ? exitCode : -1, process->readAllStandardOutput());
    });
    connect(process, &QProcess::errorOccurred, this, [process, then](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // finished() follows
        process->deleteLater();
        then(-1, {});
    });
    // Started after both connections are made, so an early failure to start is not missed.
    process->start();
}

void DesktopIntegration::finish(Outcome outcome)
{
    emit finished(outcome);
}
