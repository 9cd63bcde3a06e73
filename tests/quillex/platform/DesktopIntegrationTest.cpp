/*
 * Checks how the program enters itself as handler of the quillex URL scheme: the text of the
 * desktop entry first, then whole registrations against real files and the real xdg-mime tool.
 * Each registration case prepares a desktop entry, mimeapps.list or neither, calls
 * runRegistration() and compares the outcome with what is on disk afterwards. The entry file and
 * mimeapps.list are the state shared between the cases, so the fixture removes both before each
 * one.
 */
#include "platform/DesktopIntegration.h"

#include "TestFiles.h"
#include "UnwrittenFifo.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

QString entryPath()
{
    return DesktopIntegration::applicationsDirectory() + QStringLiteral("/quillex.desktop");
}

QString mimeappsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QString queryHandler()
{
    QProcess p;
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/quillex")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

DesktopIntegration::Outcome runRegistration()
{
    DesktopIntegration integration;
    QSignalSpy spy(&integration, &DesktopIntegration::finished);
    integration.registerURLScheme();
    // wait() counts only signals that arrive while it runs. A timeout of 20 s is folded into the
    // failed outcome, so callers need no separate check.
    if (!spy.wait(20000))
        return DesktopIntegration::Outcome::failed;
    return spy.at(0).at(0).value<DesktopIntegration::Outcome>();
}

class DesktopIntegrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            SKIP_WITHOUT_TOOL() << "xdg-mime is not installed";
        // A handler left by an earlier case would change the outcome of the next, for example
        // alreadyOurs instead of registered.
        QDir(DesktopIntegration::applicationsDirectory()).removeRecursively();
        QFile::remove(mimeappsPath());
    }
};

} // namespace

TEST(DesktopEntryTest, ExecArgumentsAreQuotedAndEscaped)
{
    struct Case
    {
        const char* path;
        const char* quoted;
    };
    // Two layers of escaping meet here: quoting puts one backslash before $ or ", and the desktop
    // file's own string rules double that backslash, so a$b becomes a\\$b inside quotes. A space
    // needs quotes alone. A percent sign is doubled because single ones introduce field codes such
    // as %U, and it needs no quotes.
    const Case cases[] = {
        {"/opt/quillex/bin/quillex", "/opt/quillex/bin/quillex"},
        {"/home/me/My Apps/quillex", "\"/home/me/My Apps/quillex\""},
        {"/home/me/a$b/quillex", "\"/home/me/a\\\\$b/quillex\""},
        {"/home/me/100%/quillex", "/home/me/100%%/quillex"},
        {"/home/me/q\"x/quillex", "\"/home/me/q\\\\\"x/quillex\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopIntegration::quoteExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.quoted)) << c.path;
    // A line break would end the Exec line early, so such a path gives no line at all. A path that
    // does not exist is still accepted.
    EXPECT_TRUE(DesktopIntegration::execLine(QStringLiteral("/tmp/a\nb")).isEmpty());
    EXPECT_EQ(DesktopIntegration::execLine(QStringLiteral("/nowhere/quillex")), QStringLiteral("/nowhere/quillex %U"));

    const QString entry = DesktopIntegration::desktopEntry(QStringLiteral("quillex %U"));
    // The newlines on both sides prove that the key stands on a line of its own.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=quillex %U\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/quillex;image/png;")));
}

TEST_F(DesktopIntegrationTest, WithNoHandlerTheEntryIsWrittenAndRegistered)
{
    EXPECT_EQ(runRegistration(), DesktopIntegration::Outcome::registered);
    const QByteArray entry = TestFiles::read(entryPath());
    EXPECT_TRUE(entry.contains("Exec=" + DesktopIntegration::execLine(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));
    EXPECT_TRUE(entry.contains("X-Quillex-Generated=true"));
    EXPECT_EQ(queryHandler(), QStringLiteral("quillex.desktop"));

    // A second launch finds itself registered and writes nothing.
    const QDateTime before = QFileInfo(entryPath()).lastModified();
    EXPECT_EQ(runRegistration(), DesktopIntegration::Outcome::alreadyOurs);
    // An unchanged modification time shows that the file was not rewritten, even with identical
    // content.
    EXPECT_EQ(QFileInfo(entryPath()).lastModified(), before);
}

TEST_F(DesktopIntegrationTest, AnEntryThatIsNoRegularFileIsNotOursAndNotWaitedOn)
{
    {
        // Opening a fifo for reading normally blocks until a writer appears, so a plain read of
        // this path could hang the program.
        const UnwrittenFifo fifo(entryPath());
        EXPECT_TRUE(DesktopIntegration::generatedExec(entryPath()).isEmpty());
        EXPECT_FALSE(fifo.waitedOn());
    }
    QFile::remove(entryPath());
}

TEST_F(DesktopIntegrationTest, AnotherHandlerIsNeverReplaced)
{
    TestFiles::write(DesktopIntegration::applicationsDirectory() + QStringLiteral("/other.desktop"),
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\nMimeType=x-scheme-handler/quillex;\n");
    TestFiles::write(mimeappsPath(), "[Default Applications]\nx-scheme-handler/quillex=other.desktop\n");
    // Kept byte for byte, so that even a harmless reordering of the user's file would show.
    const QByteArray mimeapps = TestFiles::read(mimeappsPath());

    EXPECT_EQ(runRegistration(), DesktopIntegration::Outcome::otherHandler);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(TestFiles::read(mimeappsPath()), mimeapps);
    EXPECT_EQ(queryHandler(), QStringLiteral("other.desktop"));
}

TEST_F(DesktopIntegrationTest, OwnEntryFollowsAMovedProgramButAForeignOneIsKept)
{
    // Our entry from a build that has moved since.
    TestFiles::write(entryPath(), DesktopIntegration::desktopEntry(QStringLiteral("/old/place/quillex %U")).toUtf8());
    TestFiles::write(mimeappsPath(), "[Default Applications]\nx-scheme-handler/quillex=quillex.desktop\n");
    // The outcome is alreadyOurs even though the Exec line gets rewritten: it tells who handles
    // the scheme, not whether the file changed.
    EXPECT_EQ(runRegistration(), DesktopIntegration::Outcome::alreadyOurs);
    EXPECT_EQ(DesktopIntegration::generatedExec(entryPath()),
              DesktopIntegration::execLine(QCoreApplication::applicationFilePath()));

    // A packaged entry of the same name, not written by us, is used as it is.
    const QByteArray packaged = "[Desktop Entry]\nType=Application\nName=Quillex\nExec=/usr/bin/quillex %U\nMimeType=x-scheme-handler/quillex;\n";
    // This text lacks the X-Quillex-Generated key that generated entries carry, and its Exec path
    // must survive the run.
    TestFiles::write(entryPath(), packaged);
    EXPECT_EQ(runRegistration(), DesktopIntegration::Outcome::alreadyOurs);
    EXPECT_EQ(TestFiles::read(entryPath()), packaged);
}
