// Talks to the Secret Service of the session (the unlocked gnome-keyring that scripts/test
// starts). Skips, saying why, when the session has none.
#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "stores/AppSettings.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

class SecretServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            SKIP_WITHOUT_TOOL() << "no D-Bus session bus: run through scripts/test for the Secret Service tests";
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            SKIP_WITHOUT_TOOL() << "no Secret Service on the session bus: run through scripts/test";
    }

    void TearDown() override { store.remove(account); }

    KeychainSecretStore store{20000};
    // A fresh account per run, so a shared keyring never sees stale items.
    const QString account = QStringLiteral("quillex-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

} // namespace

TEST_F(SecretServiceTest, SaveReadReplaceRemove)
{
    auto missing = store.read(account);
    ASSERT_TRUE(missing) << missing.error().message.toStdString();
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(store.save(QStringLiteral("sk-测试-1"), account));
    auto first = store.read(account);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value_or(QString()), QStringLiteral("sk-测试-1"));

    ASSERT_TRUE(store.save(QStringLiteral("sk-2"), account));
    EXPECT_EQ(store.read(account)->value_or(QString()), QStringLiteral("sk-2"));

    // An empty value removes the item; removing again still succeeds.
    ASSERT_TRUE(store.save(QString(), account));
    EXPECT_FALSE(store.read(account)->has_value());
    EXPECT_TRUE(store.remove(account));
}

TEST_F(SecretServiceTest, ItemsAreKeptPerAccount)
{
    const QString other = account + QStringLiteral("-other");
    ASSERT_TRUE(store.save(QStringLiteral("a"), account));
    ASSERT_TRUE(store.save(QStringLiteral("b"), other));
    EXPECT_EQ(store.read(account)->value_or(QString()), QStringLiteral("a"));
    EXPECT_EQ(store.read(other)->value_or(QString()), QStringLiteral("b"));
    store.remove(other);
}

// The settings call the service on a thread of their own: the key written there is read
// back by the next settings, and the keyring is reported as working.
TEST_F(SecretServiceTest, SettingsStoreAndReadTheKeyOffTheMainThread)
{
    // The settings' own account: what a keyring holds there is put back at the end.
    const QString settingsAccount = QString::fromLatin1(AppSettings::keychainAccount);
    const auto previous = store.read(settingsAccount);
    ASSERT_TRUE(previous) << previous.error().message.toStdString();
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + QStringLiteral("/defaults.json"));
    const QString key = QStringLiteral("sk-") + account;
    {
        AppSettings settings(defaults, store);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.apiKeyLoaded() && !settings.secretsBusy(); }, 30000));
        settings.editApiKey(key);
        settings.saveApiKey();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.secretsBusy(); }, 30000));
        EXPECT_TRUE(settings.apiKeyInKeyring());
    }
    AppSettings again(defaults, store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.apiKeyLoaded(); }, 30000));
    EXPECT_EQ(again.apiKey(), key);
    EXPECT_TRUE(again.apiKeyInKeyring());
    again.setApiKey(previous->value_or(QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.secretsBusy(); }, 30000));
}
