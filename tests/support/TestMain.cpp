// The main of every test program: isolates the process, settles it as the program does
// when the test carries the application (QUILLEX_TEST_SETTLES_PROCESS), makes the Qt
// application object the test asked for (QUILLEX_TEST_APP: 0 core, 1 gui, 2 widgets), runs
// GoogleTest.
#include "TestEnvironment.h"

#if QUILLEX_TEST_SETTLES_PROCESS
#include "shell/Launcher.h"
#endif

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QApplication>

#include <memory>

#ifndef QUILLEX_TEST_APP
#define QUILLEX_TEST_APP 1
#endif

int main(int argc, char** argv)
{
    TestEnvironment::isolate();
#if QUILLEX_TEST_SETTLES_PROCESS
    Launcher::settleProcess();
#endif
    ::testing::InitGoogleTest(&argc, argv);

    std::unique_ptr<QCoreApplication> app;
#if QUILLEX_TEST_APP == 0
    app = std::make_unique<QCoreApplication>(argc, argv);
#elif QUILLEX_TEST_APP == 1
    // Pictures, fonts and painting without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
#else
    app = std::make_unique<QApplication>(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Quillex"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillex"));

    const int rc = RUN_ALL_TESTS();
    return rc;
}
