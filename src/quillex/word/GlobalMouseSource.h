#pragma once

#include <functional>

// Left mouse-down events of the whole session, as a listen-only event tap delivers them:
// each with its click count (1 single, 2 the second click of a double click, ...). The
// desktop may switch a running source off (too slow a listener, user input); the source
// then reports it and can be switched on again. Linux offers no such session-wide listener
// to ordinary programs, so the standard source never starts. Subclass to inject clicks in
// tests. Main thread only.
class GlobalMouseSource
{
public:
    virtual ~GlobalMouseSource() = default;

    static GlobalMouseSource& shared();

    // Installs the listener; false when the desktop refuses. `onMouseDown` and
    // `onDisabledBySystem` are called on the main thread.
    virtual bool start(std::function<void(int clickState)> onMouseDown, std::function<void()> onDisabledBySystem);
    // Removes the listener; nothing is called afterwards.
    virtual void stop();
    virtual bool isInstalled() const;
    // Installed but switched off by the desktop.
    virtual bool isEnabled() const;
    virtual void enable();
};
