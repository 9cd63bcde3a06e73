// Without a session bus nothing is launched: the secret store says it is unavailable at
// once, and the program points the libraries at no bus. Under scripts/test an X display is
// there, with which libdbus and GLib would otherwise launch a private bus and, for the
// Secret Service, a keyring daemon. Its own program, so that no library has found a bus
// before.
#include "core/SecretStore.h"
#include "core/SessionBus.h"

#include "ChildProcesses.h"

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QTemporaryDir>

namespace {

const QStringList kDaemons = {QStringLiteral("dbus-"), QStringLiteral("gnome-keyring")};

class SessionBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ChildProcesses::adoptOrphans(); }

    void SetUp() override
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()); // no user bus in it
    }

    void TearDown() override { ChildProcesses::endNamed(kDaemons); }

    void expectUnavailable(const char* how)
    {
        KeychainSecretStore store(5000);
        EXPECT_FALSE(SessionBus::available()) << how;
        const auto read = store.read(QStringLiteral("account"));
        ASSERT_FALSE(read) << how;
        EXPECT_EQ(read.error().kind, SecretError::Kind::unavailable) << how;
        const auto saved = store.save(QStringLiteral("sk-1"), QStringLiteral("account"));
        ASSERT_FALSE(saved) << how;
        EXPECT_EQ(saved.error().kind, SecretError::Kind::unavailable) << how;
        const auto removed = store.remove(QStringLiteral("account"));
        ASSERT_FALSE(removed) << how;
        EXPECT_EQ(removed.error().kind, SecretError::Kind::unavailable) << how;
        EXPECT_EQ(ChildProcesses::endNamed(kDaemons).join(u' ').toStdString(), "") << how << ": launched on the side";
    }

    QTemporaryDir runtime;
};

} // namespace

TEST_F(SessionBusTest, SecretStoreLaunchesNothingWithoutABus)
{
    expectUnavailable("no address");

    qputenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
    expectUnavailable("an address that launches a bus");

    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + runtime.path().toLocal8Bit() + "/gone");
    expectUnavailable("an address nobody answers at");

    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:abstract=quillex-test-nobody,guid=0"));
    expectUnavailable("an abstract address nobody answers at");

    SessionBus::neverLaunch();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    expectUnavailable("pointed at no bus");
}

TEST_F(SessionBusTest, ABusThatAnswersIsLeftAlone)
{
    // The user's bus at $XDG_RUNTIME_DIR/bus, or the one an address names (escaped).
    QLocalServer userBus;
    ASSERT_TRUE(userBus.listen(runtime.path() + QStringLiteral("/bus")));
    EXPECT_TRUE(SessionBus::available());
    SessionBus::neverLaunch();
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));

    QLocalServer named;
    ASSERT_TRUE(named.listen(runtime.path() + QStringLiteral("/my bus")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + runtime.path().toLocal8Bit() + "/my%20bus,guid=1");
    EXPECT_TRUE(SessionBus::available());
    SessionBus::neverLaunch();
    EXPECT_TRUE(qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("unix:path="));
}
