/*
 * Answers no to both questions, through one shared object made on first use.
 */
#include "word/AccessibilityProbe.h"

AccessibilityProbe& AccessibilityProbe::shared()
{
    static AccessibilityProbe probe;
    return probe;
}

bool AccessibilityProbe::isTrusted() const
{
    return false;
}

bool AccessibilityProbe::requestTrust()
{
    return false;
}
