// What the decoding steps feed the merged decoder and fetch from it, against a recording
// stand-in for the runtime: the first step without the cache, later ones with the newest id
// and the states of the step before, a whole-prefix run whenever the cache cannot serve.
#include "engines/TexoDecoderSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ids = QList<qint64>;
// Longer than the longest prefix fed in these tests, five ids, so encoder and decoder states
// always differ in shape and a mix-up can't go unnoticed.
constexpr qint64 encoderLength = 6;

QStringList mergedInputs()
{
    return QStringList{"input_ids", "encoder_hidden_states"} + TexoDecoderSteps::pastNames()
        + QStringList{"use_cache_branch"};
}

QStringList mergedOutputs()
{
    return QStringList{"logits"} + TexoDecoderSteps::presentNames();
}

// What a cached step asks for. The encoder presents are left out, because those of the last
// whole-prefix run are used again.
QStringList decoderPresents()
{
    return QStringList{"logits", "present.0.decoder.key", "present.0.decoder.value", "present.1.decoder.key",
                       "present.1.decoder.value"};
}

OrtTensor encoded()
{
    return OrtTensor::withFloats({1, encoderLength, 2}, QList<float>(encoderLength * 2, 0.5f));
}

// A state that tells where it came from: every element is `tag`.
OrtTensor state(qint64 positions, float tag)
{
    // The number of positions is in the shape and the origin in the values, so one comparison
    // checks both.
    return OrtTensor::withFloats({1, 16, positions, 24}, QList<float>(16 * positions * 24, tag));
}

// Records each run; answers with logits and whatever presents were asked for, tagged with the
// number of the run (decoder states over the positions fed so far).
struct Recorder
{
    // Keeps copies of what was passed, so the checks can look at a call after later steps have
    // run.
    struct Call
    {
        OrtTensorMap inputs;
        QStringList outputs;
    };
    std::vector<Call> calls;
    QStringList withheld;  // present names never returned
    int failAt = 0;        // the run (1-based) that fails
    qint64 positions = 0;  // decoder positions behind the states of the last answer

    TexoDecoderSteps::Run run()
    {
        // The function holds a pointer to this recorder, which therefore has to stay in place for
        // as long as the steps under test may call it.
        return [this](const OrtTensorMap& inputs, const QStringList& outputs) -> Expected<OrtTensorMap, EngineError> {
            // Recorded before the failure check, so a failing run also counts and keeps its place
            // in calls.
            calls.push_back({inputs, outputs});
            const int number = int(calls.size());
            if (number == failAt)
                return EngineError::other(QStringLiteral("推理失败"));
            const OrtTensor& ids = inputs["input_ids"];
            // Mirrors a real cache: a cached run adds its ids to the positions already there, a
            // run without the cache starts again from its own ids. After {0} there is 1 position,
            // the cached id 7 makes 2, and a fresh run over three ids sets 3.
            positions = inputs["use_cache_branch"].bools.value(0) ? positions + ids.shape[1] : ids.shape[1];
            OrtTensorMap out;
            for (const QString& name : outputs) {
                if (withheld.contains(name))
                    continue;
                if (name == QLatin1String("logits"))
                    out.insert(name, OrtTensor::withFloats({1, ids.shape[1], 3}, QList<float>(ids.shape[1] * 3, 0.0f)));
                else
                    out.insert(name, state(name.contains(QLatin1String("decoder")) ? positions : encoderLength, float(number)));
            }
            return out;
        };
    }
};

// A whole-prefix run still has to supply the past inputs, as the merged model declares them. They
// are zeros, with one position for decoder states and the encoder's full length for the others.
bool fedPlaceholders(const OrtTensorMap& in)
{
    for (const QString& name : TexoDecoderSteps::pastNames()) {
        const qint64 p = name.contains(QLatin1String("decoder")) ? 1 : encoderLength;
        if (in[name] != state(p, 0.0f))
            return false;
    }
    return true;
}

// The past states of a run: those the run `from` returned (encoder ones from the run `encoderFrom`).
bool fedStatesOf(const OrtTensorMap& in, qint64 positions, int from, int encoderFrom)
{
    // Decoder and encoder states are checked against different runs, since a cached step renews
    // only the decoder ones.
    for (const QString& name : TexoDecoderSteps::pastNames()) {
        const bool decoder = name.contains(QLatin1String("decoder"));
        if (in[name] != (decoder ? state(positions, float(from)) : state(encoderLength, float(encoderFrom))))
            return false;
    }
    return true;
}

void expectWholePrefix(const Recorder::Call& call, const Ids& ids, const QStringList& outputs)
{
    EXPECT_EQ(call.inputs["input_ids"], OrtTensor::withInt64s({1, ids.size()}, ids));
    EXPECT_EQ(call.inputs["use_cache_branch"], OrtTensor::withBools({1}, {false}));
    EXPECT_EQ(call.inputs["encoder_hidden_states"], encoded());
    EXPECT_TRUE(fedPlaceholders(call.inputs));
    EXPECT_EQ(call.outputs, outputs);
}

// Here from and encoderFrom count runs from 1, while calls is indexed from 0: calls[1] is the
// second run and is fed the states of run 1.
void expectNewestId(const Recorder::Call& call, qint64 id, qint64 positions, int from, int encoderFrom)
{
    EXPECT_EQ(call.inputs["input_ids"], OrtTensor::withInt64s({1, 1}, {id}));
    EXPECT_EQ(call.inputs["use_cache_branch"], OrtTensor::withBools({1}, {true}));
    EXPECT_EQ(call.inputs["encoder_hidden_states"], encoded());
    EXPECT_TRUE(fedStatesOf(call.inputs, positions, from, encoderFrom));
    EXPECT_EQ(call.outputs, decoderPresents());
}

TEST(TexoDecoderSteps, FeedsTheNewestIdWithTheStatesOfTheStepBefore)
{
    Recorder recorder;
    TexoDecoderSteps steps(mergedInputs(), mergedOutputs(), encoded(), TexoDecoderSteps::Cache::whenAvailable,
                           recorder.run());
    // Grows by one id per step, the case the cache is made for. The repeated 8 at the end shows
    // that a step is recognised by the growing prefix and not by a new id value.
    for (const Ids& ids : {Ids{0}, Ids{0, 7}, Ids{0, 7, 8}, Ids{0, 7, 8, 8}}) {
        const auto logits = steps.next(ids);
        ASSERT_TRUE(logits.hasValue());
        // Three scores for one position, as a single id is fed in each of these steps.
        EXPECT_EQ(logits->shape, (QList<qint64>{1, 1, 3}));
    }
    ASSERT_EQ(recorder.calls.size(), 4u);
    expectWholePrefix(recorder.calls[0], {0}, mergedOutputs());
    // The encoder states of the first run serve every later one.
    expectNewestId(recorder.calls[1], 7, 1, 1, 1);
    // The third run gets two decoder positions, tagged by run 2, next to encoder states still
    // tagged by run 1.
    expectNewestId(recorder.calls[2], 8, 2, 2, 1);
    expectNewestId(recorder.calls[3], 8, 3, 3, 1);
}

TEST(TexoDecoderSteps, RunsTheWholePrefixWhenTheCacheCannotServe)
{
    // Ids that do not extend the last ones by one.
    {
        Recorder recorder;
        TexoDecoderSteps steps(mergedInputs(), mergedOutputs(), encoded(), TexoDecoderSteps::Cache::whenAvailable,
                               recorder.run());
        // Two ids are added at once, then one, then the list shrinks. The first and last changes
        // can't use the cache, but the whole-prefix run 2 leaves states behind that serve the step
        // between them.
        for (const Ids& ids : {Ids{0}, Ids{0, 4, 5}, Ids{0, 4, 5, 6}, Ids{0, 4}})
            ASSERT_TRUE(steps.next(ids).hasValue());
        expectWholePrefix(recorder.calls[1], {0, 4, 5}, mergedOutputs());
        expectNewestId(recorder.calls[2], 6, 3, 2, 2);
        expectWholePrefix(recorder.calls[3], {0, 4}, mergedOutputs());
    }
    // A failed run, then a run that did not return every decoder state.
    {
        Recorder recorder;
        recorder.failAt = 2;
        TexoDecoderSteps steps(mergedInputs(), mergedOutputs(), encoded(), TexoDecoderSteps::Cache::whenAvailable,
                               recorder.run());
        ASSERT_TRUE(steps.next({0}).hasValue());
        const auto failed = steps.next({0, 4});
        ASSERT_FALSE(failed.hasValue());
        EXPECT_EQ(failed.error(), EngineError::other(QStringLiteral("推理失败")));
        // Longer by one than the failed prefix, but the failed run left no states, so the prefix
        // has to be run from the start.
        ASSERT_TRUE(steps.next({0, 4, 5}).hasValue());
        expectWholePrefix(recorder.calls[2], {0, 4, 5}, mergedOutputs());

        // From here on one decoder state is missing from the answers. Run 4 can still use the
        // complete states of run 3 and returns its logits; the gap only forces the step after it,
        // run 5, back to the whole prefix.
        recorder.withheld = {QStringLiteral("present.1.decoder.value")};
        ASSERT_TRUE(steps.next({0, 4, 5, 6}).hasValue());
        ASSERT_TRUE(steps.next({0, 4, 5, 6, 7}).hasValue());
        expectNewestId(recorder.calls[3], 6, 3, 3, 3);
        expectWholePrefix(recorder.calls[4], {0, 4, 5, 6, 7}, mergedOutputs());
    }
}

TEST(TexoDecoderSteps, WithoutTheCacheEveryStepRunsTheWholePrefix)
{
    struct Case
    {
        const char* what;
        QStringList outputs;
        TexoDecoderSteps::Cache cache;
    };
    // A single missing present, even an encoder one, is enough to give up the cache for the whole
    // session.
    QStringList onePresentShort = mergedOutputs();
    onePresentShort.removeAll(QStringLiteral("present.1.encoder.value"));
    const Case cases[] = {
        {"cache turned off", mergedOutputs(), TexoDecoderSteps::Cache::never},
        {"logits only", {"logits"}, TexoDecoderSteps::Cache::whenAvailable},
        {"a state missing", onePresentShort, TexoDecoderSteps::Cache::whenAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        TexoDecoderSteps steps(mergedInputs(), c.outputs, encoded(), c.cache, recorder.run());
        for (const Ids& ids : {Ids{0}, Ids{0, 9}, Ids{0, 9, 9}})
            ASSERT_TRUE(steps.next(ids).hasValue());
        ASSERT_EQ(recorder.calls.size(), 3u);
        // Without the cache the presents would be of no use, so only the logits are requested,
        // even where the model offers the states too.
        expectWholePrefix(recorder.calls[0], {0}, {"logits"});
        expectWholePrefix(recorder.calls[2], {0, 9, 9}, {"logits"});
    }
}

TEST(TexoDecoderSteps, MissingLogitsAreReported)
{
    Recorder recorder;
    const QStringList outputs{"scores", "extra"};
    // No output is called logits, and the cache inputs are absent as well, so the step runs
    // without the cache and then finds nothing to return.
    TexoDecoderSteps steps({"input_ids"}, outputs, encoded(), TexoDecoderSteps::Cache::whenAvailable, recorder.run());
    const auto logits = steps.next({0});
    ASSERT_FALSE(logits.hasValue());
    EXPECT_EQ(logits.error(), EngineError(RecognitionError::malformedResponse(QStringLiteral("解码器没有输出 logits"))));
    // All its outputs are fetched: the runtime names what it has.
    EXPECT_EQ(recorder.calls.at(0).outputs, outputs);
}

TEST(TexoDecoderSteps, CacheBranchNeedsEveryPastWithItsPresent)
{
    EXPECT_TRUE(TexoDecoderSteps::hasCacheBranch(mergedInputs(), mergedOutputs()));
    // Takes the list by value, so each check removes one name from a fresh full list.
    const auto without = [](QStringList names, const QString& name) {
        names.removeAll(name);
        return names;
    };
    // One gap at a time: the switch input, a past input, a present output, and finally the logits.
    // Any of them alone must rule the cache out.
    EXPECT_FALSE(TexoDecoderSteps::hasCacheBranch(without(mergedInputs(), "use_cache_branch"), mergedOutputs()));
    EXPECT_FALSE(TexoDecoderSteps::hasCacheBranch(without(mergedInputs(), "past_key_values.1.encoder.key"), mergedOutputs()));
    EXPECT_FALSE(TexoDecoderSteps::hasCacheBranch(mergedInputs(), without(mergedOutputs(), "present.0.decoder.value")));
    EXPECT_FALSE(TexoDecoderSteps::hasCacheBranch(mergedInputs(), without(mergedOutputs(), "logits")));
    EXPECT_EQ(TexoDecoderSteps::pastNames().first(), QStringLiteral("past_key_values.0.decoder.key"));
    // Pins the order: layer by layer, four states each, decoder before encoder and key before
    // value. Index 6 is thus the third state of layer 1.
    EXPECT_EQ(TexoDecoderSteps::pastNames().at(6), QStringLiteral("past_key_values.1.encoder.key"));
    EXPECT_EQ(TexoDecoderSteps::presentNames().last(), QStringLiteral("present.1.encoder.value"));
}

} // namespace
