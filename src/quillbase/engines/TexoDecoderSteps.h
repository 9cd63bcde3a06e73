#pragma once

#include "core/Expected.h"
#include "engines/OrtTensor.h"
#include "engines/RecognitionEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The merged Texo decoder run step by step for the greedy loop, over one encoder output.
//
// Without the cache every step feeds the whole prefix with use_cache_branch false and zero
// past states, so a step costs more the longer the text. A decoder with a cache branch (it
// returns present.* for each of its past_key_values.* inputs) is run that way only for the
// first step; every later step feeds the newest id alone with use_cache_branch true and the
// previous step's decoder states as the past ones (the encoder states of the first step
// serve every step), so each step costs about the same. Both give the same logits. Only the
// outputs a step reads are fetched.
class TexoDecoderSteps final
{
public:
    enum class Cache { whenAvailable, never };

    // Runs the decoder on the inputs, fetching the named outputs.
    using Run = std::function<Expected<OrtTensorMap, EngineError>(const OrtTensorMap& inputs, const QStringList& outputs)>;

    static constexpr int layers = 2;
    static constexpr qint64 heads = 16;
    static constexpr qint64 headSize = 24;

    // For a decoder with these input and output names; `encoded` is the encoder's
    // last_hidden_state [1, L, D].
    TexoDecoderSteps(const QStringList& inputNames, const QStringList& outputNames, const OrtTensor& encoded,
                     Cache cache, Run run);

    // The logits for `ids` (the start id first). The cache serves a call whose ids extend the
    // previous call's by one; any other call runs the whole prefix.
    Expected<OrtTensor, EngineError> next(const QList<qint64>& ids);

    // True when the names show a cache branch: use_cache_branch and, for every past state, the
    // past input and its present output.
    static bool hasCacheBranch(const QStringList& inputNames, const QStringList& outputNames);

    // "past_key_values.<layer>.<part>.<kind>" in the decoder's order: layers 0 and 1, parts
    // "decoder" then "encoder", kinds "key" then "value".
    static const QStringList& pastNames();
    // The same states as outputs: "present.<layer>.<part>.<kind>".
    static const QStringList& presentNames();

private:
    void setPlaceholders();

    Run m_run;
    OrtTensorMap m_inputs;
    QStringList m_plainOutputs;  // a run without the cache
    QStringList m_firstOutputs;  // the first run with the cache: every state
    QStringList m_cachedOutputs; // later runs: the decoder states only
    OrtTensor m_decoderPlaceholder;
    OrtTensor m_encoderPlaceholder;
    bool m_usesCache = false;
    bool m_cached = false;
    qsizetype m_fed = 0; // ids behind the current past states
};
