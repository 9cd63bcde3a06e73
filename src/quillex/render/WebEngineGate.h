#pragma once

class QObject;

// What the web engine starts with, settled before the program's first web page.
//
// The shared GL context: Qt WebEngine wants one context shared by everything before its
// first page, and Qt (or the web engine's own start-up routine) otherwise makes it while
// the application object is built: loading the GL driver then costs the window its first
// paint. A program that holds the context back has it made with its first web page.
//
// One renderer process: every page of the program shows the same local page file, so the
// live preview and the offscreen renderer share one process instead of starting one each.
namespace WebEngineGate {

// Before the application object exists: marks the shared context as present, not yet made.
void holdBack();

// Settles the web engine's start: the held context made (once), the pages' process model
// set. Returns `parent`, so that a page's constructor can open the gate before its base
// class reaches the web engine.
QObject* open(QObject* parent = nullptr);

} // namespace WebEngineGate
