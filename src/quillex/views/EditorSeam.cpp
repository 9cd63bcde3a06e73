/*
 * Maps the window's generic editor calls onto the concrete formula editor classes. Callers hold
 * plain QWidget pointers, and each function that needs more casts back to the real class.
 */
#include "views/EditorSeam.h"

#include "editor/FormulaEditorView.h"
#include "editor/FormulaPaletteBar.h"
#include "editor/FormulaTextView.h"
#include "editor/HandwritingPadLauncher.h"

namespace EditorSeam {

std::unique_ptr<Controller> makeController(AppModel&)
{
    return std::make_unique<Controller>();
}

QWidget* makeEditorView(AppModel& model, Controller& controller, QWidget* parent)
{
    auto* view = new FormulaEditorView(model, controller, parent);
    // The launcher needs a finished view to attach to, so it comes after construction and before
    // any caller sees the view.
    HandwritingPadLauncher::attach(*view, model, controller);
    return view;
}

QWidget* makePaletteBar(AppModel& model, Controller& controller, QWidget* parent)
{
    return new FormulaPaletteBar(model, controller, parent);
}

void onPaletteMotion(QWidget* editorView, QObject* context, std::function<void()> requested)
{
    // For a null pointer or another kind of widget the cast fails and nothing is connected. The
    // connection ends when the context object is destroyed.
    if (auto* view = qobject_cast<FormulaEditorView*>(editorView))
        QObject::connect(view, &FormulaEditorView::paletteMotionRequested, context, std::move(requested));
}

QWidget* textView(const Controller& controller)
{
    return controller.textView();
}

QList<QWidget*> editorTabStops(QWidget* editorView)
{
    auto* view = qobject_cast<FormulaEditorView*>(editorView);
    // A widget of another class adds no stops, so callers can append the result unchecked.
    return view ? view->tabStops() : QList<QWidget*>();
}

QList<QWidget*> paletteTabStops(QWidget* paletteBar)
{
    auto* bar = qobject_cast<FormulaPaletteBar*>(paletteBar);
    return bar ? bar->tabStops() : QList<QWidget*>();
}

QWidget* paletteEntry(QWidget* paletteBar)
{
    auto* bar = qobject_cast<FormulaPaletteBar*>(paletteBar);
    return bar ? bar->keyboardEntry() : nullptr;
}

} // namespace EditorSeam
