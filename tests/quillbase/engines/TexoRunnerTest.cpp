// The fast engine end to end: the real ONNX Runtime running the test-model kit's Texo pairs.

#include "core/FileVersion.h"
#include "engines/LaTeXHealth.h"
#include "engines/ModelFileCheck.h"
#include "engines/ModelLoadFailures.h"
#include "engines/TexoModelLocation.h"
#include "engines/TexoEngine.h"
#include "engines/TexoRunner.h"
#include "engines/TexoVocabulary.h"
#include "l10n/L10n.h"

#include "EngineTestSupport.h"
#include "ModelFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <random>

namespace {

using Ids = TestModels::Ids;
using EngineTest::failure;

// The kit's default tokens (4 "\frac", 5 "{", 6 "}", 7 "a", 8 "b", 9 "x", 10 "2", 11 "+",
// 12 "=", 13 "^", 14 "_", 15 "\alpha") and tokens whose texts score as named.
enum Token : qint64 {
    // Ids below 4 are the special ones and leave no text; 2 ends a sequence. That is why the
    // sequences below close with a 2, except where a stop rule has to end them.
    frac = 4, open = 5, close = 6, a = 7, b = 8, x = 9, two = 10, plus = 11, equals = 12, caret = 13,
    beginA = 16, beginB = 17, beginX = 18, // 60: unbalanced braces and \begin
    tildeLeft = 19,                        // 40: narrow spaces and \left
    aTilde = 20,                           // 55: narrow spaces
    half = 21,                             // 50 when written twice: the whole formula repeated
};

// Each added token carries a whole fragment, so one or two ids are enough to reach a chosen score.
// half is 24 letters long and scores 50 only when written twice.
TestModels::Vocabulary scoringVocabulary()
{
    TestModels::Vocabulary v = TestModels::defaultTexoVocabulary();
    v.insert(beginA, "\\begin{a");
    v.insert(beginB, "\\begin{b");
    v.insert(beginX, "\\begin{x");
    v.insert(tildeLeft, "~\\left(");
    v.insert(aTilde, "a~");
    v.insert(half, "abcdefghijklmnopqrstuvwx");
    return v;
}

// A pair emitting `sequences`, copied into `folder`. Each kind is generated once per process
// (generation takes most of a second); tests damage their own copies.
TestModels::TexoModel texoPair(const QList<Ids>& sequences, const QString& folder = EngineTest::freshFolder("texo"))
{
    // Keyed by the sequences alone, because the vocabulary is the same for every pair made here; a
    // test that needs another recipe must call TestModels::texoPair() itself, or it would get a
    // pair made with this one. The map has no lock, so call this from the test's own thread,
    // before starting others.
    static QMap<QList<Ids>, TestModels::TexoModel> made;
    auto original = made.find(sequences);
    if (original == made.end()) {
        TestModels::TexoRecipe recipe;
        recipe.sequences = sequences;
        recipe.vocabulary = scoringVocabulary();
        original = made.insert(sequences, TestModels::texoPair(EngineTest::freshFolder("texo-original"), recipe));
    }
    const TestModels::TexoModel copy{folder, folder + "/encoder_model.onnx", folder + "/decoder_model_merged.onnx",
                                     folder + "/tokenizer.json"};
    QDir().mkpath(folder);
    for (const auto& [from, to] : {std::pair{original->encoder, copy.encoder}, std::pair{original->decoder, copy.decoder},
                                   std::pair{original->tokenizer, copy.tokenizer}}) {
        // QFile::copy() does not overwrite. Removing the target first lets a second call on the
        // same folder replace damaged files, which FilesThatAreNotTheModelAreNamedUntilMended
        // relies on.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            throw std::runtime_error("cannot copy " + from.toStdString());
    }
    return copy;
}

// The expected texts here and in the next two helpers are the Chinese ones, so a test that
// switches the shared language store to English has to set zhHans again before it ends.
QString lowNote(const QString& reason)
{
    return QStringLiteral("Texo 没能可靠还原这张图（") + reason + QStringLiteral("）。建议换「AI 高精度」，或把公式分小一点重截。");
}

QString missingText(const QString& folder)
{
    return QStringLiteral("接口配置有误：Texo 模型尚未下载（应在 ") + folder + QStringLiteral("）。请到设置里点“下载模型”。");
}

// For a file that parses as a graph but lacks a name the runner needs; the reason says which input
// or output.
QString wrongModelText(const QString& file, const QString& reason)
{
    return QStringLiteral("接口配置有误：") + file + QStringLiteral(" 不是快速识别的模型（") + reason
        + QStringLiteral("）。请到设置里点“下载模型”重新下载。");
}

// Checks the premise of the canvas cases without running a model. If the scoring changes, this
// fails too and shows that the tokens, not the runner, need another look.
TEST(TexoFixture, TokensScoreAsIntended)
{
    EXPECT_EQ(LaTeXHealth::evaluate("\\begin{a").score, 60);
    EXPECT_EQ(LaTeXHealth::evaluate("~\\left(").score, 40);
    EXPECT_EQ(LaTeXHealth::evaluate("a~").score, 55);
    EXPECT_EQ(LaTeXHealth::evaluate("abcdefghijklmnopqrstuvwxabcdefghijklmnopqrstuvwx").score, 50);
}

// One row of the table below: what the decoder emits at each canvas size, and the whole result
// expected from the attempts together.
struct CanvasCase
{
    const char* name;
    QList<Ids> sequences; // at 384, 512, 640; {1, 2} decodes to nothing and fails if ever run
    QString latex;
    EngineOutput::Confidence confidence;
    std::optional<QString> note;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CanvasCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const CanvasCase& c, std::ostream* os)
{
    *os << c.name;
}

class TexoCanvasRule : public ::testing::TestWithParam<CanvasCase>
{
};

TEST_P(TexoCanvasRule, KeepsTheBestAttempt)
{
    const CanvasCase& c = GetParam();
    const auto model = texoPair(c.sequences);
    TexoRunner runner(model.folder);
    const RecognitionResult result = runner.recognize(EngineTest::formulaPicture(), false);
    // A runner that went on after a clean attempt would meet {1, 2}, which fails, so the early
    // stop is tested by success alone.
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(result->latex, c.latex);
    EXPECT_EQ(result->plainText, c.latex);
    EXPECT_EQ(result->confidence, c.confidence);
    EXPECT_EQ(result->note, c.note);
}

// The attempts of the third case all score 60, and the first is kept. Those of the fourth score
// 40, 55 and 50, so the winner is neither the first nor the last; its note says 50% because one of
// the two characters in "a~" is a narrow space. The lambda turns the names into test names, which
// must be letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Scores, TexoCanvasRule,
    ::testing::Values(
        CanvasCase{"CleanFirstAttemptStops", {{frac, open, a, close, 2}, {1, 2}, {1, 2}}, "\\frac{a}",
                   EngineOutput::Confidence::high, std::nullopt},
        CanvasCase{"CleanSecondAttemptStops", {{beginA, 2}, {frac, open, a, close, 2}, {1, 2}}, "\\frac{a}",
                   EngineOutput::Confidence::high, std::nullopt},
        CanvasCase{"TiesKeepTheSmallestCanvas", {{beginA, 2}, {beginB, 2}, {beginX, 2}}, "\\begin{a",
                   EngineOutput::Confidence::low, lowNote("花括号不配对")},
        CanvasCase{"HighestScoreWins", {{tildeLeft, 2}, {aTilde, 2}, {half, half, 2}}, "a~",
                   EngineOutput::Confidence::low, lowNote("窄空格占 50%")}),
    [](const ::testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

TEST(TexoRunner, StopRulesThroughTheRuntime)
{
    // A decoder that repeats one id for ever: 19 copies reach the text.
    {
        // The sequence has no 2, so only the rule against repeats can end it.
        const auto model = texoPair({{a}});
        TexoRunner runner(model.folder);
        const RecognitionResult result = runner.recognize(EngineTest::formulaPicture(), false);
        ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
        EXPECT_EQ(result->latex, QString(19, u'a'));
        EXPECT_EQ(result->confidence, EngineOutput::Confidence::low);
        EXPECT_EQ(result->note, lowNote("连续重复 19 个字符"));
    }
    // 24 one-character ids written twice are caught at 48 ids; 600 ids without a repeat end
    // at the 512-step cap.
    const Ids unit = {a, b, x, two, plus, a, a, b, equals, x, caret, two, b, plus, x, a, equals, two, two, caret, b,
                      x, plus, equals};
    // One character for each of the 24 ids, so the length of the text tells how many ids were
    // kept.
    const QString unitText = QStringLiteral("abx2+aab=x^2b+xa=22^bx+=");
    Ids looping;
    // 240 ids, far more than the 48 at which the repeat should be seen; a rule that came late
    // would leave a longer text than two units.
    for (int i = 0; i < 10; ++i)
        looping += unit;
    Ids long600;
    // The standard fixes the output of mt19937 for a given seed, and the remainder is taken
    // directly because the library's distributions may differ between implementations. The
    // sequence is therefore the same everywhere, which matters, as another one might happen to
    // repeat.
    std::mt19937 random(7);
    for (int i = 0; i < 600; ++i)
        long600.append(Ids{a, b, x, two, plus, equals, caret}[random() % 7]);
    {
        const auto model = texoPair({looping});
        TexoRunner runner(model.folder);
        const RecognitionResult result = runner.recognize(EngineTest::formulaPicture(), false);
        ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
        EXPECT_EQ(result->latex, unitText + unitText);
    }
    {
        const auto model = texoPair({long600});
        TexoRunner runner(model.folder);
        const RecognitionResult result = runner.recognize(EngineTest::formulaPicture(), false);
        ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
        // Each of the seven tokens is one character long, so 512 characters mean 512 ids.
        EXPECT_EQ(result->latex.size(), 512);
    }
}

// The decoding loop over the transformer-sized pair through the runtime, step by step with
// the cache and over the whole prefix without it: the same ids, and the same scores at
// every step.
TEST(TexoRunner, TheCacheChangesNoTokenAndNoScore)
{
    // 90 ids from 4 to 686 (4 + 0..682), so no special id ends the decoding before the 2 appended
    // below.
    Ids wanted;
    std::mt19937 random(11);
    for (int i = 0; i < 90; ++i)
        wanted.append(4 + qint64(random() % 683));
    wanted.append(2);
    const auto model = TestModels::texoPair(EngineTest::freshFolder("texo-real"), TestModels::TexoRecipe::realSize(wanted));
    auto encoder = OrtSession::create(model.encoder, 4);
    auto decoder = OrtSession::create(model.decoder, 2);
    ASSERT_TRUE(encoder && decoder);
    // A flat picture is enough: both decodings read this one encoder output, and what counts is
    // whether they agree.
    const auto encoded = encoder->run({{"pixel_values", OrtTensor::withFloats({1, 3, 384, 384}, QList<float>(3 * 384 * 384, 0.3f))}});
    ASSERT_TRUE(encoded);
    // Gives an entry to each of the 687 ids, the same number of scores that is expected at every
    // step.
    TexoVocabulary::Map vocab;
    for (qint64 id = 0; id < 687; ++id)
        vocab.insert(id, id < 4 ? QStringLiteral("<s>") : QStringLiteral("t%1").arg(id));

    // Builds a new TexoDecoderSteps for each call, so the second decoding starts without anything
    // the first one stored. next() is given all ids so far in both modes; the steps object decides
    // what to feed the decoder. The inner callback turns a runtime error into an EngineError,
    // which is the type the steps expect.
    const auto decode = [&](TexoDecoderSteps::Cache cache, QList<QList<float>>& scores) {
        TexoDecoderSteps steps(decoder->inputNames(), decoder->outputNames(), encoded->value("last_hidden_state"), cache,
                               [&](const OrtTensorMap& in, const QStringList& out) -> Expected<OrtTensorMap, EngineError> {
                                   auto result = decoder->run(in, out);
                                   if (!result)
                                       return EngineError::other(result.error().errorDescription());
                                   return std::move(*result);
                               });
        return TexoRunner::decode(
            [&](const Ids& ids) {
                auto logits = steps.next(ids);
                // Keeps the scores for the newest position only. If they cannot be read, an empty
                // list is stored, so that the step still counts and the size check below reports
                // it.
                if (logits) {
                    const auto last = TexoRunner::lastScores(*logits);
                    scores.append(last ? QList<float>(last->begin(), last->end()) : QList<float>());
                }
                return logits;
            },
            vocab);
    };
    QList<QList<float>> cachedScores, plainScores;
    const auto cached = decode(TexoDecoderSteps::Cache::whenAvailable, cachedScores);
    const auto plain = decode(TexoDecoderSteps::Cache::never, plainScores);
    ASSERT_TRUE(cached.hasValue() && plain.hasValue());
    // The closing 2 is not part of the result, hence 90 ids and not 91.
    EXPECT_EQ(*cached, wanted.first(90));
    EXPECT_EQ(*plain, *cached);
    // Must hold before the loop, which indexes both lists by the same step.
    ASSERT_EQ(cachedScores.size(), plainScores.size());
    // One largest difference is collected over every step and id, so that a mismatch gives a
    // single figure instead of thousands of failures.
    float largest = 0;
    for (qsizetype step = 0; step < cachedScores.size(); ++step) {
        ASSERT_EQ(cachedScores[step].size(), 687);
        for (qsizetype i = 0; i < 687; ++i)
            largest = std::max(largest, std::abs(cachedScores[step][i] - plainScores[step][i]));
    }
    // Not zero: the two ways may add up floating-point numbers in a different order, which can
    // change the last digits.
    EXPECT_LT(largest, 1e-5f);
}

// Whole recognitions, stop rules included, give the same results either way; a decoder
// without a cache branch is decoded over the whole prefix.
TEST(TexoRunner, SameResultsWithAndWithoutTheCache)
{
    const Ids unit = {a, b, x, two, plus, a, a, b, equals, x, caret, two, b, plus, x, a, equals, two, two, caret, b,
                      x, plus, equals};
    Ids looping;
    for (int i = 0; i < 10; ++i)
        looping += unit;
    // One case for each way to finish: a clean end, a single repeated id, a repeated run of ids,
    // and three poor attempts of which the best is kept.
    const QList<QList<Ids>> cases = {
        {{frac, open, a, close, 2}}, {{a}}, {looping}, {{beginA, 2}, {aTilde, 2}, {half, half, 2}}};
    for (const QList<Ids>& sequences : cases) {
        const auto model = texoPair(sequences);
        const QImage picture = EngineTest::formulaPicture();
        // A new runner for each mode, so neither profits from what the other has loaded.
        const RecognitionResult cached = TexoRunner(model.folder).recognize(picture, false);
        const RecognitionResult plain = TexoRunner(model.folder, TexoDecoderSteps::Cache::never).recognize(picture, false);
        ASSERT_TRUE(cached.hasValue()) << failure(cached).toStdString();
        ASSERT_TRUE(plain.hasValue()) << failure(plain).toStdString();
        // Compares the whole outputs, not just the LaTeX.
        EXPECT_EQ(*cached, *plain);
    }

    TestModels::TexoRecipe recipe;
    recipe.sequences = {{frac, open, a, close, 2}};
    recipe.vocabulary = scoringVocabulary();
    recipe.cache = false;
    // Made directly by the kit: the local texoPair() knows pairs by their sequences only and would
    // return one with the cache branch.
    const auto withoutBranch = TestModels::texoPair(EngineTest::freshFolder("texo-plain"), recipe);
    const RecognitionResult result = TexoRunner(withoutBranch.folder).recognize(EngineTest::formulaPicture(), false);
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}"));
}

TEST(TexoRunner, NothingToReadIsNoTextFound)
{
    const QString noText = QStringLiteral("没有在图里找到可识别的文字或公式");
    // An immediate end, and special ids before the end: both leave no text, and the user is told
    // that nothing was found instead of getting an empty formula.
    for (const Ids& ids : {Ids{2}, Ids{1, 3, 0, 2}}) {
        const auto model = texoPair({ids});
        TexoRunner runner(model.folder);
        EXPECT_EQ(failure(runner.recognize(EngineTest::formulaPicture(), false)), noText);
    }
}

TEST(TexoRunner, MissingFilesAreNotRemembered)
{
    const QString folder = EngineTest::freshFolder("texo-missing");
    // The same runner serves the whole test, so a failure it remembered would show up in the last
    // recognition.
    TexoRunner runner(folder);
    const QImage picture = EngineTest::formulaPicture();
    EXPECT_EQ(failure(runner.recognize(picture, false)), missingText(folder));

    // Every required file counts, the tokenizer included.
    const auto model = texoPair({{frac, open, a, close, 2}}, folder);
    // Only the tokenizer goes; both graphs stay in place. The message is still the one for a model
    // that is not there, and it names the folder.
    QFile::rename(model.tokenizer, model.tokenizer + ".away");
    EXPECT_EQ(failure(runner.recognize(picture, false)), missingText(folder));

    // Once the files are there, the same runner loads them.
    QFile::rename(model.tokenizer + ".away", model.tokenizer);
    const RecognitionResult result = runner.recognize(picture, false);
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}"));
    // Even with the model loaded, a null picture is refused with its own message.
    EXPECT_EQ(failure(runner.recognize(QImage(), false)), QStringLiteral("图像为空，无法识别"));
}

// A graph that parses but is not the engine's (a server answered every file with a small
// model) is refused before the runtime loads it, saying which file and why; like a missing
// file it is not remembered, so the model downloaded again loads in the same process.
TEST(TexoRunner, AGraphThatIsNotTheEnginesIsRefusedUntilReplaced)
{
    const QImage picture = EngineTest::formulaPicture();
    const auto model = texoPair({{frac, open, a, close, 2}});
    // Keeps the good bytes in memory before the file is overwritten, so that the same path can be
    // mended later.
    QFile original(model.encoder);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray encoder = original.readAll();
    original.close();
    EngineTest::writeBytes(model.encoder, ModelFiles::onnxModel(65));

    TexoRunner runner(model.folder);
    EXPECT_EQ(failure(runner.recognize(picture, false)), wrongModelText("encoder_model.onnx", "没有输入 pixel_values"));
    // The same runner meets the same file again, now in English: the message follows the language
    // in force at the time of the call.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(failure(runner.recognize(picture, false)),
              QStringLiteral("Invalid API configuration: encoder_model.onnx is not the Fast Recognition model (no input pixel_values). "
                             "Download it again with “Download Model” in Settings."));
    L10nStore::shared().set(ResolvedLanguage::zhHans);

    EngineTest::writeBytes(model.encoder, encoder);
    const RecognitionResult result = runner.recognize(picture, false);
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}"));
}

// Files that are there but are not the model are named with what is wrong with them, and
// nothing of it is kept by the runner: once they are mended, the same runner loads them.
TEST(TexoRunner, FilesThatAreNotTheModelAreNamedUntilMended)
{
    const QImage picture = EngineTest::formulaPicture();
    const QString again = QStringLiteral("。请到设置里点“下载模型”重新下载。");
    // Bytes that are no graph, an empty file, valid JSON of the wrong shape, a vocabulary whose id
    // is a string, and JSON that is cut off. All five must give the same message, differing only
    // in the file name.
    const QList<std::pair<const char*, QByteArray>> damages = {
        {"encoder_model.onnx", "not a model"},
        {"decoder_model_merged.onnx", ""},
        {"tokenizer.json", "[1]"},
        {"tokenizer.json", R"({"model": {"vocab": {"a": "x"}}})"},
        {"tokenizer.json", "{\"model\""},
    };
    for (const auto& [file, bytes] : damages) {
        // A fresh copy for each damage, so that only one file is bad at a time.
        const auto model = texoPair({{frac, open, a, close, 2}});
        EngineTest::writeBytes(model.folder + '/' + file, bytes);
        TexoRunner runner(model.folder);
        EXPECT_EQ(failure(runner.recognize(picture, false)),
                  QStringLiteral("接口配置有误：") + file + QStringLiteral(" 不是有效的模型文件") + again)
            << file;

        // Writes good copies over the whole folder while the runner stays alive.
        texoPair({{frac, open, a, close, 2}}, model.folder);
        const RecognitionResult mended = runner.recognize(picture, false);
        ASSERT_TRUE(mended.hasValue()) << file << ": " << failure(mended).toStdString();
        EXPECT_EQ(mended->latex, QStringLiteral("\\frac{a}"));
    }
}

// A graph with the engine's names that the runtime refuses to load: the failure names the
// file and the runtime's reason in the interface language, and is kept for that version of
// the file (in the state folder, so for later runs too): the model is not installed until the
// file is replaced, and then the same runner loads it.
TEST(TexoRunner, AGraphTheRuntimeRefusesIsNotTheModelUntilReplaced)
{
    const QImage picture = EngineTest::formulaPicture();
    const auto model = texoPair({{frac, open, a, close, 2}});
    // Set aside under a name the model does not use, to be put back at the end.
    const QString good = model.encoder + QStringLiteral(".good");
    ASSERT_TRUE(QFile::copy(model.encoder, good));
    EngineTest::writeFaultyModel(model.encoder, QStringLiteral("encoder-unloadable"));
    // If the structural check already refused the file, the runner would never hand it to the
    // runtime, and the rest would test the wrong failure.
    ASSERT_TRUE(TexoModelLocation::isInstalled(model.folder)) << "the structure alone looks right";

    TexoRunner runner(model.folder);
    const QString first = failure(runner.recognize(picture, false));
    EXPECT_TRUE(first.startsWith(QStringLiteral("接口配置有误：encoder_model.onnx 无法被 ONNX Runtime 加载（"))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("）。请到设置里点“下载模型”重新下载。"))) << first.toStdString();
    // The name of the unknown operator must survive the shortening, because it is the useful part
    // of the reason.
    EXPECT_TRUE(first.contains(QStringLiteral("QuillexNoSuchOp"))) << first.toStdString();
    EXPECT_FALSE(first.contains(model.folder)) << "the runtime's reason, not its path";
    EXPECT_TRUE(first.contains(QStringLiteral("…）"))) << "a long reason is quoted by its start";

    EXPECT_FALSE(TexoModelLocation::isInstalled(model.folder));
    // Only the refused file is listed; the decoder and the tokenizer stay usable, so the fault is
    // pinned to one file.
    EXPECT_EQ(TexoModelLocation::unusableFiles(model.folder), QStringList{QStringLiteral("encoder_model.onnx")});
    const auto bad = TexoModelLocation::firstPresentUnusable(model.folder);
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->verdict.kind, ModelFileCheck::Verdict::Kind::unloadable);

    // Another runner (a later recognition, another process) is told without loading it.
    EXPECT_EQ(failure(TexoRunner(model.folder).recognize(picture, false)), first);
    L10nStore::shared().set(ResolvedLanguage::en);
    // The sentence around the reason is in English although the failure was first met in Chinese,
    // so the finished message is not what is kept.
    const QString english = failure(runner.recognize(picture, false));
    L10nStore::shared().set(ResolvedLanguage::zhHans);
    EXPECT_TRUE(english.startsWith(QStringLiteral("Invalid API configuration: encoder_model.onnx could not be loaded by ONNX Runtime (")))
        << english.toStdString();
    EXPECT_TRUE(english.endsWith(QStringLiteral("). Download it again with “Download Model” in Settings."))) << english.toStdString();

    // The record is a file of the state folder; a record read afresh knows the file.
    ModelLoadFailures reread(ModelLoadFailures::shared().file());
    // The record is looked up by path and version together, which is why a replaced file at the
    // same path is no longer held to be bad.
    EXPECT_TRUE(reread.reason(model.encoder, *FileVersion::of(model.encoder)).has_value());

    // QFile::rename() does not overwrite, so the bad file has to go first.
    ASSERT_TRUE(QFile::remove(model.encoder));
    ASSERT_TRUE(QFile::rename(good, model.encoder));
    // Asked before any recognition: the new version of the file is enough to lift the refusal,
    // without a successful load in between.
    EXPECT_TRUE(TexoModelLocation::isInstalled(model.folder));
    const RecognitionResult result = runner.recognize(picture, false);
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}"));
}

TEST(TexoRunner, MalformedGraphsAreReportedNotRead)
{
    const QString noState = QStringLiteral("返回内容无法解析：编码器输出的 last_hidden_state 不是有效的浮点张量");
    const QString badLogits = QStringLiteral("返回内容无法解析：解码器输出的 logits 形状不对");
    // File, kind of damage, expected message. The misnamed graphs fail the check of names. The
    // others pass it and load, and are found out only by their output: a state that is not made of
    // floats, or logits with no last row to take scores from.
    const QList<std::tuple<QString, QString, QString>> cases = {
        // Found before the runtime loads them: a graph without the names the runner uses.
        {"encoder_model.onnx", "encoder-misnamed", wrongModelText("encoder_model.onnx", "没有输出 last_hidden_state")},
        {"encoder_model.onnx", "encoder-int64", noState},
        {"encoder_model.onnx", "encoder-bool", noState},
        {"decoder_model_merged.onnx", "decoder-misnamed", wrongModelText("decoder_model_merged.onnx", "没有输入 input_ids")},
        {"decoder_model_merged.onnx", "decoder-rank0", badLogits},
        {"decoder_model_merged.onnx", "decoder-empty", badLogits},
    };
    for (const auto& [file, kind, expected] : cases) {
        const auto model = texoPair({{frac, open, a, close, 2}});
        EngineTest::writeFaultyModel(model.folder + '/' + file, kind);
        TexoRunner runner(model.folder);
        EXPECT_EQ(failure(runner.recognize(EngineTest::formulaPicture(), false)), expected) << kind.toStdString();
    }
}

TEST(TexoRunner, PictureQualityJoinsTheNote)
{
    const QImage faint = EngineTest::formulaPicture(240, 80, 150, 200);
    // Judges the picture without a model, which gives the note expected from the recognitions
    // below.
    const std::optional<ImageQuality> quality = TexoEngine::inspect(faint);
    ASSERT_TRUE(quality.has_value());
    ASSERT_EQ(quality->verdict, ImageQuality::Verdict::lowContrast);
    EXPECT_FALSE(TexoEngine::inspect(QImage()).has_value());

    const auto clean = texoPair({{frac, open, a, close, 2}});
    TexoRunner runner(clean.folder);
    // The model reads cleanly here, so the note is about the picture alone. Its wording depends on
    // whether enhancement was allowed, hence the two calls.
    EXPECT_EQ(runner.recognize(faint, false)->note, quality->note(false));
    EXPECT_EQ(runner.recognize(faint, true)->note, quality->note(true));

    const auto poor = texoPair({{beginA, 2}});
    TexoRunner poorRunner(poor.folder);
    // Both causes apply: the remark on the picture comes first, then the one on the result.
    EXPECT_EQ(poorRunner.recognize(faint, true)->note, *quality->note(true) + QStringLiteral("；") + lowNote("花括号不配对"));

    // In English the whole note is English: no translated reason inside a Chinese frame.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(poorRunner.recognize(faint, true)->note,
              QStringLiteral("Low-contrast image, enhanced before recognition; Texo could not read this picture reliably "
                             "(Unbalanced braces). Try “AI High Accuracy”, or capture the formula in smaller parts."));
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}

TEST(TexoRunner, ConcurrentRecognitionsAllComplete)
{
    const auto model = texoPair({{frac, open, a, close, 2}});
    // Nothing is loaded yet when the four calls start, so they may also meet in the first load,
    // not only in the decoding.
    TexoRunner runner(model.folder);
    const QImage picture = EngineTest::formulaPicture();
    QList<QFuture<RecognitionResult>> futures;
    // The runner is captured by reference because sharing one is the point; the picture is
    // captured by value, which for QImage copies no pixels.
    for (int i = 0; i < 4; ++i)
        futures.append(QtConcurrent::run([&runner, picture] { return runner.recognize(picture, false); }));
    for (auto& future : futures) {
        const RecognitionResult result = EngineTest::wait(future);
        ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
        EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}"));
    }
}

// The one test of this process that uses the shared runner (it keeps what it loads).
TEST(TexoEngine, RecognisesThroughTheSharedRunnerOnceTheModelIsThere)
{
    const TexoEngine engine(false);
    EXPECT_EQ(engine.displayName(), QStringLiteral("快速识别"));
    const QString folder = TestEnvironment::modelDir() + QStringLiteral("/texo");
    const QImage picture = EngineTest::formulaPicture();
    // Has to come before the model is put there. It also shows that the shared runner does not
    // remember a missing model, since the next recognition succeeds.
    EXPECT_EQ(failure(EngineTest::wait(engine.recognize(picture))), missingText(folder));

    texoPair({{frac, open, a, close, 2}, {1, 2}, {1, 2}}, folder);
    // A second engine object, this time with enhancement allowed; the good picture needs none, so
    // the expected output has no note.
    const RecognitionResult result = EngineTest::wait(TexoEngine(true).recognize(picture));
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(*result, (EngineOutput{"\\frac{a}", "\\frac{a}", std::nullopt, EngineOutput::Confidence::high}));
    // Ties the high confidence above to a full score.
    EXPECT_EQ(LaTeXHealth::evaluate(result->latex).score, 100);
}

} // namespace
