// A Secret Service that takes every call and never answers, on a private session bus: each
// call gives up as unavailable within the store's bound, and the settings over it wait for
// it neither at start-up nor when the key changes. Its own program, so that no library has
// found a bus before.
#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "stores/AppSettings.h"

#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");

// Handles every message on every path by saying nothing.
class SilentObject final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

class SilentSecretServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        s_folder = std::make_unique<QTemporaryDir>();
        s_bus = std::make_unique<QProcess>();
        s_bus->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                              QStringLiteral("--address=unix:path=") + s_folder->filePath(QStringLiteral("bus"))});
        if (!s_bus->waitForReadyRead(10000))
            return;
        const QByteArray address = s_bus->readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection owner = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("silent"));
        s_object = std::make_unique<SilentObject>();
        if (owner.isConnected() && owner.registerVirtualObject(QStringLiteral("/"), s_object.get(), QDBusConnection::SubPath)
            && owner.registerService(kService))
            s_ready = true;
    }

    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
        if (s_bus) {
            s_bus->kill();
            s_bus->waitForFinished(5000);
        }
        s_bus.reset();
        s_object.reset();
        s_folder.reset();
    }

    void SetUp() override
    {
        if (s_ready)
            return;
        SKIP_WITHOUT_TOOL() << "no private bus with a silent Secret Service (is dbus-daemon installed?)";
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<QProcess> s_bus;
    static inline std::unique_ptr<SilentObject> s_object;
    static inline bool s_ready = false;
};

} // namespace

TEST_F(SilentSecretServiceTest, EveryCallGivesUpWithinTheBound)
{
    KeychainSecretStore store(1000);
    const auto read = store.read(QStringLiteral("account"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, SecretError::Kind::unavailable) << read.error().message.toStdString();
    const auto saved = store.save(QStringLiteral("sk-1"), QStringLiteral("account"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, SecretError::Kind::unavailable);
    const auto removed = store.remove(QStringLiteral("account"));
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, SecretError::Kind::unavailable);
}

TEST_F(SilentSecretServiceTest, SettingsNeitherStartNorTypeWaitingForIt)
{
    KeychainSecretStore store(1000);
    AppSettings settings(defaults, store);
    // Back at once: the key is being read on the secret store's thread.
    EXPECT_FALSE(settings.apiKeyLoaded());
    EXPECT_TRUE(settings.secretsBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.apiKeyLoaded(); }, 30000));
    EXPECT_EQ(settings.apiKey(), QString());
    EXPECT_FALSE(settings.apiKeyInKeyring());

    const QString key = QStringLiteral("sk-0123456789abcdefghijklmn");
    for (qsizetype n = 1; n <= key.size(); ++n)
        settings.editApiKey(key.left(n));
    EXPECT_FALSE(settings.secretsBusy()); // typing writes nothing
    settings.saveApiKey();
    EXPECT_TRUE(settings.secretsBusy());
    EXPECT_EQ(settings.aiConfiguration().apiKey, key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.secretsBusy(); }, 30000));
    EXPECT_FALSE(settings.apiKeyInKeyring());
    EXPECT_EQ(settings.apiKey(), key); // kept for the session
}
