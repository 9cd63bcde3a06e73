/*
 * Refuses every request: both calls return false and post nothing.
 */
#include "word/KeyNudger.h"

KeyNudger& KeyNudger::shared()
{
    static KeyNudger nudger;
    return nudger;
}

bool KeyNudger::openSource()
{
    return false;
}

bool KeyNudger::post(int, bool)
{
    return false;
}
