/*
 * Declines all listening: start() drops both callbacks and returns false, so a DoubleClickWatcher
 * given this source never gets as far as listening.
 */
#include "word/GlobalMouseSource.h"

GlobalMouseSource& GlobalMouseSource::shared()
{
    static GlobalMouseSource source;
    return source;
}

bool GlobalMouseSource::start(std::function<void(int)>, std::function<void()>)
{
    return false;
}

void GlobalMouseSource::stop()
{
}

bool GlobalMouseSource::isInstalled() const
{
    return false;
}

bool GlobalMouseSource::isEnabled() const
{
    return false;
}

void GlobalMouseSource::enable()
{
}
