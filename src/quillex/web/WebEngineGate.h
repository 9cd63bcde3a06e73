#pragma once

class QObject;

// What the web engine starts with, settled before the program's first web page: every page
// of the program shows the same local page file, so the live preview and the offscreen
// renderer share one renderer process instead of starting one each.
namespace WebEngineGate {

// Settles the web engine's start (once; later calls do nothing). Returns `parent`, so that
// a page's constructor can call it before its base class reaches the web engine.
QObject* open(QObject* parent = nullptr);

} // namespace WebEngineGate
