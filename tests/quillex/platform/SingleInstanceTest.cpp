#include "platform/SingleInstance.h"

#include "OtherUser.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString freshStateDir()
{
    static int counter = 0;
    const QString dir = TestEnvironment::root() + QStringLiteral("/instance-%1").arg(++counter);
    QDir().mkpath(dir);
    return dir;
}

// Runs the blocking forward on another thread while this one serves the socket.
bool forwardServed(const SingleInstance& sender, const QList<QUrl>& urls, QSignalSpy& spy)
{
    auto result = std::async(std::launch::async, [&] { return sender.forward(urls); });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return result.get() && !spy.isEmpty();
}

} // namespace

TEST(SingleInstanceTest, SecondProcessForwardsToTheFirstOfTheSameStateDirectory)
{
    const QString state = freshStateDir();
    SingleInstance first(state);
    ASSERT_TRUE(first.becomePrimary());
    EXPECT_TRUE(first.isPrimary());
    // The socket is private to the user.
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFileDevice::Permissions());

    SingleInstance second(state);
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_EQ(second.socketPath(), first.socketPath());

    QSignalSpy spy(&first, &SingleInstance::urlsReceived);
    const QList<QUrl> urls = {QUrl(QStringLiteral("quillex://edit?d=abc")),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/a picture.png"))};
    ASSERT_TRUE(forwardServed(second, urls, spy));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QList<QUrl>>(), urls);

    // No URLs: the running instance is asked to show itself.
    spy.clear();
    ASSERT_TRUE(forwardServed(second, {}, spy));
    EXPECT_TRUE(spy.at(0).at(0).value<QList<QUrl>>().isEmpty());

    // A link too long to open crosses cut short, and the instance learns that it came.
    spy.clear();
    QSignalSpy refused(&first, &SingleInstance::tooLongRefused);
    const QUrl huge(QStringLiteral("quillex://edit?d=") + QString(10 * 1024 * 1024, u'A'));
    EXPECT_EQ(SingleInstance::encode({huge}).size(), SingleInstance::maxURLBytes + 3);
    ASSERT_TRUE(forwardServed(second, {huge, urls.first()}, spy));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toInt(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QList<QUrl>>(), QList<QUrl>{urls.first()});
}

// The running instance's thread is busy (starting its window on a loaded machine) for
// seconds before it reads the socket: the later process waits for it instead of failing.
TEST(SingleInstanceTest, ABusyRunningInstanceStillGetsTheLinks)
{
    const QString state = freshStateDir();
    SingleInstance first(state);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy spy(&first, &SingleInstance::urlsReceived);
    const SingleInstance second(state);
    const QList<QUrl> urls = {QUrl(QStringLiteral("quillex://edit?d=abc"))};
    auto result = std::async(std::launch::async, [&] { return second.forward(urls); });
    // Stands for the busy thread: nothing here serves the socket meanwhile.
    QThread::msleep(3000);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(result.get()) << "the later process gave up on a busy instance";
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QList<QUrl>>(), urls);
}

TEST(SingleInstanceTest, InstancesWithTheirOwnStateNeverMeet)
{
    SingleInstance a(freshStateDir());
    SingleInstance b(freshStateDir());
    EXPECT_TRUE(a.becomePrimary());
    EXPECT_TRUE(b.becomePrimary());
    EXPECT_NE(a.socketPath(), b.socketPath());
}

TEST(SingleInstanceTest, NothingToForwardToFailsInTime)
{
    SingleInstance lonely(freshStateDir());
    EXPECT_FALSE(lonely.forward({QUrl(QStringLiteral("quillex://word/capture"))}, 300));
}

TEST(SingleInstanceTest, LockAndSocketLeftByACrashAreTakenOver)
{
    const QString state = freshStateDir();
    SingleInstance probe(state);
    // A lock naming a process that has ended, and a socket file nobody listens on.
    QProcess dead;
    dead.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(dead.waitForStarted());
    const qint64 deadPid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished());
    // The lock file as this Qt writes it, with the dead process's id in it.
    QByteArray content;
    {
        QLockFile real(probe.lockPath());
        ASSERT_TRUE(real.tryLock(0));
        QFile written(probe.lockPath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        content = written.readAll();
        real.unlock();
    }
    QList<QByteArray> lines = content.split('\n');
    lines[0] = QByteArray::number(deadPid);
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(lines.join('\n'));
    lock.close();
    QFile socket(probe.socketPath());
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance next(state);
    ASSERT_TRUE(next.becomePrimary());
    QSignalSpy spy(&next, &SingleInstance::urlsReceived);
    SingleInstance sender(state);
    EXPECT_TRUE(forwardServed(sender, {QUrl(QStringLiteral("quillex://word/capture"))}, spy));
}

TEST(SingleInstanceTest, ReceiverKeepsOnlyLinksAndLocalFilesWithinBounds)
{
    struct Case
    {
        const char* line;
        bool kept;
    };
    const Case cases[] = {
        {"quillex://edit?d=eyJ2IjoxfQ", true},
        {"QUILLEX://word/capture", true},
        {"file:///home/u/formula.png", true},
        {"file://localhost/home/u/formula.png", true},
        {"file://evil.example/share/x.png", false},
        {"file:", false},
        {"https://example.com/x.png", false},
        {"javascript:alert(1)", false},
        {"/home/u/relative-looking.png", false},
        {"quillex://edit?d=%zz", false},
    };
    for (const Case& c : cases) {
        const QList<QUrl> kept = SingleInstance::decode(QByteArray(c.line) + "\n\n");
        EXPECT_EQ(kept.size(), c.kept ? 1 : 0) << c.line;
    }

    const QByteArray longLine = "quillex://edit?d=" + QByteArray(SingleInstance::maxURLBytes, 'a');
    const SingleInstance::Received received = SingleInstance::receive(longLine + "\nquillex://word/copy\n\n");
    EXPECT_EQ(received.urls.size(), 1);
    EXPECT_EQ(received.tooLong, 1);

    QByteArray many;
    for (int i = 0; i < SingleInstance::maxURLs + 10; ++i)
        many += "quillex://word/copy\n";
    EXPECT_EQ(SingleInstance::decode(many + "\n").size(), SingleInstance::maxURLs);
}

TEST(SingleInstanceTest, OversizedMessageIsDroppedWithTheConnection)
{
    SingleInstance server(freshStateDir());
    ASSERT_TRUE(server.becomePrimary());
    QSignalSpy spy(&server, &SingleInstance::urlsReceived);

    QLocalSocket peer;
    peer.connectToServer(server.socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    QByteArray flood;
    while (flood.size() <= SingleInstance::maxMessageBytes)
        flood += "quillex://word/copy\n";
    peer.write(flood);
    peer.write("\n");
    peer.flush();
    QElapsedTimer t;
    t.start();
    while (peer.state() != QLocalSocket::UnconnectedState && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_FALSE(peer.readAll().startsWith("ok"));
}

// Two processes whose runtime folders differ (a sudo shell, a state folder shared over the
// network) must not both own one state folder: the lock inside it keeps the second out.
TEST(SingleInstanceTest, OneStateFolderHasOneOwnerWhateverTheRuntimeFolder)
{
    const QString state = freshStateDir();
    QTemporaryDir otherRuntime;
    ASSERT_TRUE(QFile::setPermissions(otherRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    SingleInstance first(state);
    ASSERT_TRUE(first.tryLock());
    EXPECT_TRUE(QFileInfo::exists(first.stateLockPath()));
    const QString firstLock = first.lockPath();

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
    {
        SingleInstance second(state);
        ASSERT_NE(second.lockPath(), firstLock);
        EXPECT_FALSE(second.tryLock());
        // Its owner cannot be reached from this runtime folder: nothing to forward to.
        EXPECT_TRUE(second.ownerElsewhere());
        // Refused whole: it keeps no runtime lock either.
        EXPECT_FALSE(QFileInfo::exists(second.lockPath()));
        // Another state folder under the same runtime folder is free.
        SingleInstance elsewhere(freshStateDir());
        EXPECT_TRUE(elsewhere.tryLock());
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// Nothing a process that ended left where the locks are keeps the user out, whatever it says:
// an empty file (a power cut right after it was made), one naming a process on another host
// (a home folder shared between machines), one naming a live process that is not Quillex (its
// id reused after a reboot), a link to an ordinary file. The next process owns the folder, the
// one after it is refused, and the file a link led to is left as it was.
TEST(SingleInstanceTest, NothingLeftBehindKeepsTheUserOut)
{
    const QString target = TestEnvironment::root() + QStringLiteral("/precious.txt");
    const struct
    {
        const char* name;
        QByteArray text;
        bool link;
    } leftovers[] = {
        {"an empty file", QByteArray(), false},
        {"a dead process on another host", "4242\nquillex\nelsewhere.example\n", false},
        {"a live process that is not Quillex", "1\nquillex\n" + QSysInfo::machineHostName().toUtf8() + "\n", false},
        {"a link to an ordinary file", QByteArray(), true},
    };
    for (const auto& leftover : leftovers) {
        for (const bool inStateFolder : {false, true}) {
            SCOPED_TRACE(std::string(leftover.name) + (inStateFolder ? " in the state folder" : " in the runtime folder"));
            const QString state = freshStateDir();
            const SingleInstance probe(state);
            const QString path = inStateFolder ? probe.stateLockPath() : probe.lockPath();
            QFile::remove(target);
            if (leftover.link) {
                QFile precious(target);
                ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
                precious.write("precious");
                precious.close();
                ASSERT_TRUE(QFile::link(target, path));
            } else {
                QFile lock(path);
                ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
                lock.write(leftover.text);
            }

            {
                SingleInstance next(state);
                ASSERT_TRUE(next.becomePrimary());
                // A live owner is still one.
                SingleInstance later(state);
                EXPECT_FALSE(later.tryLock());
                EXPECT_FALSE(later.ownerElsewhere()); // the same runtime folder: reached by its socket
                EXPECT_FALSE(QFileInfo(path).isSymLink());
            }
            if (leftover.link) {
                QFile precious(target);
                ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
                EXPECT_EQ(precious.readAll(), "precious");
            }
            // Let go: the next start takes it again.
            SingleInstance again(state);
            EXPECT_TRUE(again.tryLock());
        }
    }
}

// A sudo shell's live Quillex on the user's state folder keeps the user's own Quillex out,
// though its lock file is root's and the user's process has another runtime folder; once it
// has ended, the user's starts. A lock file of root's that the user may not even read (as an
// older version left it) decides nothing. Root acts as the user here, so: root only.
TEST(SingleInstanceTest, ASudoRunKeepsTheUserOutOnlyWhileItRuns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    const ReachableFolder base;
    const QString state = base.path() + QStringLiteral("/state");
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_TRUE(OtherUser::give(state));

    {
        SingleInstance sudo(state);
        ASSERT_TRUE(sudo.tryLock());
        struct stat lock {};
        ASSERT_EQ(::stat(QFile::encodeName(sudo.stateLockPath()).constData(), &lock), 0);
        EXPECT_EQ(lock.st_uid, 0u);
        const OtherUser user;
        ASSERT_TRUE(user.active());
        // The root's runtime folder is closed to the user: the state folder's lock decides.
        SingleInstance mine(state);
        EXPECT_FALSE(mine.tryLock());
    }
    {
        const OtherUser user;
        SingleInstance mine(state);
        EXPECT_TRUE(mine.tryLock());
    }
    {
        const QString left = state + QStringLiteral("/.quillex.lock");
        QFile lock(left);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("4242\nquillex\nthis-host\n");
        lock.close();
        ASSERT_EQ(::chmod(QFile::encodeName(left).constData(), 0600), 0);
        const OtherUser user;
        SingleInstance mine(state);
        EXPECT_TRUE(mine.tryLock());
    }
}
