#pragma once

#include "word/WordHandoff.h"
#include "word/WordNudge.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class NumberingEditor;
class WordHost;

// The equation-numbering panel: a small fixed-size window in which the user edits the
// add-in's two number formats (numbers on the right, numbers on the left). It opens with
// what the add-in last reported in numbering.state; OK sends both formats and the side in
// numbering.set, closes the panel, brings Word forward and nudges its selection so that the
// add-in reads them. Cancel, Escape and the close button write nothing. Main thread only.
class NumberingPanelController : public QObject
{
    Q_OBJECT

public:
    NumberingPanelController(WordHandoff handoff, WordNudge nudge, WordHost& host, QObject* parent = nullptr);
    ~NumberingPanelController() override;

    // The panel of the standard Word facade.
    static NumberingPanelController& shared();

    // Opens the panel; an open one is closed first, its edits dropped.
    void present();
    // The OK action.
    void commit(NumberingEditor& editor);

    // The open panel; none when closed.
    QDialog* window() const { return m_window; }

private:
    // The form in `window` over `editor`, its texts in the language in force.
    void showForm(QDialog* window, NumberingEditor& editor);
    void forgetWindow();

    WordHandoff m_handoff;
    WordNudge m_nudge;
    WordHost& m_host;
    QPointer<QDialog> m_window;
};
