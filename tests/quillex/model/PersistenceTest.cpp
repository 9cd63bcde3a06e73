#include "ModelFixture.h"

namespace {

using PersistenceTest = ModelFixture;

// What the stores could not write reaches the user as the error alert.
TEST_F(PersistenceTest, FailedWritesShowTheErrorAlert)
{
    AppModel& m = makeModel();
    const QString historyFile = history.historyFile();
    QFile::remove(historyFile);
    ASSERT_TRUE(QDir().mkpath(historyFile)); // a folder in its place
    history.add(QStringLiteral("x"), QString(), QStringLiteral("手动编辑"));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->contains(historyFile));

    m.setErrorMessage(std::nullopt);
    QFile::remove(defaults.filePath());
    ASSERT_TRUE(QDir().mkpath(defaults.filePath()));
    settings.setAutoCopy(false);
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->contains(defaults.filePath()));
}

} // namespace
