/*
 * Forwards the installed and running queries to WordBridge on each call and stores no answer, so
 * results can change between calls.
 */
#include "word/WordHost.h"

#include "word/WordBridge.h"

WordHost& WordHost::shared()
{
    static WordHost host;
    return host;
}

WordHost::WordHost(QObject* parent)
    : QObject(parent)
{
}

bool WordHost::isInstalled() const
{
    return WordBridge::isWordInstalled();
}

bool WordHost::isRunning() const
{
    return WordBridge::isWordRunning();
}

bool WordHost::isFrontmost() const
{
    return false;
}

void WordHost::activate()
{
}
