#pragma once

#include <QString>

// The user's D-Bus session bus, looked for as libdbus and GLib look for it: the address in
// DBUS_SESSION_BUS_ADDRESS, else the user's bus at $XDG_RUNTIME_DIR/bus. Without one, both
// libraries would launch a private bus (and on it, for the Secret Service, a keyring daemon)
// that outlives the program; this program never lets them.
namespace SessionBus {

// True when there is a bus that answers; launches nothing. `why`: what is missing.
bool available(QString* why = nullptr);

// Without a bus, points DBUS_SESSION_BUS_ADDRESS at nothing ("disabled:"), so that no
// library of this process or of a program it starts launches one; calls fail at once.
// Call before the application object exists.
void neverLaunch();

} // namespace SessionBus
