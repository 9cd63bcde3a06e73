// Native insert packages must open in a real word processor with the equation intact:
// LibreOffice converts each to PDF headless, and the formula's text must be in the PDF.
#include "FormatsTestSupport.h"

#include "formats/RoundTrip.h"
#include "word/WordExport.h"
#include "MissingTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Sample
{
    // Names both the .docx and the PDF made from it, so two samples must not share a name.
    const char* name;
    const char* latex;
    bool display;
    // Asks for a RoundTrip URL to be passed to the export along with the formula.
    bool link;
    // Looked for one by one as plain substrings, since the parts of a fraction or matrix can land
    // on different lines of the extracted text.
    QStringList expected; // pieces of text the PDF must hold
};

// Runs a program to its end and returns its standard output and standard error as one text, so a
// failure message can show both. The exit code is the program's own, or -1 if it timed out, did
// not start or crashed; 0 therefore means a normal and successful end.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs, int* exitCode)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        // After a time-out the process may still be running. The second wait lets it end before
        // the QProcess is destroyed and collects what it had written up to then.
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
        return QString::fromUtf8(p.readAll());
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

TEST(LibreOfficeImport, NativePackagesConvertToPdfWithTheFormula)
{
    // An empty path means that the tool was not found. Both are needed: one makes the PDF and the
    // other reads its text.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (office.isEmpty() || pdftotext.isEmpty())
        SKIP_WITHOUT_TOOL() << "libreoffice or pdftotext missing (scripts/setup installs them)";

    // The samples differ in structure, not just in content: a fraction with a root, a sum with
    // limits, a matrix, words within a formula, and an integral that carries a link. Both inline
    // and display forms occur.
    const QList<Sample> samples = {
        {"fraction", "\\frac{a+b}{c} = \\sqrt{x}", false, false, {QStringLiteral("a"), QStringLiteral("c")}},
        {"sum", "\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}", true, false, {QStringLiteral("6")}},
        {"matrix", "\\begin{pmatrix} p & q \\\\ r & s \\end{pmatrix}", true, false, {QStringLiteral("p"), QStringLiteral("s")}},
        {"text", "E = mc^2 \\text{ where } m > 0", false, false, {QStringLiteral("where")}},
        {"linked", "\\int_0^1 f(t)\\,dt", true, true, {QStringLiteral("f")}},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (const Sample& s : samples) {
        const QString latex = QString::fromUtf8(s.latex);
        std::optional<QString> link;
        if (s.link)
            link = RoundTrip{latex, s.display, std::nullopt, std::nullopt}.urlString();
        const auto data = WordExport::docx(latex, s.display, link);
        // The bytes are taken from the result below, so a failed export has to end the test here.
        ASSERT_TRUE(data.hasValue());
        QFile f(dir.filePath(QString::fromLatin1(s.name) + QStringLiteral(".docx")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*data);
        // The file closes at the end of this turn, which flushes its bytes to disk before
        // LibreOffice opens it.
        files << f.fileName();
    }

    // Its own profile and home, so no user's LibreOffice is touched or waited for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    // Without a display, the svp back end draws in memory, so the conversion also works on a
    // machine that has no screen.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    // LibreOffice expects the profile folder as a file URL, not as a plain path.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    int code = 0;
    // One run converts the whole batch, so the limit of four minutes covers the five documents
    // together and they share one log.
    const QString log = run(office,
                            QStringList{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                        QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                        QStringLiteral("--outdir"), dir.filePath(QStringLiteral("pdf"))}
                                + files,
                            env, 240000, &code);
    ASSERT_EQ(code, 0) << qPrintable(log);

    for (const Sample& s : samples) {
        const QString pdf = dir.filePath(QStringLiteral("pdf/") + QString::fromLatin1(s.name) + QStringLiteral(".pdf"));
        // The exit code speaks for the whole batch, so the PDF of each sample is checked by
        // itself.
        ASSERT_TRUE(QFile::exists(pdf)) << s.name << "\n" << qPrintable(log);
        // The dash sends the extracted text to standard output, which run() returns.
        const QString text = run(pdftotext, {pdf, QStringLiteral("-")}, env, 60000, &code);
        ASSERT_EQ(code, 0) << s.name;
        for (const QString& piece : s.expected)
            EXPECT_TRUE(text.contains(piece)) << s.name << ": no \"" << qPrintable(piece) << "\" in\n" << qPrintable(text);
    }
}

} // namespace
