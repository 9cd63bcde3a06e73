// The test-model kit honours the model contracts the local engines rely on: graph names,
// types and shapes, token emission, and the checks on what a runner feeds the decoder.
#include "OrtTestSupport.h"
#include "engines/OrtSession.h"
#include "ort_shim.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TestModels::Ids;

// Throws instead of returning an error, so a model that does not load fails the calling test at
// once and callers can use the session unchecked.
OrtSession open(const QString& path, qint32 threads = 1)
{
    auto session = OrtSession::create(path, threads);
    if (!session)
        throw std::runtime_error(session.error().errorDescription().toStdString());
    return std::move(session).value();
}

QString freshFolder()
{
    // The counter gives each call its own folder (kit-1, kit-2 and so on), so that models made by
    // one test never overwrite those of another. The folder itself is created later, by the
    // generator call.
    static int n = 0;
    return TestEnvironment::root() + QStringLiteral("/kit-%1").arg(++n);
}

QStringList stateNames(const char* prefix)
{
    // Eight names: for each layer the decoder key and value, then the encoder key and value. The
    // order is part of the contract, since the tests compare it with the graph's own input and
    // output order and cachedInputs pairs past and present names by index.
    QStringList names;
    for (int layer = 0; layer < 2; ++layer)
        for (const char* part : {"decoder", "encoder"})
            for (const char* kind : {"key", "value"})
                names.append(QStringLiteral("%1.%2.%3.%4").arg(prefix).arg(layer).arg(part, kind));
    return names;
}

QStringList pastNames()
{
    return stateNames("past_key_values");
}

QStringList presentNames()
{
    return stateNames("present");
}

OrtTensor zeros(qint64 p)
{
    // The graph fixes 16 heads of size 24; only the length p varies. One position takes 384
    // floats, 144 positions take 55296.
    return OrtTensor::withFloats({1, 16, p, 24}, QList<float>(16 * p * 24, 0.0f));
}

// What a correct runner feeds the decoder for the ids so far.
OrtTensorMap decoderInputs(const Ids& ids, const OrtTensor& encoded)
{
    // The encoder output is [1, length, width], so the length is its second dimension.
    const qint64 length = encoded.shape.size() >= 2 ? encoded.shape[1] : 0;
    OrtTensorMap in{{"input_ids", OrtTensor::withInt64s({1, ids.size()}, ids)},
                    {"encoder_hidden_states", encoded},
                    {"use_cache_branch", OrtTensor::withBools({1}, {false})}};
    // With the cache off, the decoder's past has length 1 and the encoder's past the encoder
    // length, 144 for a 384 canvas. Other lengths make the model emit 2.
    for (const QString& name : pastNames())
        in.insert(name, zeros(name.contains("decoder") ? 1 : length));
    return in;
}

// One step with the cache: the newest id, and the states a run returned as the past ones.
OrtTensorMap cachedInputs(qint64 id, const OrtTensor& encoded, const OrtTensorMap& states)
{
    OrtTensorMap in{{"input_ids", OrtTensor::withInt64s({1, 1}, {id})},
                    {"encoder_hidden_states", encoded},
                    {"use_cache_branch", OrtTensor::withBools({1}, {true})}};
    // Works because both name lists come from stateNames: index 0 is past_key_values.0.decoder.key
    // in one and present.0.decoder.key in the other.
    for (qsizetype i = 0; i < pastNames().size(); ++i)
        in.insert(pastNames()[i], states.value(presentNames()[i]));
    return in;
}

OrtTensorMap run(const OrtSession& session, const OrtTensorMap& inputs)
{
    auto out = session.run(inputs);
    if (!out)
        throw std::runtime_error(out.error().errorDescription().toStdString());
    return std::move(out).value();
}

// The largest difference between two float tensors of one shape (infinite for other shapes).
float largestDifference(const OrtTensor& a, const OrtTensor& b)
{
    // Infinity lets a shape mismatch fail every "less than" check of a caller, with no separate
    // shape comparison needed.
    if (a.shape != b.shape || a.floats.size() != b.floats.size())
        return std::numeric_limits<float>::infinity();
    float largest = 0;
    for (qsizetype i = 0; i < a.floats.size(); ++i)
        largest = std::max(largest, std::abs(a.floats[i] - b.floats[i]));
    return largest;
}

// The last position of logits [1, n, V] as [1, 1, V].
OrtTensor lastPosition(const OrtTensor& logits)
{
    const qint64 v = logits.shape.last();
    // For logits of shape [1, 3, 8] this skips (3 - 1) * 8 = 16 floats and copies the following 8.
    return OrtTensor::withFloats({1, 1, v}, logits.floats.mid((logits.shape[1] - 1) * v, v));
}

qint64 argmaxOfLast(const OrtTensor& logits)
{
    const qint64 v = logits.shape.last();
    const qint64 n = logits.shape[1];
    qint64 best = 0;
    // Scans only the row of the last position, floats 16 to 23 for shape [1, 3, 8]. The strict
    // comparison keeps the lowest id on a tie.
    for (qint64 i = 1; i < v; ++i)
        if (logits.floats[(n - 1) * v + i] > logits.floats[(n - 1) * v + best])
            best = i;
    return best;
}

OrtTensor encode(const OrtSession& encoder, int side)
{
    // A uniform picture is enough: the emitted ids depend on the encoder length, which follows
    // from the side, and not on what the picture shows.
    const auto out = encoder.run({{"pixel_values", OrtTensor::withFloats({1, 3, side, side},
                                                                         QList<float>(3 * side * side, 0.5f))}});
    if (!out)
        throw std::runtime_error(out.error().errorDescription().toStdString());
    return out->value("last_hidden_state");
}

// Greedy decoding as the engine does it, at most `limit` steps, stopping at the end id 2.
Ids decode(const OrtSession& decoder, const OrtTensor& encoded, int limit = 20)
{
    // Two lists are kept because the decoder's input must begin with the start id 0, while the
    // result holds only what was emitted. Each step runs the whole prefix again with the cache
    // off. For the list {4, 5, 7, 6, 2} that makes five runs and returns four ids, as the end id
    // is not added.
    Ids ids{0};
    Ids emitted;
    for (int step = 0; step < limit; ++step) {
        const auto out = decoder.run(decoderInputs(ids, encoded));
        if (!out)
            throw std::runtime_error(out.error().errorDescription().toStdString());
        const qint64 t = argmaxOfLast(out->value("logits"));
        if (t == 2)
            break;
        emitted.append(t);
        ids.append(t);
    }
    return emitted;
}

// The inputs that the model runs without, asked of the runtime directly (the binding would
// refuse a missing input itself): each must be none, or a runner that forgets one would pass.
std::string inputsNotNeeded(const QString& model, const OrtTensorMap& inputs)
{
    // The shim is called directly from here on, without OrtSession::create in between, so the
    // runtime has to be available first.
    if (!OrtSession::bootstrap())
        throw std::runtime_error("no runtime");
    void* session = nullptr;
    if (qlxh_create_session(model.toUtf8().constData(), 1, &session) != 0)
        throw std::runtime_error(qlxh_last_error());
    // The name belongs to the shim: it is copied into a QByteArray before it is handed back, since
    // the runs below still need it.
    const char* output = qlxh_output_name(session, 0);
    const QByteArray firstOutput(output);
    qlxh_free_name(output);

    QStringList notNeeded;
    // One run per input, each with that input left out and the others intact. A model with a
    // single input is therefore run with no inputs at all.
    for (const QString& left : inputs.keys()) {
        std::vector<QByteArray> names;
        std::vector<QlxhIO> records;
        names.reserve(inputs.size());
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
            if (it.key() == left)
                continue;
            const OrtTensor& t = it.value();
            names.push_back(it.key().toUtf8());
            // Picks the buffer that matches the element type; whatever is neither float nor int64
            // is taken as bool.
            const void* data = t.type == OrtDataType::Float ? static_cast<const void*>(t.floats.constData())
                : t.type == OrtDataType::Int64             ? static_cast<const void*>(t.int64s.constData())
                                                           : static_cast<const void*>(t.bools.constData());
            // The record only borrows its pointers: the name from names, the shape and data from
            // inputs. Both must stay alive and unchanged until qlxh_run returns.
            records.push_back({names.back().constData(), OrtDataTypes::rawValue(t.type),
                               reinterpret_cast<const int64_t*>(t.shape.constData()), int32_t(t.shape.size()),
                               const_cast<void*>(data), t.elementCount()});
        }
        // Only the name is filled in; a successful run sets the shape and data, which the caller
        // then has to free.
        QlxhIO out{firstOutput.constData(), 0, nullptr, 0, nullptr, 0};
        // Success is the bad outcome here: the model gave its first output although an input was
        // missing. The buffers are freed in this branch because only a successful run hands them
        // over.
        if (qlxh_run(session, records.data(), int(records.size()), &out, 1) == 0) {
            notNeeded.append(left);
            qlxh_free_buffer(const_cast<int64_t*>(out.shape));
            qlxh_free_buffer(out.data);
        }
    }
    qlxh_release_session(session);
    return notNeeded.join(", ").toStdString();
}

} // namespace

// Guards the other tests: if a graph ignored an input, a runner that forgot to feed it would go
// unnoticed.
TEST(TestModelsKit, EveryModelNeedsEveryInputItDeclares)
{
    const auto texo = TestModels::texoPair(freshFolder(), {4, 2});
    // As this is the only input, the one run leaves it out, so its name matters here and the
    // picture size does not.
    const OrtTensorMap pixels{{"pixel_values", OrtTensor::withFloats({1, 3, 64, 64}, QList<float>(3 * 64 * 64, 0.5f))}};
    EXPECT_EQ(inputsNotNeeded(texo.encoder, pixels), "");
    const OrtTensor encoded = encode(open(texo.encoder), 384);
    // The prefix {0, 4} is valid for the list {4, 2}. There are eleven inputs, the eight past
    // states and three others, hence eleven runs.
    EXPECT_EQ(inputsNotNeeded(texo.decoder, decoderInputs({0, 4}, encoded)), "");

    const auto pp = TestModels::ppFormulaNet(freshFolder(), {7});
    EXPECT_EQ(inputsNotNeeded(pp.model, {{"x", OrtTensor::withFloats({1, 1, 384, 384}, QList<float>(384 * 384))}}), "");

    const OrtTensorMap kit{{"x", OrtTensor::withFloats({1, 1}, {1})},
                           {"ids", OrtTensor::withInt64s({1}, {1})},
                           {"mask", OrtTensor::withBools({1}, {true})}};
    EXPECT_EQ(inputsNotNeeded(OrtTest::kindsModel(), kit), "");
}

// Walks through the whole contract of a default-sized pair: graph names in order, shapes, the
// emitted ids and the tokenizer file.
TEST(TestModelsKit, TexoPairHonoursTheContractAndEmitsTheIds)
{
    const auto texo = TestModels::texoPair(freshFolder(), {4, 5, 7, 6, 2});
    const OrtSession encoder = open(texo.encoder);
    const OrtSession decoder = open(texo.decoder);
    EXPECT_EQ(encoder.inputNames(), QStringList{"pixel_values"});
    EXPECT_EQ(encoder.outputNames(), QStringList{"last_hidden_state"});
    EXPECT_EQ(decoder.inputNames(), QStringList({"input_ids", "encoder_hidden_states"}) + pastNames()
                                        + QStringList{"use_cache_branch"});
    EXPECT_EQ(decoder.outputNames(), QStringList{"logits"} + presentNames());

    const OrtTensor encoded = encode(encoder, 384);
    // 144 positions for a side of 384, and 8 is the recipe's default width.
    EXPECT_EQ(encoded.shape, (QList<qint64>{1, 144, 8}));
    EXPECT_EQ(decode(decoder, encoded), (Ids{4, 5, 7, 6}));

    // Logits cover every position, over the whole vocabulary.
    const auto out = decoder.run(decoderInputs({0, 4, 5}, encoded));
    ASSERT_TRUE(out);
    // Three input ids give three positions. The vocabulary is 8 wide because the largest id in the
    // list is 7 and no width was set.
    EXPECT_EQ(out->value("logits").shape, (QList<qint64>{1, 3, 8}));

    // The tokenizer: specials under added_tokens, the rest under model.vocab.
    QFile file(texo.tokenizer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["model"].toObject()["vocab"].toObject()["\\frac"].toInt(), 4);
    // The four "<...>" tokens of the default vocabulary, sorted by id, which puts "</s>" at index
    // 2.
    EXPECT_EQ(root["added_tokens"].toArray().size(), 4);
    EXPECT_EQ(root["added_tokens"].toArray()[2].toObject()["content"].toString(), QStringLiteral("</s>"));
}

// Starts from inputs the decoder accepts and spoils one aspect per case. A failed check shows as
// the id 2 and not as a runtime error, so each of these runs must itself succeed; next throws if
// it does not.
TEST(TestModelsKit, TexoDecoderCutsShortWhatAWrongRunnerFeedsIt)
{
    const auto texo = TestModels::texoPair(freshFolder(), {4, 5, 6, 2});
    const OrtSession encoder = open(texo.encoder);
    const OrtSession decoder = open(texo.decoder);
    const OrtTensor encoded = encode(encoder, 384);
    auto next = [&](const OrtTensorMap& in) {
        const auto out = decoder.run(in);
        if (!out)
            throw std::runtime_error(out.error().errorDescription().toStdString());
        return argmaxOfLast(out->value("logits"));
    };
    // The baseline: the correct answer after {0, 4} is 5, so a 2 in the cases below can only come
    // from a check that failed.
    EXPECT_EQ(next(decoderInputs({0, 4}, encoded)), 5) << "the correct prefix";

    struct Case
    {
        const char* what;
        OrtTensorMap inputs;
    };
    OrtTensorMap wrongStart = decoderInputs({1, 4}, encoded);
    OrtTensorMap wrongPrefix = decoderInputs({0, 5}, encoded);
    // Turning the cache on makes the rest wrong: the ids are still a whole prefix and the past
    // states are still zero, while the cache branch wants one id and real states.
    OrtTensorMap cacheOn = decoderInputs({0, 4}, encoded);
    cacheOn["use_cache_branch"] = OrtTensor::withBools({1}, {true});
    // The four past tensors of a part share their length, as in the real export.
    OrtTensorMap pastTooLong = decoderInputs({0, 4}, encoded);
    OrtTensorMap encoderPastShort = decoderInputs({0, 4}, encoded);
    // All four tensors of a part change together, so the decoder's past becomes 2 long instead of
    // 1 in one case, and the encoder's 1 instead of 144 in the other.
    for (const QString& name : pastNames()) {
        if (name.contains("decoder"))
            pastTooLong[name] = zeros(2);
        else
            encoderPastShort[name] = zeros(1);
    }
    OrtTensorMap notZero = decoderInputs({0, 4}, encoded);
    // A single value out of 384 is enough to break the rule that the past must be all zero.
    notZero["past_key_values.0.decoder.key"].floats[5] = 1.0f;
    const Case cases[] = {{"start id not 0", wrongStart},          {"ids not the emitted ones", wrongPrefix},
                          {"use_cache_branch true", cacheOn},       {"decoder past longer than 1", pastTooLong},
                          {"encoder past not L", encoderPastShort}, {"past not zero", notZero}};
    for (const Case& c : cases)
        EXPECT_EQ(next(c.inputs), 2) << c.what;

    // Heads and head size are fixed by the graph: the runtime itself refuses others.
    OrtTensorMap badHeads = decoderInputs({0, 4}, encoded);
    // The data fits the shape (8 * 1 * 24 = 192 floats), so the number of heads is the only thing
    // wrong. Here the run itself fails instead of emitting 2.
    badHeads["past_key_values.0.decoder.key"] = OrtTensor::withFloats({1, 8, 1, 24}, QList<float>(8 * 24, 0.0f));
    EXPECT_FALSE(decoder.run(badHeads));
}

// The three lists belong to the sides 384, 512 and 640 in that order, and the decoder picks one by
// the length of the encoder output it is given.
TEST(TestModelsKit, TexoDecoderFollowsTheCanvasAndRepeatsItsLastId)
{
    TestModels::TexoRecipe recipe;
    recipe.sequences = {{7, 2}, {8, 8, 2}, {9}};
    const auto texo = TestModels::texoPair(freshFolder(), recipe);
    const OrtSession encoder = open(texo.encoder);
    const OrtSession decoder = open(texo.decoder);
    EXPECT_EQ(decode(decoder, encode(encoder, 384)), (Ids{7}));
    EXPECT_EQ(decode(decoder, encode(encoder, 512)), (Ids{8, 8}));
    // No end id: the last id forever.
    EXPECT_EQ(decode(decoder, encode(encoder, 640), 25), Ids(25, 9));
}

// Without the cache branch the present states disappear from the outputs, but the decoder still
// takes the same inputs, so decoderInputs serves it unchanged.
TEST(TestModelsKit, TexoDecoderWithoutCacheBranch)
{
    TestModels::TexoRecipe recipe;
    recipe.sequences = {{4, 5, 2}};
    recipe.cache = false;
    const auto texo = TestModels::texoPair(freshFolder(), recipe);
    const OrtSession decoder = open(texo.decoder);
    EXPECT_EQ(decoder.outputNames(), QStringList{"logits"});
    const OrtTensor encoded = encode(open(texo.encoder), 384);
    EXPECT_EQ(decode(decoder, encoded), (Ids{4, 5}));
    OrtTensorMap cacheOn = decoderInputs({0, 4}, encoded);
    cacheOn["use_cache_branch"] = OrtTensor::withBools({1}, {true});
    // With use_cache_branch false the same inputs would give 5; a 2 shows that the decoder rejects
    // the flag.
    EXPECT_EQ(argmaxOfLast(run(decoder, cacheOn).value("logits")), 2);
}

// Step by step with the cache and over the whole prefix without it: the same logits and the
// same states at every step, on the transformer-sized decoder.
TEST(TestModelsKit, TexoCacheBranchGivesTheLogitsOfTheWholePrefix)
{
    // Repeated ids (40 and 41 in both orders, 7 twice in a row) make the next id depend on the
    // position and not only on the id before it. 686 is the largest id that fits the vocabulary of
    // 687.
    const Ids wanted = {40, 41, 686, 41, 40, 7, 7, 9, 300, 2};
    const auto texo = TestModels::texoPair(freshFolder(), TestModels::TexoRecipe::realSize(wanted));
    const OrtSession decoder = open(texo.decoder, 2);
    const OrtTensor encoded = encode(open(texo.encoder, 4), 384);
    EXPECT_EQ(encoded.shape, (QList<qint64>{1, 144, 384}));

    Ids ids{0};
    // The first step has no states to pass on, so it runs with the cache off; its present states
    // then feed the first cached step.
    OrtTensorMap out = run(decoder, decoderInputs(ids, encoded));
    EXPECT_EQ(out.value("logits").shape, (QList<qint64>{1, 1, 687}));
    // Decoder states have one position per input id, so one after the start id; encoder states
    // have one per encoder position, so 144.
    EXPECT_EQ(out.value("present.1.decoder.value").shape, (QList<qint64>{1, 16, 1, 24}));
    EXPECT_EQ(out.value("present.0.encoder.key").shape, (QList<qint64>{1, 16, 144, 24}));
    Ids emitted;
    // The list gives nine ids before its end id; the cap of 20 stops the loop should the end id
    // never come.
    for (qint64 t = argmaxOfLast(out.value("logits")); t != 2 && emitted.size() < 20;
         t = argmaxOfLast(out.value("logits"))) {
        emitted.append(t);
        ids.append(t);
        const OrtTensorMap cached = run(decoder, cachedInputs(t, encoded, out));
        // The reference for this step. After the first id the prefix is {0, 40}, so its logits are
        // [1, 2, 687] while the cached run returns [1, 1, 687]; only the last position can be
        // compared.
        const OrtTensorMap whole = run(decoder, decoderInputs(ids, encoded));
        EXPECT_LT(largestDifference(cached.value("logits"), lastPosition(whole.value("logits"))), 1e-5f)
            << "step " << ids.size();
        // The cached run returns states for the whole prefix, not just for the new id, so the
        // shapes must agree as well as the values.
        for (const QString& name : presentNames())
            EXPECT_LT(largestDifference(cached.value(name), whole.value(name)), 1e-5f) << name.toStdString();
        // The next step builds on the cached states and not on those of the whole run, so an error
        // in them would carry through to later steps.
        out = cached;
    }
    EXPECT_EQ(emitted, wanted.first(wanted.size() - 1));
}

// The counterpart of the test for the cache-off checks: one correct cached step, then variations
// of it that the markers in the states must expose.
TEST(TestModelsKit, TexoCacheBranchCutsShortWrongStates)
{
    const auto texo = TestModels::texoPair(freshFolder(), {4, 5, 6, 7, 2});
    const OrtSession decoder = open(texo.decoder);
    const OrtTensor encoded = encode(open(texo.encoder), 384);
    // Two sets of genuine states: after the start id alone, and after 0 and 4. They let a case
    // pass states that are real but belong to another step.
    const OrtTensorMap afterStart = run(decoder, decoderInputs({0}, encoded));
    const OrtTensorMap afterFour = run(decoder, decoderInputs({0, 4}, encoded));
    const auto next = [&](const OrtTensorMap& in) { return argmaxOfLast(run(decoder, in).value("logits")); };
    // Baselines for both sets: id 5 on top of {0, 4} leads to 6, and id 4 on top of {0} leads to
    // 5.
    EXPECT_EQ(next(cachedInputs(5, encoded, afterFour)), 6) << "the right states";
    EXPECT_EQ(next(cachedInputs(4, encoded, afterStart)), 5) << "the right states one step earlier";

    struct Case
    {
        const char* what;
        OrtTensorMap inputs;
    };
    // Builds the accepted inputs anew for each case, so that one change never carries over into
    // the next.
    const auto changed = [&](const std::function<void(OrtTensorMap&)>& change) {
        OrtTensorMap in = cachedInputs(5, encoded, afterFour);
        change(in);
        return in;
    };
    const Case cases[] = {
        {"the whole prefix", changed([](OrtTensorMap& in) { in["input_ids"] = OrtTensor::withInt64s({1, 3}, {0, 4, 5}); })},
        {"another id", changed([](OrtTensorMap& in) { in["input_ids"] = OrtTensor::withInt64s({1, 1}, {6}); })},
        {"states of an earlier step", cachedInputs(5, encoded, afterStart)},
        {"zero states", changed([&](OrtTensorMap& in) {
             // The lengths are right, 2 for the two ids so far and 144 for the encoder, so only
             // the contents can give these states away.
             for (const QString& name : pastNames())
                 in[name] = zeros(name.contains("decoder") ? 2 : 144);
         })},
        {"zero encoder states", changed([](OrtTensorMap& in) { in["past_key_values.1.encoder.value"] = zeros(144); })},
        {"key and value swapped", changed([](OrtTensorMap& in) {
             // Both tensors have the same shape, so the runtime accepts the swap and only the
             // markers tell key from value. The same holds for the layers below.
             std::swap(in["past_key_values.0.decoder.key"], in["past_key_values.0.decoder.value"]);
         })},
        {"layers swapped", changed([](OrtTensorMap& in) {
             std::swap(in["past_key_values.0.decoder.key"], in["past_key_values.1.decoder.key"]);
         })},
    };
    // The accepted step answers 6, so a 2 here means the check caught the change.
    for (const Case& c : cases)
        EXPECT_EQ(next(c.inputs), 2) << c.what;
}

// The model returns the list as a whole in one run, the ids 0 and 2 included, with no decoding
// loop around it.
TEST(TestModelsKit, PPFormulaNetReturnsTheIds)
{
    const auto pp = TestModels::ppFormulaNet(freshFolder(), {0, 40, 41, 2}, {{40, "a"}, {41, "b"}});
    const OrtSession model = open(pp.model);
    EXPECT_EQ(model.inputNames(), QStringList{"x"});
    EXPECT_EQ(model.outputNames(), QStringList{"fetch_name_0"});
    const OrtTensor picture = OrtTensor::withFloats({1, 1, 384, 384}, QList<float>(384 * 384, -1.0f));
    const auto out = model.run({{"x", picture}});
    ASSERT_TRUE(out) << out.error().errorDescription().toStdString();
    EXPECT_EQ(out->value("fetch_name_0"), OrtTensor::withInt64s({1, 4}, {0, 40, 41, 2}));

    // The input size is fixed by the graph.
    EXPECT_FALSE(model.run({{"x", OrtTensor::withFloats({1, 1, 32, 32}, QList<float>(32 * 32, 0.0f))}}));

    QFile file(pp.tokenizer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject vocab = QJsonDocument::fromJson(file.readAll()).object()["model"].toObject()["vocab"].toObject();
    // A vocabulary passed in replaces the "t<id>" tokens completely: the ids 0 and 2 are in the
    // output but get no entry.
    EXPECT_EQ(vocab.size(), 2);
    EXPECT_EQ(vocab["b"].toInt(), 41);

    const auto renamed = TestModels::ppFormulaNet(freshFolder(), {5}, {}, QStringLiteral("ids"));
    EXPECT_EQ(open(renamed.model).outputNames(), QStringList{"ids"});
}

// Two requests the generator must refuse: an id of 700 when the logits are only 10 wide, and a
// kind it does not know. Its non-zero exit code becomes the exception in generate, before a
// tokenizer file is written.
TEST(TestModelsKit, GeneratorFailuresThrow)
{
    TestModels::TexoRecipe recipe;
    recipe.sequences = {{700}};
    recipe.vocabSize = 10;
    EXPECT_THROW(TestModels::texoPair(freshFolder(), recipe), std::runtime_error);
    EXPECT_THROW(TestModels::generate(freshFolder(), QJsonArray{QJsonObject{{"kind", "nonsense"}, {"file", "x.onnx"}}}),
                 std::runtime_error);
}
