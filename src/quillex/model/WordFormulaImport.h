#pragma once

#include "formats/OMMLImport.h"
#include "model/StatusTone.h"

#include <QObject>
#include <QString>

#include <optional>

class HistoryStore;
class NoteSession;
struct NoteOnScreen;
struct RoundTrip;

// Brings formulas back from Word into the editor: the Word tab's selection file (read and
// converted off the main thread, copied as LaTeX or loaded for editing; only the newest
// request lands), a formula Word handed over, and the round-trip link of an inserted
// equation. The note being edited is saved first; the formula is then selected in the
// history, or stored as a new entry, and put into the editor by the note session. Main
// thread only.
class WordFormulaImport : public QObject
{
    Q_OBJECT

public:
    // Everything given must outlive the import.
    WordFormulaImport(const NoteOnScreen& note, HistoryStore& history, NoteSession& session, QObject* parent = nullptr);

    // The formulas the Word tab left in word-selection.xml: copied as LaTeX, or loaded into
    // the editor as a history entry (an existing one with the same LaTeX is selected). The
    // file is read and converted off the main thread; the result lands later.
    void applyWordSelection(bool copyOnly);
    // A selection asked for with applyWordSelection() has not landed yet.
    bool isImporting() const { return m_import != m_importLanded; }
    // A formula taken from Word for editing: the note being edited is saved first, then the
    // formula is selected in the history (an entry with the same LaTeX, else a new one from
    // Word), so it is never written over the entry that happened to be selected.
    void loadFormulaFromWord(const QString& latex, const QString& status);
    // The formula of a round-trip link, matched in the history by id, then by LaTeX, else
    // stored as a new entry, and loaded into the editor.
    void applyRoundTrip(const RoundTrip& link);

signals:
    void status(const QString& text, StatusTone tone = StatusTone::normal);
    // An alert to show; none: the one shown goes.
    void alert(const std::optional<QString>& message);

private:
    void applyImportedSelection(bool hasMath, const std::optional<OMMLImport::Outcome>& outcome, bool copyOnly);

    const NoteOnScreen& m_note;
    HistoryStore& m_history;
    NoteSession& m_session;
    quint64 m_import = 0;
    quint64 m_importLanded = 0;
};
