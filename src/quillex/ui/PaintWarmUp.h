#pragma once

// Process-wide set-up that the window's first paint would otherwise wait for, done by a
// worker while the window is being built: reading the font database (fontconfig) and the
// first use of the SVG renderer the symbols are drawn with.
class PaintWarmUp
{
public:
    PaintWarmUp() = delete;

    // Call once the application object exists; returns at once.
    static void startAhead();
};
