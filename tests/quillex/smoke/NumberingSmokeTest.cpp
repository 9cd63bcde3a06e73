// The equation-numbering panel opened from the Word tab, for real: build/bin/quillex on the
// test display, with the add-in recorded as installed in the test's home.

#include "AddinHarness.h"
#include "SmokeFixture.h"
#include "TestEnvironment.h"
#include "UnwrittenFifo.h"

#include "core/UserDefaults.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class NumberingSmokeTest : public SmokeFixture
{
protected:
    AddinHarness addin;
};

} // namespace

// A FIFO where the add-in's numbering state belongs: the panel opens at once with the
// default formats, and the window keeps answering.
TEST_F(NumberingSmokeTest, PanelOpensWithDefaultsBesideAFifoStateFile)
{
    const UnwrittenFifo fifo(addin.path(QStringLiteral("numbering.state")));
    ASSERT_TRUE(driver.start({QStringLiteral("--language"), QStringLiteral("en")}));
    const QStringList before = driver.otherWindows();

    const QuillexRun handedOver = driver.run({QStringLiteral("quillex://word/numbering")});
    EXPECT_TRUE(handedOver.finished);
    EXPECT_EQ(handedOver.exitCode, 0) << qPrintable(handedOver.err);
    const QString panel = driver.waitForNewWindow(before, QSize(300, 300));
    ASSERT_FALSE(panel.isEmpty()) << "no numbering panel";
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(L(QStringLiteral("修改公式编号格式"))); }, 10000));
    // The default format: chapter and equation number in round brackets.
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("(1.1)")); }, 10000));
    EXPECT_FALSE(fifo.waitedOn()) << "the program waited on the FIFO";

    // Escape closes the panel, writing nothing; the main window still answers.
    ASSERT_TRUE(driver.focus(panel));
    ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return !driver.otherWindows().contains(panel); }, 10000));
    EXPECT_FALSE(addin.exists(QStringLiteral("numbering.set")));
    EXPECT_TRUE(driver.quit());
    EXPECT_FALSE(fifo.waitedOn());
}
