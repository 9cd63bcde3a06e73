#pragma once

// Whether the desktop trusts this program to watch other programs' input and to post key
// presses to them. Linux desktops grant no such trust to ordinary programs (X11 offers no
// per-program grant, Wayland none at all): never trusted, and there is no prompt to show.
// Subclass to play a trusting desktop in tests.
class AccessibilityProbe
{
public:
    virtual ~AccessibilityProbe() = default;

    static AccessibilityProbe& shared();

    virtual bool isTrusted() const;
    // Asks for the trust, with the desktop's own prompt where it has one; the answer now.
    virtual bool requestTrust();
};
