#pragma once

// Posts synthetic key presses to whichever application is in front. Only ever called while
// the desktop trusts the program (AccessibilityProbe), which a Linux desktop never does, so
// the standard one posts nothing. Subclass to record presses in tests.
class KeyNudger
{
public:
    // Virtual key codes of the arrow keys.
    static constexpr int rightArrow = 124;
    static constexpr int leftArrow = 123;

    virtual ~KeyNudger() = default;

    static KeyNudger& shared();

    // A source of synthetic events could be made; false: nothing can be posted.
    virtual bool openSource();
    // One key-down or key-up event; false when the event could not be made.
    virtual bool post(int keyCode, bool keyDown);
};
