/*
 * Opens the handwriting pad on request and lends it the stroke list held here, so a new pad starts
 * with the ink the previous one left.
 */
#include "editor/HandwritingPadLauncher.h"

#include "editor/FormulaEditorController.h"
#include "editor/FormulaEditorView.h"

#include <QWidget>

HandwritingPadLauncher::HandwritingPadLauncher(QWidget& pane, AppModel& model, FormulaEditorController& editor)
    : QObject(&pane)
    , m_pane(&pane)
    , m_model(model)
    , m_editor(&editor)
{
}

HandwritingPadLauncher::~HandwritingPadLauncher()
{
    // Must happen before the members go, since the pad holds a reference to m_strokes; a pad
    // deleted earlier has left the pointer null, and deleting null does nothing.
    delete m_pad.data();
}

HandwritingPadLauncher* HandwritingPadLauncher::attach(FormulaEditorView& pane, AppModel& model,
                                                       FormulaEditorController& editor)
{
    auto* launcher = new HandwritingPadLauncher(pane, model, editor);
    pane.setHandwritingHandler([launcher] { launcher->open(); });
    return launcher;
}

HandwritingPadView* HandwritingPadLauncher::open()
{
    if (m_pad) {
        m_pad->raise();
        m_pad->activateWindow();
        return m_pad;
    }
    if (!m_pane || !m_editor)
        return nullptr;
    m_pad = new HandwritingPadView(m_strokes, m_model, *m_editor, m_pane);
    m_pad->setAttribute(Qt::WA_DeleteOnClose);
    m_pad->open();
    return m_pad;
}
