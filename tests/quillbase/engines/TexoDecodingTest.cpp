/*
 * Checks the greedy decoding loop, the choice of the next id, the joining of tokens into text and
 * the vocabulary reader, using in-memory tensors and small JSON files. For the stop rules a
 * scripted decoder plays the model: it returns logits that peak at a chosen id and records whether
 * each call was fed the start id and then the ids chosen before. The other decoding tests call the
 * single steps with small tables. The vocabulary tests write a tokenizer.json into their own
 * folder and compare the loaded map or the error text.
 */
#include "engines/TexoRunner.h"
#include "engines/TexoVocabulary.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

using Ids = QList<qint64>;

// Two-character tokens 4 ... 699 ("aa", "ab", ...), so that repeats of a few ids are long
// enough for the tandem-repeat check, plus the special tokens.
TexoVocabulary::Map pairVocabulary()
{
    TexoVocabulary::Map vocab{{0, "<s>"}, {1, "<pad>"}, {2, "</s>"}, {3, "<unk>"}};
    // The pairs are distinct up to id 679 ("zz"). The first letter then wraps, so 680 is "aa"
    // again; a case that needs distinct texts must stay below that, as the step cap does with its
    // last id 515.
    for (int id = 4; id < 700; ++id)
        vocab.insert(id, QString(QChar(u'a' + (id - 4) / 26 % 26)) + QChar(u'a' + (id - 4) % 26));
    return vocab;
}

// The ids `unit` repeated to `length`.
Ids cycle(const Ids& unit, int length)
{
    // The last copy may be cut short: cycle({4, 5, 6}, 5) is 4, 5, 6, 4, 5. The unit must not be
    // empty, or the modulo divides by zero.
    Ids ids;
    while (ids.size() < length)
        ids.append(unit[ids.size() % unit.size()]);
    return ids;
}

Ids range(qint64 first, int count)
{
    Ids ids;
    for (int i = 0; i < count; ++i)
        ids.append(first + i);
    return ids;
}

// Like the test-model decoder: at sequence length n the last row peaks at
// script[min(n - 1, size - 1)]. Counts its calls and checks what it is fed.
struct ScriptedDecoder
{
    // Needs at least one id. Past the end the last one repeats, so {7} means 7 for ever.
    Ids script;
    int vocabSize = 700;
    int calls = 0;
    bool fedCorrectly = true;

    // The returned function holds a pointer to this object, which must therefore outlive it.
    TexoRunner::LogitsSource source()
    {
        return [this](const Ids& ids) -> Expected<OrtTensor, EngineError> {
            ++calls;
            const qsizetype n = ids.size();
            // For script {4, 5, 6, 2} the third call must receive the start id, 4 and 5. A loop
            // that drops, repeats or reorders an id is caught here.
            Ids expected{TexoRunner::startId};
            for (qsizetype i = 0; i + 1 < n; ++i)
                expected.append(script[std::min(i, script.size() - 1)]);
            fedCorrectly = fedCorrectly && ids == expected;
            QList<float> logits(n * vocabSize, -10.0f);
            // Each row has its own peak, so a decoder that read a row other than the last would
            // pick an earlier id of the script.
            for (qsizetype row = 0; row < n; ++row)
                logits[row * vocabSize + script[std::min(row, script.size() - 1)]] = 10.0f;
            return OrtTensor::withFloats({1, n, vocabSize}, logits);
        };
    }
};

struct StopCase
{
    const char* name;
    Ids script;
    Ids generated;
    // Counts the call whose id ended the decoding, even where that id is not kept: {4, 5, 6, 2}
    // gives three ids after four calls. The tandem and step cap stops keep their last id, so there
    // both numbers agree.
    int calls;
};

// GoogleTest finds this overload by argument lookup; without it a failing case would be printed as
// raw bytes.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class TexoStopRules : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(TexoStopRules, DecodeStopsWhereExpected)
{
    const StopCase& c = GetParam();
    ScriptedDecoder decoder{c.script};
    const auto generated = TexoRunner::decode(decoder.source(), pairVocabulary());
    ASSERT_TRUE(generated.hasValue());
    EXPECT_EQ(*generated, c.generated);
    // A loop that ran on and trimmed its result afterwards would return the same ids, but not with
    // the same number of calls.
    EXPECT_EQ(decoder.calls, c.calls);
    EXPECT_TRUE(decoder.fedCorrectly);
}

// 16 two-character ids make a 32-character unit: two copies at 32 ids come before the first
// check, three copies at 48 are caught. A period of 21 ids is caught only at 168 (twice 84),
// the first multiple of 8 that holds an even number of periods.
INSTANTIATE_TEST_SUITE_P(
    Rules, TexoStopRules,
    ::testing::Values(
        StopCase{"EndId", {4, 5, 6, 2}, {4, 5, 6}, 4},
        StopCase{"EndIdFirst", {2}, {}, 1},
        StopCase{"TwentiethIdenticalId", {7}, Ids(19, 7), 20},
        StopCase{"RunBrokenThenRestarted", cycle({7}, 10) + Ids{8} + Ids(30, 7), cycle({7}, 10) + Ids{8} + Ids(19, 7), 31},
        StopCase{"TandemNotCheckedBefore40", cycle(range(4, 16), 48) + Ids{2}, cycle(range(4, 16), 48), 48},
        StopCase{"TandemTwiceAt40", cycle(range(4, 20), 1000), cycle(range(4, 20), 40), 40},
        StopCase{"TandemOnlyAtMultiplesOf8", cycle(range(4, 21), 1000), cycle(range(4, 21), 168), 168},
        StopCase{"StepCap", range(4, 600), range(4, 512), 512}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(TexoDecoding, ErrorsOfTheSourcePassThrough)
{
    const EngineError error = EngineError::other(QStringLiteral("运行失败"));
    const auto result = TexoRunner::decode([&](const Ids&) -> Expected<OrtTensor, EngineError> { return error; },
                                           pairVocabulary());
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), error);
}

TEST(TexoDecoding, MalformedLogitsAreRefused)
{
    // Both entry points must give this same error: the step that reads the last row, and the whole
    // decoding whose first call gets the bad tensor.
    const EngineError malformed = RecognitionError::malformedResponse(QStringLiteral("解码器输出的 logits 形状不对"));
    const QList<OrtTensor> bad = {
        OrtTensor::withFloats({}, {1.0f}),                     // rank 0
        OrtTensor::withFloats({1, 0, 5}, {}),                  // no positions
        OrtTensor::withFloats({1, 3, 0}, {}),                  // no vocabulary
        OrtTensor::withFloats({1, 4}, {1, 2, 3, 4}),           // [1, V] read as 4 positions of 4
        OrtTensor::withFloats({1, 3, 4}, QList<float>(11, 0)), // one element short
        OrtTensor::withInt64s({1, 1, 3}, {1, 2, 3}),           // not floats
        OrtTensor::withFloats({1, 1, 3}, {}),                  // bool output: shape without elements
    };
    for (const OrtTensor& logits : bad) {
        const auto scores = TexoRunner::lastScores(logits);
        ASSERT_FALSE(scores.hasValue()) << logits.shape.size();
        EXPECT_EQ(scores.error(), malformed);
        const auto decoded = TexoRunner::decode([&](const Ids&) -> Expected<OrtTensor, EngineError> { return logits; },
                                                pairVocabulary());
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error(), malformed);
    }

    // Two rows of three values: the last row is the second half, 3, 4, 5.
    const auto last = TexoRunner::lastScores(OrtTensor::withFloats({1, 2, 3}, {0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(last.hasValue());
    EXPECT_EQ(QList<float>(last->begin(), last->end()), (QList<float>{3, 4, 5}));
    // A bare [V] tensor counts as one position, while the [1, 4] tensor above is refused.
    const auto vector = TexoRunner::lastScores(OrtTensor::withFloats({3}, {7, 8, 9}));
    ASSERT_TRUE(vector.hasValue());
    EXPECT_EQ(vector->size(), 3u);
}

// Comparing with NaN is false, so a plain search that began with the NaN at index 0 would stay
// there; {nan, 1, nan, 2} must give 3. With no usable score the answer is index 0.
TEST(TexoDecoding, ArgmaxTakesTheFirstLargestAndNeverNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<std::vector<float>, qsizetype>> cases = {
        {{1, 3, 3, 2}, 1},
        {{nan, 1, nan, 2}, 3},
        {{nan, nan}, 0},
        {{-inf, -inf}, 0},
        {{-inf, -1e30f}, 1},
        {{-1, inf, inf}, 1},
    };
    for (const auto& [scores, expected] : cases)
        EXPECT_EQ(TexoRunner::argmax(scores), expected);
}

TEST(TexoDecoding, DetokenizeKeepsControlWordsApart)
{
    const TexoVocabulary::Map vocab{{0, "<s>"}, {1, "<pad>"}, {2, "</s>"}, {3, "<unk>"}, {4, "\\frac"}, {5, "{"},
                                    {6, "}"}, {7, "a"}, {8, "\\alpha"}, {9, "x"}, {10, "2"}, {11, " b "},
                                    {12, "\\"}, {13, "\\,"}};
    // A space goes in just where a letter would lengthen a control word: \alpha before x, but not
    // before 2, a brace or another backslash. Skipped ids between the two do not hide the need for
    // it.
    const std::vector<std::pair<Ids, QString>> cases = {
        {{4, 5, 7, 6}, "\\frac{a}"},
        {{8, 9}, "\\alpha x"},
        {{8, 10}, "\\alpha2"},
        {{8, 8}, "\\alpha\\alpha"},
        {{0, 8, 1, 3, 9, 2, 99}, "\\alpha x"}, // specials and unknown ids are skipped
        {{12, 9}, "\\x"},                      // a lone backslash is no control word yet
        {{13, 9}, "\\,x"},
        {{11, 7}, "b a"},                      // trimmed at both ends only
        {{0, 2}, ""},
    };
    for (const auto& [ids, text] : cases)
        EXPECT_EQ(TexoRunner::detokenize(ids, vocab), text);
}

TEST(TexoDecoding, EndsInControlWord)
{
    // True when the text ends in a backslash and at least one ASCII letter. An accented letter or
    // a line break at the end makes it false, and a doubled backslash before the letters does not.
    const std::vector<std::pair<QString, bool>> cases = {
        {"\\alpha", true}, {"x+\\b", true}, {"\\alpha2", false}, {"\\", false}, {"alpha", false},
        {"", false}, {"\\\u00e9", false}, {"\\a\u00e9", false}, {"\\\\ab", true}, {"\\ab\r\n", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TexoRunner::endsInControlWord(text), expected) << text.toStdString();
}

class TexoVocabularyTest : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = m_folder + QStringLiteral("/tokenizer.json");
        EngineTest::writeBytes(path, bytes);
        return path;
    }

    QString m_folder = EngineTest::freshFolder(QStringLiteral("vocab"));
};

TEST_F(TexoVocabularyTest, ReadsVocabAndAddedTokens)
{
    // 5.0 is taken as id 5, while fractions, strings and booleans are skipped. The added token
    // without an id must not fall back to 0, which would replace "<s>", and "<pad>" takes id 1
    // from "old".
    const QString path = write(R"({"model": {"vocab": {"a": 4, "b": 5.0, "half": 5.5, "text": "7", "flag": true,
                                                        "<s>": 0, "old": 1}},
                                   "added_tokens": [{"id": 1, "content": "<pad>"}, {"id": 9, "content": 3},
                                                    {"content": "<unk>"}, "junk", {"id": 2, "content": "</s>"}]})");
    const auto vocab = TexoVocabulary::load(path);
    ASSERT_TRUE(vocab.hasValue());
    EXPECT_EQ(*vocab, (TexoVocabulary::Map{{0, "<s>"}, {1, "<pad>"}, {2, "</s>"}, {4, "a"}, {5, "b"}}));

    const auto texts = TexoVocabulary::tokenTexts(m_folder);
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->size(), 5);
    EXPECT_TRUE(texts->contains(QStringLiteral("<pad>")));
    auto read = TexoVocabulary::tokenReader()(m_folder);
    ASSERT_TRUE(read.has_value());
    // Both lists are sorted because only their content is compared, not their order.
    read->sort();
    QStringList sorted = *texts;
    sorted.sort();
    EXPECT_EQ(*read, sorted);
    EXPECT_FALSE(TexoVocabulary::tokenReader()(m_folder + QStringLiteral("/nowhere")).has_value());
}

TEST_F(TexoVocabularyTest, ExactErrors)
{
    const auto description = [&](const QByteArray& bytes) {
        const auto vocab = TexoVocabulary::load(write(bytes));
        // A successful load gives an empty text, which matches none of the expected errors.
        return vocab ? QString() : vocab.error().localizedDescription();
    };
    EXPECT_EQ(description("[1, 2]"), QStringLiteral("返回内容无法解析：tokenizer.json 格式不对"));
    EXPECT_EQ(description(R"({"model": {"vocab": {"a": "4"}}, "added_tokens": []})"),
              QStringLiteral("返回内容无法解析：词表为空"));
    EXPECT_EQ(description("{}"), QStringLiteral("返回内容无法解析：词表为空"));

    // A file that cannot be parsed or read: its own reason, with the path.
    const QString broken = description("{\"model\": ");
    EXPECT_TRUE(broken.startsWith(m_folder + QStringLiteral("/tokenizer.json: "))) << broken.toStdString();
    const auto missing = TexoVocabulary::load(m_folder + QStringLiteral("/none.json"));
    ASSERT_FALSE(missing.hasValue());
    // An unreadable file is not a recognition error, unlike the malformed contents above.
    EXPECT_FALSE(missing.error().recognition().has_value());
    EXPECT_TRUE(missing.error().localizedDescription().startsWith(m_folder + QStringLiteral("/none.json: ")));
}

} // namespace
