#include "core/AppPaths.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Restores QUILLEX_STATE_DIR and the QuillexStateDir default after a test.
class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_env = qgetenv("QUILLEX_STATE_DIR"); }
    void TearDown() override
    {
        qputenv("QUILLEX_STATE_DIR", m_env);
        UserDefaults::standard().remove(QStringLiteral("QuillexStateDir"));
    }

private:
    QByteArray m_env;
};

} // namespace

TEST_F(AppPathsTest, StateDirectoryRules)
{
    qputenv("QUILLEX_STATE_DIR", "/tmp/quillex-env-state");
    UserDefaults::standard().setString(QStringLiteral("QuillexStateDir"), QStringLiteral("/tmp/quillex-default-state"));
    EXPECT_EQ(AppPaths::stateRoot(), QStringLiteral("/tmp/quillex-env-state"));
    EXPECT_EQ(AppPaths::historyFile(), QStringLiteral("/tmp/quillex-env-state/history.json"));
    EXPECT_EQ(AppPaths::imagesDir(), QStringLiteral("/tmp/quillex-env-state/images"));

    // An empty variable falls through to the user default, then to the data folder.
    qputenv("QUILLEX_STATE_DIR", "");
    EXPECT_EQ(AppPaths::stateRoot(), QStringLiteral("/tmp/quillex-default-state"));
    UserDefaults::standard().setString(QStringLiteral("QuillexStateDir"), QString());
    EXPECT_EQ(AppPaths::stateRoot(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillex"));
    UserDefaults::standard().setInteger(QStringLiteral("QuillexStateDir"), 5); // wrong type: ignored
    EXPECT_EQ(AppPaths::stateRoot(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillex"));

    // No tilde expansion; a relative path is taken from the current folder.
    qputenv("QUILLEX_STATE_DIR", "~/state/");
    EXPECT_EQ(AppPaths::stateRoot(), QDir::currentPath() + QStringLiteral("/~/state"));
}

TEST_F(AppPathsTest, CacheAndEnsure)
{
    EXPECT_EQ(AppPaths::cacheDir(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Quillex"));
    const QString deep = qEnvironmentVariable("TMPDIR") + QStringLiteral("/a/b/c");
    AppPaths::ensure(deep);
    EXPECT_TRUE(QDir(deep).exists());
    AppPaths::ensure(deep); // again: nothing to do, no error
}
