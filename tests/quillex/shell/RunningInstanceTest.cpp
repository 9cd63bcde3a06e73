// A running quillex and the processes the desktop starts after it: links and picture files
// reach the running instance, whose history gains them; the main road of a picture file
// with a (synthetic) Texo model.

#include "QuillexProcess.h"
#include "TestEnvironment.h"
#include "TestModels.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "formats/RoundTrip.h"
#include "platform/SingleInstance.h"
#include "shell/LaunchSelfTests.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ids of the test vocabulary: x ^ 2 + a = b, then the end.
const TestModels::Ids formulaIds = {9, 13, 10, 11, 7, 12, 8, 2};

QJsonArray historyEntries()
{
    QFile file(TestEnvironment::stateDir() + QStringLiteral("/history.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("items")).toArray();
}

using QuillexProcess::waitFor;

std::optional<QJsonObject> entryWhere(const std::function<bool(const QJsonObject&)>& test)
{
    for (const QJsonValue& value : historyEntries()) {
        if (test(value.toObject()))
            return value.toObject();
    }
    return std::nullopt;
}

class RunningInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(TestEnvironment::stateDir() + QStringLiteral("/history.json"));
        QDir(TestEnvironment::modelDir() + QStringLiteral("/texo")).removeRecursively();
        TestModels::texoPair(TestEnvironment::modelDir() + QStringLiteral("/texo"), formulaIds);
        pictures = TestEnvironment::root() + QStringLiteral("/pictures");
        QDir().mkpath(pictures);
        ASSERT_TRUE(LaunchSelfTests::demoPicture().save(pictures + QStringLiteral("/formula one.png")));
    }

    void TearDown() override
    {
        if (primary.state() != QProcess::NotRunning) {
            primary.kill();
            primary.waitForFinished();
        }
    }

    // Starts the program, then opens the picture named by `printfName` (printf escapes) from
    // a later process in the pictures folder: the running instance opens it and keeps running.
    void opensBesideRunning(const QString& printfName);

    void startPrimary(const QStringList& arguments)
    {
        primary.setProcessEnvironment(QuillexProcess::environment());
        primary.setWorkingDirectory(pictures);
        primary.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        primary.start(QuillexProcess::program(), arguments);
        ASSERT_TRUE(primary.waitForStarted());
    }

    QString pictures;
    QProcess primary;
};

} // namespace

TEST_F(RunningInstanceTest, LinksAndFilesReachTheRunningInstance)
{
    startPrimary({});
    const SingleInstance probe(TestEnvironment::stateDir());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(probe.socketPath()); }, 30000)) << "the first instance never listened";

    RoundTrip rt;
    rt.latex = QStringLiteral("x^2");
    const QuillexRun linkRun = QuillexProcess::run({*rt.urlString()});
    ASSERT_TRUE(linkRun.finished);
    EXPECT_EQ(linkRun.exitCode, 0) << linkRun.err.toStdString();
    std::printf("forwarding a link took %lld ms\n", linkRun.elapsedMs);
    EXPECT_TRUE(waitFor([] { return entryWhere([](const QJsonObject& e) { return e.value(QStringLiteral("latex")).toString() == QStringLiteral("x^2"); }).has_value(); },
                        20000));

    // A relative picture path, resolved in the process that received it.
    QProcess second;
    second.setProcessEnvironment(QuillexProcess::environment());
    second.setWorkingDirectory(pictures);
    second.start(QuillexProcess::program(), {QStringLiteral("formula one.png")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const auto recognised = [] {
        return entryWhere([](const QJsonObject& e) { return e.contains(QStringLiteral("imageFile")); });
    };
    ASSERT_TRUE(waitFor([&] { return recognised().has_value(); }, 60000)) << "the picture was not recognised";
    EXPECT_FALSE(recognised()->value(QStringLiteral("latex")).toString().isEmpty());
    EXPECT_EQ(primary.state(), QProcess::Running);
}

namespace {

// Writes `content` into the picture folder under the name's bytes.
void writeNamed(const QString& folder, const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

QByteArray demoPng()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    LaunchSelfTests::demoPicture().save(&buffer, "PNG");
    return png;
}

// A later process given a relative name as the desktop passes it, its bytes written by
// printf (`printfName`, octal escapes) through a shell, since QProcess would pass text.
void openBesideRunning(const QString& folder, const QString& printfName)
{
    QProcess second;
    second.setProcessEnvironment(QuillexProcess::environment());
    second.setWorkingDirectory(folder);
    second.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%1')\"").arg(printfName),
                                             QuillexProcess::program()});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
}

} // namespace

void RunningInstanceTest::opensBesideRunning(const QString& printfName)
{
    startPrimary({});
    const SingleInstance probe(TestEnvironment::stateDir());
    ASSERT_TRUE(probe.forward({}, 60000)) << "the first instance never answered";

    openBesideRunning(pictures, printfName);
    EXPECT_TRUE(waitFor([] { return entryWhere([](const QJsonObject& e) { return e.contains(QStringLiteral("imageFile")); }).has_value(); },
                        60000))
        << "the picture was not opened";
    EXPECT_EQ(primary.state(), QProcess::Running);
}

// A picture whose name is not UTF-8 (bytes 0xFF 0xFE), given by its relative name to a later
// process, reaches the running instance with its bytes and is recognised.
TEST_F(RunningInstanceTest, APictureWhoseNameIsNotUtf8OpensInTheRunningInstance)
{
    writeNamed(pictures, "formula \xff\xfe.png", demoPng());

    opensBesideRunning(QStringLiteral("formula \\377\\376.png"));
}

// A byte-order mark after a byte that is not UTF-8 stays in the name: the picture named so is
// opened, not the one whose name lacks the mark (which holds no picture here).
TEST_F(RunningInstanceTest, AByteOrderMarkInANameOpensThatPictureNotItsLookAlike)
{
    writeNamed(pictures, "\xff\xef\xbb\xbfx.png", demoPng());
    writeNamed(pictures, "\xffx.png", "not a picture");

    opensBesideRunning(QStringLiteral("\\377\\357\\273\\277x.png"));
}

// A link too long to open: the later process says so and fails, and the running instance
// notes that one came instead of dropping it without a word.
TEST_F(RunningInstanceTest, ALinkTooLongToOpenIsRefusedAloud)
{
    startPrimary({});
    const SingleInstance probe(TestEnvironment::stateDir());
    // Answering, not only its socket file there (one killed earlier leaves it behind).
    ASSERT_TRUE(probe.forward({}, 60000)) << "the first instance never answered";
    RoundTrip rt;
    rt.latex = QString(13000, u'x');
    const QString link = *rt.urlString(1 << 20);
    ASSERT_GT(link.size(), SingleInstance::maxURLBytes);
    const QuillexRun run = QuillexProcess::run({link});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("longer than 16 KB"))) << run.err.toStdString();
    EXPECT_TRUE(waitFor(
        [] {
            QFile log(WordBridge::logPath());
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(QStringLiteral("个链接超过 16 KB，未打开").toUtf8());
        },
        20000));
    EXPECT_TRUE(historyEntries().isEmpty());
}

// A peer on the socket names a FIFO: the instance must go on answering. Should it block
// all the same, the FIFO's other end is opened so that it can end.
TEST_F(RunningInstanceTest, FifoSentOverTheSocketDoesNotFreezeTheInstance)
{
    startPrimary({});
    const SingleInstance probe(TestEnvironment::stateDir());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(probe.socketPath()); }, 30000)) << "the first instance never listened";
    const QString fifo = pictures + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    EXPECT_TRUE(probe.forward({QUrl::fromLocalFile(fifo)}));
    const bool answers = probe.forward({}, 10000);
    if (!answers) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(answers) << "the instance stopped answering after a FIFO";
    // And it still takes pictures.
    EXPECT_TRUE(probe.forward({QUrl::fromLocalFile(pictures + QStringLiteral("/formula one.png"))}));
    EXPECT_TRUE(waitFor([] { return entryWhere([](const QJsonObject& e) { return e.contains(QStringLiteral("imageFile")); }).has_value(); },
                        60000));
}

// Only one process owns a state folder: later launches hand over links and files, run
// what only prints, and refuse the rest, never writing history or settings themselves.
TEST_F(RunningInstanceTest, LaterLaunchesNeverBecomeASecondInstance)
{
    UserDefaults(UserDefaults::standardFilePath()).setString(QStringLiteral("AppLanguage"), QStringLiteral("zh-Hans"));
    startPrimary({pictures + QStringLiteral("/formula one.png")});
    ASSERT_TRUE(waitFor([] { return !historyEntries().isEmpty(); }, 60000)) << "nothing reached the history";
    QFile historyFile(TestEnvironment::stateDir() + QStringLiteral("/history.json"));
    ASSERT_TRUE(historyFile.open(QIODevice::ReadOnly));
    const QByteArray history = historyFile.readAll();
    historyFile.close();

    const QuillexRun demo = QuillexProcess::run({QStringLiteral("--demo")});
    ASSERT_TRUE(demo.finished) << "a second instance started";
    EXPECT_NE(demo.exitCode, 0);
    EXPECT_TRUE(demo.err.contains(QStringLiteral("--demo"))) << demo.err.toStdString();

    const QuillexRun status = QuillexProcess::run({QStringLiteral("--texo-status")});
    ASSERT_TRUE(status.finished);
    EXPECT_EQ(status.exitCode, 0);
    ASSERT_EQ(status.lines().size(), 1) << status.out.toStdString();
    EXPECT_TRUE(status.lines().first().startsWith(QStringLiteral("texo: installed=true")));

    const QuillexRun menu = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--dump-menu")});
    ASSERT_TRUE(menu.finished);
    EXPECT_EQ(menu.exitCode, 0);
    EXPECT_TRUE(menu.lines().contains(QStringLiteral("menu: /File/Capture & Recognize"))) << menu.out.toStdString();

    // An unknown switch is ignored: the running window is asked to show itself.
    const QuillexRun unknown = QuillexProcess::run({QStringLiteral("-x.png")});
    ASSERT_TRUE(unknown.finished);
    EXPECT_EQ(unknown.exitCode, 0) << unknown.err.toStdString();

    // Nor does one whose runtime folder differs (a sudo shell): the state folder's own lock
    // keeps it out.
    QTemporaryDir otherRuntime;
    QProcessEnvironment elsewhere = QuillexProcess::environment();
    elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    const QuillexRun apart = QuillexProcess::run({QStringLiteral("--demo")}, 60000, elsewhere);
    ASSERT_TRUE(apart.finished) << "a second instance started beside the first";
    EXPECT_EQ(apart.exitCode, 1);
    EXPECT_TRUE(apart.err.contains(QStringLiteral("already running"))) << apart.err.toStdString();
    // Asked only to show the window, it says why it cannot, rather than waiting for an answer
    // that cannot come.
    const QuillexRun show = QuillexProcess::run({}, 60000, elsewhere);
    ASSERT_TRUE(show.finished);
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_TRUE(show.err.contains(QStringLiteral("in another session"))) << show.err.toStdString();

    EXPECT_EQ(primary.state(), QProcess::Running);
    ASSERT_TRUE(historyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(historyFile.readAll(), history);
    // The language of one launch is never stored, nor the stored one removed.
    EXPECT_EQ(UserDefaults(UserDefaults::standardFilePath()).string(QStringLiteral("AppLanguage")), QStringLiteral("zh-Hans"));
}

TEST_F(RunningInstanceTest, PictureFileGoesFromTheDesktopToEditorHistoryAndClipboard)
{
    startPrimary({pictures + QStringLiteral("/formula one.png")});
    ASSERT_TRUE(waitFor([] { return !historyEntries().isEmpty(); }, 60000)) << "nothing reached the history";
    const QJsonObject entry = historyEntries().first().toObject();
    const QString latex = entry.value(QStringLiteral("latex")).toString();
    EXPECT_TRUE(latex.contains(QStringLiteral("x")) && latex.contains(QStringLiteral("b"))) << latex.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("imageFile")));
    // A confident result is copied: the running instance owns the clipboard now.
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == latex; }, 10000))
        << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(RunningInstanceTest, DemoPictureIsRecognisedIntoTheHistory)
{
    startPrimary({QStringLiteral("--demo")});
    ASSERT_TRUE(waitFor([] { return !historyEntries().isEmpty(); }, 60000)) << "the demo never reached the history";
    EXPECT_TRUE(historyEntries().first().toObject().contains(QStringLiteral("imageFile")));
}

// Logout (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) end the program as Quit
// does: a normal exit, after the pending save is written.
TEST_F(RunningInstanceTest, TerminationSignalsEndTheProgramAsQuitDoes)
{
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        startPrimary({QStringLiteral("--latex"), QStringLiteral("z_{%1}").arg(number)});
        // Answering on its socket: the event loop runs.
        const SingleInstance probe(TestEnvironment::stateDir());
        ASSERT_TRUE(waitFor([&] { return probe.forward({}, 500); }, 30000)) << "the program never answered";
        ASSERT_EQ(::kill(pid_t(primary.processId()), number), 0);
        ASSERT_TRUE(primary.waitForFinished(30000));
        EXPECT_EQ(primary.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(primary.exitCode(), 0);
    }
}
