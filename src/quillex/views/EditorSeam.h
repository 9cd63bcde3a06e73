#pragma once

#include "editor/FormulaEditorController.h"

#include <QList>

#include <functional>
#include <memory>

class AppModel;
class QObject;
class QWidget;

// Which editor the main window hosts: its controller (one per window, owned by the root
// view), the editor view of the editor pane and the symbol palette bar. Switching to
// another editor happens here and nowhere else.
namespace EditorSeam {

using Controller = FormulaEditorController;

std::unique_ptr<Controller> makeController(AppModel& model);
QWidget* makeEditorView(AppModel& model, Controller& controller, QWidget* parent);
// The palette shown under the split while the model asks for it.
QWidget* makePaletteBar(AppModel& model, Controller& controller, QWidget* parent);
// Calls `requested` when the editor view's own palette switch is about to flip the palette
// with motion.
void onPaletteMotion(QWidget* editorView, QObject* context, std::function<void()> requested);
// Where the keyboard goes after a new note; none while no editor view is attached.
QWidget* textView(const Controller& controller);
// The keyboard stops of the editor view and of the palette bar, in Tab's order.
QList<QWidget*> editorTabStops(QWidget* editorView);
QList<QWidget*> paletteTabStops(QWidget* paletteBar);
// Where the keyboard lands when it moves into the palette: its search field.
QWidget* paletteEntry(QWidget* paletteBar);

} // namespace EditorSeam
