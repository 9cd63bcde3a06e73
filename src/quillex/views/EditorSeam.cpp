#include "views/EditorSeam.h"

#include "views/PlainLatexEditor.h"

namespace EditorSeam {

std::unique_ptr<Controller> makeController(AppModel&)
{
    return std::make_unique<Controller>();
}

QWidget* makeEditorView(AppModel& model, Controller& controller, QWidget* parent)
{
    auto* editor = new PlainLatexEditor(model, parent);
    controller.setTextView(editor);
    return editor;
}

QWidget* makePaletteBar(AppModel&, Controller&, QWidget*)
{
    return nullptr;
}

QWidget* textView(const Controller& controller)
{
    return controller.textView();
}

} // namespace EditorSeam
