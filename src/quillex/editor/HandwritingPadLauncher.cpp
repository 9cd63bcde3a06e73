#include "editor/HandwritingPadLauncher.h"

#include <QWidget>

HandwritingPadLauncher::HandwritingPadLauncher(QWidget& pane, AppModel& model, HandwritingPadView::Editor editor)
    : m_pane(&pane)
    , m_model(model)
    , m_editor(std::move(editor))
{
}

HandwritingPadLauncher::~HandwritingPadLauncher()
{
    delete m_pad.data();
}

HandwritingPadView* HandwritingPadLauncher::open()
{
    if (m_pad) {
        m_pad->raise();
        m_pad->activateWindow();
        return m_pad;
    }
    m_pad = new HandwritingPadView(m_strokes, m_model, m_editor, m_pane);
    m_pad->setAttribute(Qt::WA_DeleteOnClose);
    m_pad->open();
    return m_pad;
}
