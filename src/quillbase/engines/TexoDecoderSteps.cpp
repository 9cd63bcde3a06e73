/*
 * Drives a decoder one step at a time, reusing its key/value states when the model has a cache
 * branch. The constructor fixes the mode and the output lists; each next() call then takes the
 * whole id prefix and returns the logits. The first cached-mode run feeds the full prefix and
 * collects all states, later ones feed only the newest id. m_inputs carries the encoder output and
 * the states from step to step, so calls on one object must follow each other in order.
 */
#include "engines/TexoDecoderSteps.h"

namespace {

const QString idsName = QStringLiteral("input_ids");
const QString encodedName = QStringLiteral("encoder_hidden_states");
const QString cacheFlagName = QStringLiteral("use_cache_branch");
const QString logitsName = QStringLiteral("logits");

// Names look like "past_key_values.0.decoder.key". Both prefixes go through the same loops, so
// index i in pastNames() and presentNames() means the same state, which next() relies on.
QStringList stateNames(const char* prefix)
{
    QStringList names;
    for (int layer = 0; layer < TexoDecoderSteps::layers; ++layer) {
        for (const char* part : {"decoder", "encoder"}) {
            for (const char* kind : {"key", "value"}) {
                names.append(QStringLiteral("%1.%2.%3.%4")
                                 .arg(QLatin1String(prefix))
                                 .arg(layer)
                                 .arg(QLatin1String(part), QLatin1String(kind)));
            }
        }
    }
    return names;
}

bool isDecoderState(const QString& name)
{
    return name.contains(QLatin1String(".decoder."));
}

} // namespace

const QStringList& TexoDecoderSteps::pastNames()
{
    static const QStringList names = stateNames("past_key_values");
    return names;
}

const QStringList& TexoDecoderSteps::presentNames()
{
    static const QStringList names = stateNames("present");
    return names;
}

// One missing name is enough to refuse the cache; the decoder then gets the full prefix at every
// step.
bool TexoDecoderSteps::hasCacheBranch(const QStringList& inputNames, const QStringList& outputNames)
{
    if (!inputNames.contains(cacheFlagName) || !outputNames.contains(logitsName))
        return false;
    for (qsizetype i = 0; i < pastNames().size(); ++i) {
        if (!inputNames.contains(pastNames()[i]) || !outputNames.contains(presentNames()[i]))
            return false;
    }
    return true;
}

TexoDecoderSteps::TexoDecoderSteps(const QStringList& inputNames, const QStringList& outputNames,
                                   const OrtTensor& encoded, Cache cache, Run run)
    : m_run(std::move(run))
    , m_usesCache(cache == Cache::whenAvailable && hasCacheBranch(inputNames, outputNames))
{
    // The zero placeholders: 16 heads of 24 over one position for the decoder part, over the
    // encoder's L positions (0 when it has fewer than two dimensions) for the encoder part.
    const qint64 encoderLength = encoded.shape.size() >= 2 ? encoded.shape[1] : 0;
    // The element count must match the shape: 16 x 1 x 24 is 384 zeros. For an encoder length of
    // 144 the other placeholder holds 55296.
    m_decoderPlaceholder = OrtTensor::withFloats({1, heads, 1, headSize}, QList<float>(heads * headSize, 0.0f));
    m_encoderPlaceholder = OrtTensor::withFloats({1, heads, encoderLength, headSize},
                                                 QList<float>(heads * encoderLength * headSize, 0.0f));
    m_inputs.insert(encodedName, encoded);

    // A decoder without "logits" still runs: its outputs are all fetched and the missing
    // logits reported.
    m_plainOutputs = outputNames.contains(logitsName) ? QStringList{logitsName} : outputNames;
    if (m_usesCache) {
        m_firstOutputs = QStringList{logitsName} + presentNames();
        // Cached steps do not ask for the encoder states: those from the first run stay in
        // m_inputs.
        m_cachedOutputs = QStringList{logitsName};
        for (const QString& name : presentNames()) {
            if (isDecoderState(name))
                m_cachedOutputs.append(name);
        }
    }
}

void TexoDecoderSteps::setPlaceholders()
{
    // Also overwrites states left from an earlier sequence, so that a full-prefix run does not
    // start with old ones.
    for (const QString& name : pastNames())
        m_inputs.insert(name, isDecoderState(name) ? m_decoderPlaceholder : m_encoderPlaceholder);
}

Expected<OrtTensor, EngineError> TexoDecoderSteps::next(const QList<qint64>& ids)
{
    // Only the length is compared, so the caller must pass the previous ids with one appended.
    // After a run over 3 ids, a call with 4 feeds just the fourth; any other length starts again
    // with the full prefix.
    const bool extends = m_cached && ids.size() == m_fed + 1;
    if (extends) {
        m_inputs.insert(idsName, OrtTensor::withInt64s({1, 1}, {ids.last()}));
        m_inputs.insert(cacheFlagName, OrtTensor::withBools({1}, {true}));
    } else {
        m_inputs.insert(idsName, OrtTensor::withInt64s({1, ids.size()}, ids));
        m_inputs.insert(cacheFlagName, OrtTensor::withBools({1}, {false}));
        setPlaceholders();
    }
    // Until this run has returned every state, the next step runs the whole prefix.
    m_cached = false;

    // A failed run or missing logits returns with m_cached still false, so the next call rebuilds
    // the states from its whole prefix.
    auto outputs = m_run(m_inputs, !m_usesCache ? m_plainOutputs : extends ? m_cachedOutputs : m_firstOutputs);
    if (!outputs)
        return outputs.error();
    const auto logits = outputs->find(logitsName);
    if (logits == outputs->end())
        return EngineError(RecognitionError::malformedResponse(QStringLiteral("解码器没有输出 logits")));

    if (m_usesCache) {
        bool complete = true;
        for (qsizetype i = 0; i < presentNames().size(); ++i) {
            const auto present = outputs->find(presentNames()[i]);
            // This step's present state becomes the next step's past input, moved to spare a copy.
            if (present != outputs->end())
                m_inputs.insert(pastNames()[i], std::move(*present));
            else if (!extends || isDecoderState(presentNames()[i]))
                complete = false;
        }
        m_cached = complete;
        // The length of the whole prefix, not the number of ids fed in this run, since the next
        // call compares against it.
        m_fed = ids.size();
    }
    return std::move(*logits);
}
