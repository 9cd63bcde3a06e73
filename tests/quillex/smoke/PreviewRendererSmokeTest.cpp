// The preview's render process dies while the user types: every key still reaches the note,
// with no click to bring the typing back.

#include "SmokeFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <csignal>
#include <sys/types.h>

namespace {

// The web engine's render processes under `root`, by pid.
QList<pid_t> renderProcessesOf(pid_t root)
{
    // Parents are collected for the whole of /proc before any ancestry is walked, because a child
    // may be listed ahead of its parent.
    QHash<pid_t, pid_t> parents;
    QList<pid_t> renderers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        // A process can end between the listing and this read. It is then skipped instead of
        // failing the search.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or a ")", so fields
        // are counted from the last one: "42 (a b) S 7 ..." leaves "S 7 ...", and field 1 is the
        // parent, 7.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        parents.insert(pid, pid_t(fields.at(1).toInt()));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            renderers.append(pid);
    }
    QList<pid_t> mine;
    for (const pid_t pid : renderers) {
        // A renderer need not be a direct child of root. The climb ends at pid 1, or at 0, which
        // value() gives for a pid that was not recorded.
        for (pid_t up = parents.value(pid); up > 1; up = parents.value(up)) {
            if (up == root) {
                mine.append(pid);
                break;
            }
        }
    }
    return mine;
}

QString newestFormula()
{
    const QJsonArray history = QuillexDriver::history();
    return history.isEmpty() ? QString() : history.first().toObject().value(QStringLiteral("latex")).toString();
}

class PreviewRendererSmokeTest : public SmokeFixture
{
};

} // namespace

// The start text is q, Z is typed before the kill, YX right after it and W once the page is back,
// so qZYXW shows that no key was lost, doubled or moved.
TEST_F(PreviewRendererSmokeTest, KeysTypedWhileTheRendererDiesAllReachTheNote)
{
    ASSERT_TRUE(driver.start({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--latex"), QStringLiteral("q")}));
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+End")));
    ASSERT_TRUE(driver.type(QStringLiteral("Z")));
    QList<pid_t> renderers;
    // The condition also stores the list it found: these are the pids killed below and compared
    // with later.
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !(renderers = renderProcessesOf(pid_t(driver.pid()))).isEmpty(); },
                                       shownWithinMs));
    // Waiting for the stored qZ puts the kill after the first key has gone all the way through to
    // the history.
    ASSERT_TRUE(QuillexDriver::waitFor([] { return newestFormula() == QStringLiteral("qZ"); }, shownWithinMs));

    for (const pid_t pid : renderers)
        ::kill(pid, SIGKILL);
    // The keys go while the page comes back, and after it has.
    ASSERT_TRUE(driver.type(QStringLiteral("YX")));
    ASSERT_TRUE(QuillexDriver::waitFor(
        [&] {
            const QList<pid_t> now = renderProcessesOf(pid_t(driver.pid()));
            return !now.isEmpty() && now != renderers;
        },
        shownWithinMs));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("qZYX")); }, shownWithinMs));
    ASSERT_TRUE(driver.type(QStringLiteral("W")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("qZYXW")); }, shownWithinMs));

    ASSERT_TRUE(driver.quit()) << driver.errors().toStdString();
    EXPECT_EQ(newestFormula(), QStringLiteral("qZYXW"));
}
