#pragma once

#include "QuillexDriver.h"
#include "TestEnvironment.h"
#include "TestModels.h"

#include "core/UserDefaults.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdio>

// What every smoke test stands on: empty state and settings folders, no model, the program
// in English (the expected texts are looked up the same way); a failing test leaves a
// screenshot and what the program showed.
class SmokeFixture : public ::testing::Test
{
protected:
    // Ids of the test vocabulary: x ^ 2 + a = b, then the end.
    static inline const TestModels::Ids formulaIds = {9, 13, 10, 11, 7, 12, 8, 2};

    // The bound on what the window shows after an input: generous, since a loaded machine
    // is slow to start web views and answer the accessibility bus, and a passing step never
    // waits for it.
    static constexpr int shownWithinMs = 30000;

    void SetUp() override
    {
        QDir(TestEnvironment::stateDir()).removeRecursively();
        QFile::remove(UserDefaults::standardFilePath());
        QDir(TestEnvironment::modelDir() + QStringLiteral("/texo")).removeRecursively();
        L10nStore::shared().set(ResolvedLanguage::en);
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString shot = QuillexDriver::screenshot(QString::fromUtf8(test->name()));
        std::printf("screenshot: %s\nprogram: %s\nprogram's errors: %s\nshown: %s\nstatuses of the last step: %s\n",
                    qPrintable(shot), driver.isRunning() ? "running" : driver.crashed() ? "crashed" : "ended",
                    qPrintable(driver.errors()), qPrintable(driver.shownTexts().join(QStringLiteral(" | "))),
                    qPrintable(driver.statusesShown().join(QStringLiteral(" | "))));
    }

    static void installModel() { TestModels::texoPair(TestEnvironment::modelDir() + QStringLiteral("/texo"), formulaIds); }

    bool start() { return driver.start({QStringLiteral("--language"), QStringLiteral("en")}); }

    bool clickEditor() { return driver.clickNamed(QStringLiteral("LaTeX")); }

    QuillexDriver driver;
};
