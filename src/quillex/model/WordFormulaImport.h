#pragma once

#include "formats/OMMLImport.h"

#include <QObject>
#include <QString>

#include <optional>

class AppModel;
struct RoundTrip;

// Brings formulas back from Word into the model: the Word tab's selection file (read and
// converted off the main thread, copied as LaTeX or loaded for editing; only the newest
// request lands), a formula Word handed over, and the round-trip link of an inserted
// equation. The note being edited is saved first; the formula is then selected in the
// history, or stored as a new entry. Main thread only; owned by the model, whose state it
// changes through the model's setters.
class WordFormulaImport : public QObject
{
    Q_OBJECT

public:
    // `model` must outlive the import (the model owns it).
    explicit WordFormulaImport(AppModel& model, QObject* parent = nullptr);

    void applyWordSelection(bool copyOnly);
    bool isImporting() const { return m_import != m_importLanded; }
    void loadFormulaFromWord(const QString& latex, const QString& status);
    void applyRoundTrip(const RoundTrip& link);

private:
    void applyImportedSelection(bool hasMath, const std::optional<OMMLImport::Outcome>& outcome, bool copyOnly);

    AppModel& m_model;
    quint64 m_import = 0;
    quint64 m_importLanded = 0;
};
