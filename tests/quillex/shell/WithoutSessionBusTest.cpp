#include "QuillexProcess.h"

#include "ChildProcesses.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Over ssh or on a bare X server there is no session bus: a launch must not start one (nor
// a keyring daemon on it) that outlives it, whatever part of the program or of Qt asks.
TEST(WithoutSessionBus, ALaunchLeavesNoBusBehind)
{
    ChildProcesses::adoptOrphans();
    QTemporaryDir runtime;
    QProcessEnvironment env = QuillexProcess::environment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QuillexRun run = QuillexProcess::run({QStringLiteral("--numbering-selftest")}, 60000, env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ChildProcesses::endNamed({QStringLiteral("dbus-"), QStringLiteral("gnome-keyring")}).join(u' ').toStdString(), "");
}
