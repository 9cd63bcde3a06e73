#pragma once

class QObject;

// When the program's first GL context is made. Qt WebEngine wants one context shared by
// everything before its first page, and Qt (or the web engine's own start-up routine)
// otherwise makes it while the application object is built: loading the GL driver then
// costs the window its first paint. A program that holds the context back has it made
// when its first web page is, right after the window has painted.
namespace WebEngineGate {

// Before the application object exists: marks the shared context as present, not yet made.
void holdBack();

// Makes the held context, once; nothing when none was held back. Returns `parent`, so that
// a page's constructor can open the gate before its base class reaches the web engine.
QObject* open(QObject* parent = nullptr);

} // namespace WebEngineGate
