#include "views/EditorSeam.h"

#include "editor/FormulaEditorView.h"
#include "editor/FormulaPaletteBar.h"
#include "editor/FormulaTextView.h"

namespace EditorSeam {

std::unique_ptr<Controller> makeController(AppModel&)
{
    return std::make_unique<Controller>();
}

QWidget* makeEditorView(AppModel& model, Controller& controller, QWidget* parent)
{
    return new FormulaEditorView(model, controller, parent);
}

QWidget* makePaletteBar(AppModel& model, Controller& controller, QWidget* parent)
{
    return new FormulaPaletteBar(model, controller, parent);
}

QWidget* textView(const Controller& controller)
{
    return controller.textView();
}

} // namespace EditorSeam
