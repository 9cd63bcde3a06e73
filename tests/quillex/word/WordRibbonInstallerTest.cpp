/*
 * Checks how the Word template is found, copied into Word's startup folder and removed again, and
 * how the recorded add-in state moves with it. The tests work on real files below the home
 * directory and compare three things: the installed copy, the flags and synced language in the
 * state, and the log lines. The fixture clears all three before each test, so the tests can run in
 * any order. A failed installation is checked as closely as a successful one, since it must leave
 * an earlier copy usable.
 */
#include "word/WordRibbonInstaller.h"

#include "core/Log.h"
#include "word/AddinState.h"
#include "TestEnvironment.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace State = WordBridge::AddinState;

namespace {

int logCount(const QString& text)
{
    return int(QString::fromUtf8(TestFiles::read(WordBridge::logPath())).count(text));
}

class WordRibbonInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deletes the whole Library folder under the current home, so these tests must run with a
        // HOME of their own, never a user's. The state and the log are separate files and are
        // removed one by one.
        QDir(QDir::homePath() + QStringLiteral("/Library")).removeRecursively();
        QFile::remove(State::fileLocation());
        QFile::remove(WordBridge::logPath());
    }
};

} // namespace

TEST_F(WordRibbonInstallerTest, StartupFolderIsWordsOwnUnderHome)
{
    // The path is spelled out here, not put together from startupFolder(), so that a change to the
    // folder shows up as a failure.
    EXPECT_EQ(WordRibbonInstaller::installedPath(),
              QDir::homePath() + QStringLiteral("/Library/Group Containers/UBF8T346G9.Office/User Content.localized/"
                                                "Startup.localized/Word/Quillex.dotm"));
}

TEST_F(WordRibbonInstallerTest, WithoutATemplateTheErrorNamesTheBuildScriptAndNothingChanges)
{
    const auto result = WordRibbonInstaller::install(std::nullopt);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().domain, QStringLiteral("WordRibbonInstaller"));
    EXPECT_EQ(result.error().code, 1);
    EXPECT_EQ(result.error().localizedDescription(), QStringLiteral("找不到 Quillex.dotm（先跑 Scripts/build-word-addin.sh）"));
    EXPECT_FALSE(WordRibbonInstaller::isInstalled());
    EXPECT_FALSE(State::installed());
}

TEST_F(WordRibbonInstallerTest, InstallTwiceReplacesTheCopyAndUninstallResetsTheState)
{
    const QString source = TestEnvironment::root() + QStringLiteral("/src/Quillex.dotm");
    TestFiles::write(source, "template v1");
    TestFiles::write(WordRibbonInstaller::installedPath(), "older copy");
    // Set beforehand so that the check further down can see a successful installation clear it.
    // The older copy likewise makes the first install replace a file, not just create one.
    State::setAccessDenied(true);

    ASSERT_TRUE(WordRibbonInstaller::install(QUrl::fromLocalFile(source)).hasValue());
    TestFiles::write(source, "template v2");
    ASSERT_TRUE(WordRibbonInstaller::install(QUrl::fromLocalFile(source)).hasValue());
    EXPECT_EQ(TestFiles::read(WordRibbonInstaller::installedPath()), "template v2");
    EXPECT_TRUE(WordRibbonInstaller::isInstalled());
    EXPECT_TRUE(State::installed());
    EXPECT_FALSE(State::accessDenied());
    EXPECT_EQ(logCount(QStringLiteral("Word 选项卡：已安装到 ") + WordRibbonInstaller::installedPath()), 2);
    // The language went to the add-in with the installation.
    EXPECT_TRUE(QFile::exists(WordBridge::ribbonInboxDirectory() + QStringLiteral("/lang.txt")));
    EXPECT_TRUE(State::syncedLanguage().has_value());

    WordRibbonInstaller::uninstall();
    EXPECT_FALSE(WordRibbonInstaller::isInstalled());
    EXPECT_FALSE(State::installed());
    EXPECT_FALSE(State::syncedLanguage().has_value());
    EXPECT_EQ(logCount(QStringLiteral("Word 选项卡：已卸载")), 1);

    // Nothing installed: no log line, the state is reset all the same.
    State::setInstalled(true);
    State::setAccessDenied(true);
    // The flags claim an installation but no template is there. The log count stays at 1 from the
    // first removal, while both flags are still cleared.
    WordRibbonInstaller::uninstall();
    EXPECT_EQ(logCount(QStringLiteral("Word 选项卡：已卸载")), 1);
    EXPECT_FALSE(State::installed());
    EXPECT_FALSE(State::accessDenied());
}

TEST_F(WordRibbonInstallerTest, TemplateIsFoundBesideTheProgramOrInTheSourceTree)
{
    const QString root = TestEnvironment::root() + QStringLiteral("/layout");
    QDir(root).removeRecursively();
    const QString program = root + QStringLiteral("/tree/build/bin");
    QDir().mkpath(program);
    EXPECT_FALSE(WordRibbonInstaller::bundledDotmURL(program).has_value());

    const QString dev = root + QStringLiteral("/tree/Resources/WordAddin/Quillex.dotm");
    TestFiles::write(dev, "dev");
    // Candidates are added from the lowest precedence to the highest and none is removed, so each
    // result has to win over those before it. From build/bin the source tree's Resources is tried
    // last, share/quillex before it, and share/quillex/WordAddin first.
    EXPECT_EQ(WordRibbonInstaller::bundledDotmURL(program), QUrl::fromLocalFile(dev));

    const QString flat = root + QStringLiteral("/tree/build/share/quillex/Quillex.dotm");
    TestFiles::write(flat, "flat");
    EXPECT_EQ(WordRibbonInstaller::bundledDotmURL(program), QUrl::fromLocalFile(flat));

    const QString sub = root + QStringLiteral("/tree/build/share/quillex/WordAddin/Quillex.dotm");
    TestFiles::write(sub, "sub");
    EXPECT_EQ(WordRibbonInstaller::bundledDotmURL(program), QUrl::fromLocalFile(sub));
}

TEST_F(WordRibbonInstallerTest, AFailedCopyLeavesTheInstalledTemplateInPlace)
{
    const QString source = TestEnvironment::root() + QStringLiteral("/src/Quillex.dotm");
    TestFiles::write(source, "template v1");
    ASSERT_TRUE(WordRibbonInstaller::install(QUrl::fromLocalFile(source)).hasValue());

    // A source that cannot be read as a file: the copy fails part way.
    const QString broken = TestEnvironment::root() + QStringLiteral("/broken.dotm");
    // A directory under the template's name: it exists, but its contents cannot be read as a
    // file's.
    QDir().mkpath(broken);
    const auto result = WordRibbonInstaller::install(QUrl::fromLocalFile(broken));
    ASSERT_FALSE(result.hasValue());
    EXPECT_FALSE(result.error().localizedDescription().isEmpty());
    // Still installed, and still a template there: the old one, whole, with nothing beside it.
    EXPECT_TRUE(State::installed());
    EXPECT_EQ(TestFiles::read(WordRibbonInstaller::installedPath()), "template v1");
    // Hidden files are listed too, so a temporary copy left behind under a dotted name would also
    // be noticed.
    EXPECT_EQ(QDir(WordRibbonInstaller::startupFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Quillex.dotm")});
    EXPECT_EQ(logCount(QStringLiteral("Word 选项卡：已安装到 ")), 1);
}
