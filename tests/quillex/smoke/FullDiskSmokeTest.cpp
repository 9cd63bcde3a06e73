// The disk fills up while the user types: the program says that it could not save, keeps
// every formula, and writes them all once there is room again.

#include "FullFileSystem.h"
#include "SmokeFixture.h"
#include "TestEnvironment.h"

#include "core/UserDefaults.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QStringList storedFormulas()
{
    QStringList formulas;
    for (const QJsonValue& entry : QuillexDriver::history())
        formulas.append(entry.toObject().value(QStringLiteral("latex")).toString());
    return formulas;
}

class FullDiskSmokeTest : public SmokeFixture
{
protected:
    // A new note with `latex` typed into it, saved once the save delay has passed.
    bool typeNote(const QString& latex)
    {
        return driver.focus(driver.mainWindow()) && driver.key(QStringLiteral("ctrl+n")) && clickEditor()
            && driver.type(latex) && QuillexDriver::waitFor([&] { return driver.shows(latex); }, shownWithinMs);
    }
};

} // namespace

TEST_F(FullDiskSmokeTest, FormulasTypedOnAFullDiskAreAllThereAfterARestart)
{
    FullFileSystem disk(TestEnvironment::stateDir());
    ASSERT_TRUE(start());
    ASSERT_TRUE(typeNote(QStringLiteral("a_1")));
    ASSERT_TRUE(typeNote(QStringLiteral("a_2")));
    ASSERT_TRUE(QuillexDriver::waitFor([] { return storedFormulas() == QStringList{"a_2", "a_1"}; }, 10000))
        << storedFormulas().join(QLatin1Char(' ')).toStdString();

    disk.fill(pid_t(driver.pid()));
    const QStringList before = driver.otherWindows();
    driver.beginStep();
    ASSERT_TRUE(typeNote(QStringLiteral("a_3")));
    // The failure is said, naming the file.
    const QString reason = L(disk.mounted() ? QStringLiteral("磁盘空间不足") : QStringLiteral("文件超出允许的大小"));
    const QString failure = L(QStringLiteral("保存 ") + TestEnvironment::stateDir() + QStringLiteral("/history.json 失败：") + reason);
    // Read from the status log too: a later status may replace it before a look at the window.
    ASSERT_TRUE(QuillexDriver::waitFor(
        [&] { return driver.statusShownStartingWith(failure, 0) || driver.showsTextStartingWith(failure); }, 30000))
        << failure.toStdString();
    // The file on disk is the old one, whole.
    EXPECT_EQ(storedFormulas(), (QStringList{"a_2", "a_1"}));

    // The alert goes; a formula typed meanwhile stays in memory too.
    const QString alert = driver.waitForNewWindow(before, QSize(150, 60));
    ASSERT_FALSE(alert.isEmpty());
    ASSERT_TRUE(driver.focus(alert) && driver.key(QStringLiteral("Return")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.otherWindows().contains(alert); }, 10000));
    ASSERT_TRUE(typeNote(QStringLiteral("a_4")));
    EXPECT_EQ(storedFormulas(), (QStringList{"a_2", "a_1"}));

    disk.free();
    ASSERT_TRUE(driver.quit()) << driver.errors().toStdString();
    EXPECT_EQ(storedFormulas(), (QStringList{"a_4", "a_3", "a_2", "a_1"}));

    ASSERT_TRUE(start());
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("a_4")); }, 20000));
    EXPECT_TRUE(driver.quit());
    EXPECT_EQ(storedFormulas(), (QStringList{"a_4", "a_3", "a_2", "a_1"}));
}
