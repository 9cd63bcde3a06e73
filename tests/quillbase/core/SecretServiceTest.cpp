// Talks to the Secret Service of the session (the unlocked gnome-keyring that scripts/test
// starts). Skips, saying why, when the session has none.
#include "core/SecretStore.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
