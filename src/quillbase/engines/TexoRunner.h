#pragma once

#include "core/Expected.h"
#include "engines/ImageQuality.h"
#include "engines/OrtSession.h"
#include "engines/RecognitionEngine.h"
#include "engines/TexoDecoderSteps.h"
#include "engines/TexoVocabulary.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

// Runs the Texo model (image encoder, merged decoder, tokenizer) over a picture: up to three
// canvas sizes, greedy decoding (through the decoder's cache branch when it has one),
// cleaning and scoring; the best attempt wins. The process has one runner (shared()); it
// loads the model on its first recognition and keeps it. A whole recognition, loading
// included, holds the runner's lock.
//
// A runtime library that cannot be bound is remembered for the life of the runner. What is
// wrong with the files is not: a file missing, not the model (ModelFileCheck) or refused by
// the runtime (recorded per file version in ModelLoadFailures) is asked about at every
// recognition, so one after the files were replaced loads the model.
class TexoRunner final
{
public:
    static constexpr std::array<int, 3> canvasSizes{384, 512, 640};
    static constexpr qint64 startId = 0;
    static constexpr qint64 endId = 2;
    static constexpr int maxSteps = 512;
    static constexpr int maxRun = 20;            // the 20th identical id in a row ends the text
    static constexpr int repeatCheckFrom = 40;   // the tandem-repeat check, from 40 ids ...
    static constexpr int repeatCheckEvery = 8;   // ... at every 8th
    static constexpr int repeatMinUnit = 24;
    static constexpr int acceptedScore = 69;     // a score above this stops the canvas search

    // One decoding pass at one canvas side.
    struct Attempt
    {
        QString latex; // cleaned
        int score = 0;
        QStringList issues;
        ImageQuality quality;
        bool enhanced = false;
        int canvas = 0;
    };

    // The decoder's logits for the ids so far (the start id first).
    using LogitsSource = std::function<Expected<OrtTensor, EngineError>(const QList<qint64>& ids)>;

    static TexoRunner& shared();

    // Loads from TexoModelLocation::defaultDirectory(), looked up at every load attempt.
    TexoRunner();
    // Loads from `directory` (tools, tests and benchmarks); `cache` never: every step runs the
    // whole prefix (comparisons).
    explicit TexoRunner(const QString& directory,
                        TexoDecoderSteps::Cache cache = TexoDecoderSteps::Cache::whenAvailable);
    TexoRunner(const TexoRunner&) = delete;
    TexoRunner& operator=(const TexoRunner&) = delete;

    // Blocks the calling thread; never call it on the GUI thread.
    RecognitionResult recognize(const QImage& image, bool autoEnhance);

    // The greedy decoding loop and its stop rules: end id, the 20th identical id, a tandem
    // repeat of the text (checked at every 8th id from 40), 512 steps. Returns the ids
    // generated after the start id.
    static Expected<QList<qint64>, EngineError> decode(const LogitsSource& next, const TexoVocabulary::Map& vocab);

    // The scores of the last position of a logits tensor [1, n, V] (or [V]); a tensor too
    // short for its shape, without elements, of rank 0 or not of floats is malformed.
    static Expected<std::span<const float>, EngineError> lastScores(const OrtTensor& logits);
    // The index of the first largest score (NaN never wins; all NaN gives 0).
    static qsizetype argmax(std::span<const float> scores);

    // The token texts joined, special and unknown ids skipped; a control word followed by a
    // token that starts with a letter gets one space between. Trimmed.
    static QString detokenize(std::span<const qint64> ids, const TexoVocabulary::Map& vocab);
    // True when the text ends in a backslash and one or more ASCII letters.
    static bool endsInControlWord(QStringView text);

    // Time spent inside the runtime's runs, summed since the runner was made (benchmarks).
    std::chrono::nanoseconds runtimeTime() const { return std::chrono::nanoseconds(m_runtimeNs.load()); }

private:
    Expected<Done, EngineError> prepareIfNeeded();
    Expected<OrtSession, EngineError> load(const QString& path, qint32 threads);
    Expected<Attempt, EngineError> run(const QImage& image, int canvas, bool autoEnhance);
    Expected<OrtTensorMap, EngineError> timedRun(const OrtSession& session, const OrtTensorMap& inputs,
                                                 const QStringList& outputs);
    QString directory() const;

    std::optional<OrtSession> m_encoder;
    std::optional<OrtSession> m_decoder;
    TexoVocabulary::Map m_vocab;
    std::optional<EngineError> m_loadError;
    std::mutex m_lock;
    QString m_directory; // empty: the default folder
    TexoDecoderSteps::Cache m_cache = TexoDecoderSteps::Cache::whenAvailable;
    std::atomic<qint64> m_runtimeNs{0};
};
