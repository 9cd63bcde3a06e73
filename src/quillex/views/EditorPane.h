#pragma once

#include "views/EditorSeam.h"

#include <QWidget>

class ActionButton;
class AppModel;
class PaneHeader;

// The left pane of the split: a header (new formula or formula note, with the palette
// switch) over the hosted editor view.
class EditorPane : public QWidget
{
    Q_OBJECT

public:
    EditorPane(AppModel& model, EditorSeam::Controller& editor, QWidget* parent = nullptr);

    PaneHeader* header() const { return m_header; }
    ActionButton* paletteButton() const { return m_palette; }
    QWidget* editorView() const { return m_editorView; }
    // The header's switch, then the editor's stops, in Tab's order.
    QList<QWidget*> tabStops() const;

    void retranslate();

signals:
    // The hosted editor's footer switch is about to flip the palette with motion; the
    // header's own switch flips it without.
    void paletteMotionRequested();

private:
    AppModel& m_model;
    PaneHeader* m_header = nullptr;
    ActionButton* m_palette = nullptr;
    QWidget* m_editorView = nullptr;
};
