#pragma once

class AccessibilityProbe;
class KeyNudger;

// Makes Word's selection change, so that the add-in looks at the exchange folder again: a
// right arrow and a left arrow, pressed and released, move the caret there and back. The
// keys go to whichever application is in front; callers bring Word forward first. Nothing
// is posted unless the desktop trusts the program. Main thread only.
class WordNudge
{
public:
    WordNudge(const AccessibilityProbe& trust, KeyNudger& keys);

    // `times` right-then-left pairs; 0 posts nothing but still logs.
    void nudge(int times) const;

private:
    const AccessibilityProbe& m_trust;
    KeyNudger& m_keys;
};
