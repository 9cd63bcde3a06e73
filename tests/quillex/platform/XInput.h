#pragma once

#include <QStringList>

// Real input through the X server (XTEST, via xdotool), for tests on the test display.
namespace XInput {

// True when the application talks to an X server and xdotool is installed.
bool available();

// Runs xdotool with the arguments; true when it exited with 0.
bool xdotool(const QStringList& args);

// Returns once every X event caused before the call has been handled here, with what its
// handling queued: another client retitles a window of ours, and the X server keeps
// events in order.
bool waitForDelivery();

} // namespace XInput
