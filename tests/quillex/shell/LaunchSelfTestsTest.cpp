#include "shell/LaunchSelfTests.h"

#include "core/SafeFile.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

TEST(LaunchSelfTestsTest, MenuLinesSkipSeparatorsAndFollowSubmenus)
{
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Capture && Recognize"));
    file->addSeparator();
    QMenu* sub = file->addMenu(QStringLiteral("Engine"));
    sub->addAction(QStringLiteral("Texo"));
    file->addAction(QString());
    EXPECT_EQ(LaunchSelfTests::menuLines(&bar),
              (QStringList{QStringLiteral("menu: /File"), QStringLiteral("menu: /File/Capture & Recognize"),
                           QStringLiteral("menu: /File/Engine"), QStringLiteral("menu: /File/Engine/Texo"),
                           QStringLiteral("menu: /File/(空)")}));
}

TEST(LaunchSelfTestsTest, MenuLinesShowTitlesWithoutMnemonics)
{
    const struct
    {
        const char* title;
        const char* shown;
    } cases[] = {
        {"&File", "File"},      {"文件(&F)", "文件"},       {"Capture && Recognize", "Capture & Recognize"},
        {"&Quillex", "Quillex"}, {"A && B(&X)", "A & B"}, {"Save &As…", "Save As…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchSelfTests::withoutMnemonic(QString::fromUtf8(c.title)), QString::fromUtf8(c.shown)) << c.title;
}

TEST(LaunchSelfTestsTest, DemoPictureHasInkOnWhite)
{
    const QImage image = LaunchSelfTests::demoPicture();
    ASSERT_EQ(image.size(), QSize(520, 130));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
}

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
