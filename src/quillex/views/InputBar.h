#pragma once

#include "views/EditorSeam.h"

#include <QWidget>

class ActionButton;
class AppModel;
class Spinner;

// The toolbar row at the top of the detail column: new note, capture, paste, open, a
// spinner while a recognition runs, the palette toggle, copy LaTeX and the Word button.
// The buttons' keys (Ctrl+Shift+2, Ctrl+Shift+V, Ctrl+O, Ctrl+Shift+C, Ctrl+Shift+W) act
// only while their button can.
class InputBar : public QWidget
{
    Q_OBJECT

public:
    InputBar(AppModel& model, EditorSeam::Controller& editor, QWidget* parent = nullptr);

    // A new, empty note with the keyboard in the editor (the history column's new button
    // does the same): the model starts the note, and on the next turn of the event loop
    // the editor's text view, when it sits in a window, takes the focus.
    static void newNote(AppModel& model, EditorSeam::Controller& editor);

    ActionButton* newButton() const { return m_new; }
    ActionButton* captureButton() const { return m_capture; }
    ActionButton* pasteButton() const { return m_paste; }
    ActionButton* openButton() const { return m_open; }
    Spinner* spinner() const { return m_spinner; }
    ActionButton* paletteButton() const { return m_palette; }
    ActionButton* copyButton() const { return m_copy; }
    ActionButton* wordButton() const { return m_word; }
    // The buttons in the order Tab visits them.
    QList<QWidget*> tabStops() const;

    void retranslate();

signals:
    // The palette toggle is about to flip the palette, which comes or goes with motion.
    void paletteMotionRequested();

private:
    void refresh();
    void refreshWordButton();

    AppModel& m_model;
    EditorSeam::Controller& m_editor;
    ActionButton* m_new = nullptr;
    ActionButton* m_capture = nullptr;
    ActionButton* m_paste = nullptr;
    ActionButton* m_open = nullptr;
    Spinner* m_spinner = nullptr;
    ActionButton* m_palette = nullptr;
    ActionButton* m_copy = nullptr;
    ActionButton* m_word = nullptr;
};
