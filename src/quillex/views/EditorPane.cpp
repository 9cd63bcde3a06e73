/*
 * Stacks a header with the palette switch over the editor view that EditorSeam supplies. A click
 * on the switch goes straight to the model, while the editor view's own motion request is passed
 * on as this pane's signal for the root view to act on.
 */
#include "views/EditorPane.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "ui/ActionButton.h"
#include "ui/Style.h"
#include "ui/ShortcutText.h"
#include "views/PaneHeader.h"

#include <QVBoxLayout>

EditorPane::EditorPane(AppModel& model, EditorSeam::Controller& editor, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_header = new PaneHeader(QStringLiteral("square.and.pencil"), this);
    m_palette = new ActionButton(ActionButton::Look::plain, m_header);
    m_palette->setObjectName(QStringLiteral("panePaletteButton"));
    m_palette->setSymbol(QStringLiteral("square.grid.2x2"));
    m_palette->setFontPoints(11);
    m_header->addTrailing(m_palette);
    connect(m_palette, &QAbstractButton::clicked, this, [this] { m_model.setShowFormulaPalette(!m_model.showFormulaPalette()); });

    m_editorView = EditorSeam::makeEditorView(model, editor, this);
    EditorSeam::onPaletteMotion(m_editorView, this, [this] { emit paletteMotionRequested(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_editorView, 1);

    // The title depends on whether a history entry is selected, so a change of selection reuses
    // the retranslation.
    connect(&model, &AppModel::selectedHistoryIDChanged, this, &EditorPane::retranslate);
    retranslate();
}

QList<QWidget*> EditorPane::tabStops() const
{
    // The seam finds the editor's stops from the plain widget pointer, so this pane needs no
    // knowledge of the editor's class.
    return QList<QWidget*>{m_palette} + EditorSeam::editorTabStops(m_editorView);
}

void EditorPane::retranslate()
{
    m_header->setTitle(m_model.selectedHistoryID() ? L(QStringLiteral("公式笔记")) : L(QStringLiteral("新公式")));
    m_palette->setToolTip(ShortcutText::native(L(QStringLiteral("符号与结构面板（⌘⌥E）"))));
}
