/*
 * Checks the helpers behind the launch self-tests on widgets and pictures built in this process:
 * the printed menu tree, the stripping of mnemonics from titles, and the demo picture.
 */
#include "shell/LaunchSelfTests.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>

TEST(LaunchSelfTestsTest, MenuLinesSkipSeparatorsAndFollowSubmenus)
{
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    // Qt reads a doubled ampersand as a literal one, so the listing shows a single one.
    file->addAction(QStringLiteral("Capture && Recognize"));
    file->addSeparator();
    QMenu* sub = file->addMenu(QStringLiteral("Engine"));
    sub->addAction(QStringLiteral("Texo"));
    // Unlike the separator, an action without text still gets a line, with a placeholder for its
    // title.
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
    // Counts pixels darker than mid-grey: more than 500 of the 520 x 130 = 67600 must be dark, so
    // a blank picture fails.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
}
