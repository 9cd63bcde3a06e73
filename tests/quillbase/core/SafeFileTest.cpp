#include "core/SafeFile.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST(SafeFileTest, WritesAtomicallyAndReplacesAPlantedLink)
{
    const QString dir = TestEnvironment::root() + QStringLiteral("/safefile");
    QDir().mkpath(dir);
    const QString victim = dir + QStringLiteral("/victim");
    const QString target = dir + QStringLiteral("/out.svg");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("precious");
    v.close();
    QFile::remove(target);
    ASSERT_TRUE(QFile::link(victim, target));

    ASSERT_TRUE(SafeFile::write(target, "<svg/>"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "<svg/>");
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "precious");
    // Nothing left behind beside it.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);

    EXPECT_FALSE(SafeFile::write(dir + QStringLiteral("/missing/out.svg"), "x"));
    EXPECT_TRUE(SafeFile::copy(victim, dir + QStringLiteral("/copy")));
    EXPECT_FALSE(SafeFile::copy(dir + QStringLiteral("/nothing"), dir + QStringLiteral("/copy2")));
}
