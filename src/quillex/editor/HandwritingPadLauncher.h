#pragma once

#include "editing/HandwritingStroke.h"
#include "editor/HandwritingPadView.h"

#include <QList>
#include <QObject>
#include <QPointer>

class AppModel;
class FormulaEditorController;
class FormulaEditorView;
class QWidget;

// The editor pane's side of the handwriting pad: keeps the ink between openings and opens
// a new pad over the pane's window on request. A child of the pane; destroying it closes an
// open pad first, so the pad never outlives the ink it writes to.
class HandwritingPadLauncher : public QObject
{
    Q_OBJECT

public:
    HandwritingPadLauncher(QWidget& pane, AppModel& model, FormulaEditorController& editor);
    ~HandwritingPadLauncher() override;

    // Gives the editor pane's handwriting button a launcher of its own.
    static HandwritingPadLauncher* attach(FormulaEditorView& pane, AppModel& model, FormulaEditorController& editor);

    // Shows a new window-modal pad with the kept ink, or raises the one already open.
    HandwritingPadView* open();
    // The open pad; null while none is.
    HandwritingPadView* pad() const { return m_pad; }
    const QList<HandwritingStroke>& strokes() const { return m_strokes; }

private:
    QPointer<QWidget> m_pane;
    AppModel& m_model;
    QPointer<FormulaEditorController> m_editor;
    QList<HandwritingStroke> m_strokes;
    QPointer<HandwritingPadView> m_pad;
};
