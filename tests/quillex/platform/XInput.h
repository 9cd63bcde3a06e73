#pragma once

#include <QList>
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

// The windows the pointer is in, outermost first: a child of the root window, then the
// child of each that holds the pointer, down to the deepest. A window that is mapped but
// lies outside its parent (an icon a tray has taken in but not placed yet) is not among
// them: the X server would not give it a click there either.
QList<quint32> windowsUnderPointer();

// The process that says it made `window` (its _NET_WM_PID); 0 when it says nothing.
qint64 windowProcess(quint32 window);

} // namespace XInput
