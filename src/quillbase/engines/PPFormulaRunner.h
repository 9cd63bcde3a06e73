#pragma once

#include "core/Expected.h"
#include "engines/OrtSession.h"
#include "engines/PPFormulaTokenizer.h"
#include "engines/RecognitionEngine.h"

#include <QImage>
#include <QString>

#include <mutex>
#include <optional>

// Runs the PP-FormulaNet graph (which decodes inside itself) once over a picture, turns the
// ids into text, tidies and repairs it and scores it. The process has one runner (shared());
// it loads the model on its first recognition and keeps it; a whole recognition, loading
// included, holds the runner's lock (not shared with the fast engine's runner).
//
// A load failure of present files is remembered and repeated for the life of the runner; a
// missing file is not, so placing the files makes the next recognition load them.
class PPFormulaRunner final
{
public:
    static constexpr int canvasSize = 384;

    static PPFormulaRunner& shared();

    // Loads from PPFormulaModelLocation::defaultDirectory(), looked up at every load attempt.
    PPFormulaRunner();
    // Loads from `directory` (tools and tests).
    explicit PPFormulaRunner(const QString& directory);
    PPFormulaRunner(const PPFormulaRunner&) = delete;
    PPFormulaRunner& operator=(const PPFormulaRunner&) = delete;

    // Blocks the calling thread; never call it on the GUI thread.
    RecognitionResult recognize(const QImage& image);

private:
    Expected<Done, EngineError> prepareIfNeeded();
    QString directory() const;

    std::optional<OrtSession> m_model;
    std::optional<PPFormulaTokenizer> m_tokenizer;
    std::optional<EngineError> m_loadError;
    std::mutex m_lock;
    QString m_directory; // empty: the default folder
};
