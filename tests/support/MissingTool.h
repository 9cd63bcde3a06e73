#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

// For a test that needs a tool, a display or a service this machine lacks: on a developer's
// machine it skips; with CI set it fails, since scripts/test installs and starts all of them
// and a skip there only hides a missing install step.
//
//   if (!XInput::available())
//       SKIP_WITHOUT_TOOL() << "needs an X display and xdotool";
#define SKIP_WITHOUT_TOOL() return GTEST_MESSAGE_(MissingTool::lead(), MissingTool::outcome())

namespace MissingTool {

inline bool inCI()
{
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

inline ::testing::TestPartResult::Type outcome()
{
    return inCI() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* lead()
{
    return inCI() ? "missing in CI (scripts/setup or scripts/test must provide it): " : "";
}

} // namespace MissingTool
