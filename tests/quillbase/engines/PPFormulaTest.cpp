// The mixed engine: tokenizer, spacing clean-up, and the runner through the real ONNX Runtime.

#include "engines/PPFormulaEngine.h"
#include "engines/PPFormulaModelLocation.h"
#include "engines/PPFormulaPostProcess.h"
#include "engines/PPFormulaRunner.h"
#include "engines/PPFormulaTokenizer.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using EngineTest::failure;
using Ids = TestModels::Ids;

// The folder is part of the message, so tests can compare the full text and also see that the
// runner looked where it was told to.
QString missingText(const QString& folder)
{
    return QStringLiteral("接口配置有误：PP-FormulaNet 模型不在 ") + folder
        + QStringLiteral("。把 model.onnx 和 tokenizer.json 放进去就能用。");
}

TEST(PPFormulaTokenizer, ByteDecoderInvertsTheByteLevelTable)
{
    const QHash<char32_t, quint8> map = PPFormulaTokenizer::byteDecoder();
    ASSERT_EQ(map.size(), 256);
    // Printable bytes stand for themselves: 33 to 126, 161 to 172 and 174 to 255. The other 68
    // take the characters from U+0100 up, in byte order: 0 to 32 end at U+0120, 127 to 160 run
    // from U+0121 to U+0142, and 173 gets U+0143. The cases sit on the edges of these ranges.
    const std::vector<std::pair<char32_t, int>> cases = {
        {U'!', 33}, {U'~', 126}, {U'\u00a1', 161}, {U'\u00ac', 172}, {U'\u00ae', 174}, {U'\u00ff', 255},
        {U'\u0100', 0}, {U'\u010a', 10}, {U'\u0120', 32}, {U'\u0121', 127}, {U'\u0142', 160}, {U'\u0143', 173},
    };
    // The fallback 0xee is none of the expected bytes, so a missing character can't pass for byte
    // 0.
    for (const auto& [character, byte] : cases)
        EXPECT_EQ(map.value(character, 0xee), byte) << int(character);
    // A plain space is not in the table, since byte 32 is written as U+0120, and U+0144 is the
    // first character after the last one used.
    EXPECT_FALSE(map.contains(U' '));
    EXPECT_FALSE(map.contains(U'\u0144'));
}

TEST(PPFormulaTokenizer, DecodesBytesAndSkipsMarkupTokens)
{
    PPFormulaTokenizer tokenizer;
    tokenizer.charToByte = PPFormulaTokenizer::byteDecoder();
    tokenizer.idToToken = {{0, "<s>"}, {1, "</s>"}, {2, "<img>"}, {3, "<"}, {4, "a"}, {5, "\u0120b"}, {6, "\u010a"},
                           {7, "\u00c3\u00a9"}, {8, "\u00e4"}, {9, "\u4e2d"}, {10, "<>"}, {11, "\\frac"}};
    // In {7} the characters U+00C3 and U+00A9 give the bytes C3 A9, which are one letter only when
    // decoded together. In {8, 4} the byte E4 opens a three-byte sequence that "a" can't continue.
    const std::vector<std::pair<Ids, QString>> cases = {
        {{4, 5}, "a b"},
        {{4, 6, 4}, "a\na"},
        {{0, 4, 2, 1, 99}, "a"},     // markup tokens and unknown ids are skipped
        {{3, 4, 10}, "<a<>"},        // "<" and "<>" are text
        {{7}, "\u00e9"},             // two byte characters make one UTF-8 letter
        {{8, 4}, "\ufffda"},         // a broken sequence becomes U+FFFD
        {{9, 11}, "\u4e2d\\frac"},   // a character without a byte stands for itself
    };
    for (const auto& [ids, text] : cases)
        EXPECT_EQ(tokenizer.decode(ids), text);
}

TEST(PPFormulaTokenizer, LoadErrors)
{
    const QString folder = EngineTest::freshFolder("pp-tokenizer");
    // Rewrites the same file before each load, so the cases don't depend on one another.
    const auto load = [&](const QByteArray& bytes) {
        EngineTest::writeBytes(folder + "/tokenizer.json", bytes);
        return PPFormulaTokenizer::load(folder + "/tokenizer.json");
    };
    const QString badLayout = QStringLiteral("返回内容无法解析：tokenizer.json 格式不对");
    // A top level that is no object, a missing model, and a vocab that is an array instead of an
    // object all give the same layout error.
    for (const QByteArray& bytes : {QByteArray("[]"), QByteArray("{}"), QByteArray(R"({"model": {"vocab": []}})")})
        EXPECT_EQ(load(bytes).error().localizedDescription(), badLayout);
    // The layout is right here, but neither "1" nor null is a numeric id, so both entries drop
    // out. The added token does not fill the gap, and the vocabulary counts as empty.
    EXPECT_EQ(load(R"({"model": {"vocab": {"a": "1", "b": null}}, "added_tokens": [{"id": 3, "content": "c"}]})")
                  .error()
                  .localizedDescription(),
              QStringLiteral("返回内容无法解析：PP-FormulaNet 词表为空"));
    // Text that is not JSON at all fails earlier, and that error carries no recognition error
    // inside it, unlike the layout errors above.
    EXPECT_FALSE(load("{\"model").error().recognition().has_value()); // the parser's own error

    const auto loaded = load(R"({"model": {"vocab": {"a": 4, "b": "5"}}, "added_tokens": [{"id": 9, "content": "c"}]})");
    ASSERT_TRUE(loaded.hasValue());
    // One usable entry is enough. "b" is dropped because its id is a string, and the added token 9
    // is not taken into the table.
    EXPECT_EQ(loaded->idToToken, (QHash<qint64, QString>{{4, "a"}}));
    EXPECT_EQ(loaded->charToByte.size(), 256);
}

TEST(PPFormulaPostProcess, SqueezesSpacesButKeepsGroupsAndEscapes)
{
    // A space goes unless it carries meaning. "\alpha x" keeps it, because "\alphax" would be
    // another command, while "\frac {" can lose it before the brace. Text inside \text, \mathrm
    // and \operatorname groups is left alone, and an escaped space stays even though the plain one
    // in front of it goes.
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""},
        {"a + b", "a+b"},
        {"x = 1", "x=1"},
        {"1 2 3", "123"},
        {"x _ { 1 }", "x_{1}"},
        {"\\alpha x", "\\alpha x"},
        {"\\frac { a } { b }", "\\frac{a}{b}"},
        {"\\text{a b} + c", "\\text{a b}+c"},
        {"\\mathrm {d} x", "\\mathrm {d}x"},
        {"\\operatorname * {arg max}", "\\operatorname * {arg max}"},
        {"a \\ x", "a\\ x"},
        {"a\\\tb", "a\\ b"},              // an escaped tab comes back as an escaped space
        {"  \\beta  \n", "\\beta"},
        {"\\sin x + \\cos y", "\\sin x+\\cos y"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(PPFormulaPostProcess::normalize(input), expected) << input.toStdString();
}

TEST(PPFormulaModelLocation, FolderAndFiles)
{
    EXPECT_EQ(PPFormulaModelLocation::defaultDirectory(), TestEnvironment::modelDir() + "/ppformulanet");
    EXPECT_EQ(PPFormulaModelLocation::requiredFiles(), (QStringList{"model.onnx", "tokenizer.json"}));
    const QString folder = EngineTest::freshFolder("pp-location");
    EXPECT_FALSE(PPFormulaModelLocation::isInstalled(folder));
    EngineTest::writeBytes(folder + "/tokenizer.json", "12345");
    // One of the two files is not an installation, yet its 5 bytes already count towards the size.
    // With the 3 bytes of the other file the sum is 8.
    EXPECT_FALSE(PPFormulaModelLocation::isInstalled(folder));
    EXPECT_EQ(PPFormulaModelLocation::sizeOnDisk(folder), 5);
    EngineTest::writeBytes(folder + "/model.onnx", "123");
    // Only presence is checked: three bytes that are no model still count as installed, so damage
    // shows up later, when the runner loads the files.
    EXPECT_TRUE(PPFormulaModelLocation::isInstalled(folder));
    EXPECT_EQ(PPFormulaModelLocation::sizeOnDisk(folder), 8);
}

// Byte-level tokens: 4 "a", 5 " +", 6 " b", 7 "\begin{", 8 "x".
const TestModels::Vocabulary byteTokens = {{0, "<s>"}, {2, "</s>"}, {4, "a"}, {5, "\u0120+"}, {6, "\u0120b"},
                                           {7, "\\begin{"}, {8, "x"}};

TEST(PPFormulaRunner, RecognisesCleansAndScores)
{
    struct Case
    {
        Ids ids;
        QString outputName;
        QString latex;
        std::optional<QString> note;
    };
    // The first ids decode to "a + b" with the markup tokens 0 and 2 skipped, and the clean-up
    // squeezes that to "a+b". The last ids leave a brace open: that is still a result, not an
    // error, but it comes with a note and low confidence.
    const QList<Case> cases = {
        {{0, 4, 5, 6, 2}, "fetch_name_0", "a+b", std::nullopt},
        {{4, 5, 6}, "other", "a+b", std::nullopt}, // another output name: the first output is read
        {{7, 8}, "fetch_name_0", "\\begin{x",
         QStringLiteral("混排识别这次没能读干净（花括号不配对），建议换 AI 高精度或重截。")},
    };
    for (const Case& c : cases) {
        const auto model = TestModels::ppFormulaNet(EngineTest::freshFolder("pp"), c.ids, byteTokens, c.outputName);
        PPFormulaRunner runner(model.folder);
        const RecognitionResult result = runner.recognize(EngineTest::formulaPicture());
        ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
        EXPECT_EQ(result->latex, c.latex);
        EXPECT_EQ(result->plainText, c.latex);
        EXPECT_EQ(result->note, c.note);
        EXPECT_EQ(result->confidence, c.note ? EngineOutput::Confidence::low : EngineOutput::Confidence::high);
    }
}

TEST(PPFormulaRunner, Failures)
{
    const QImage picture = EngineTest::formulaPicture();

    // Only special tokens: nothing to read.
    const auto silent = TestModels::ppFormulaNet(EngineTest::freshFolder("pp"), {0, 2}, byteTokens);
    EXPECT_EQ(failure(PPFormulaRunner(silent.folder).recognize(picture)),
              QStringLiteral("没有在图里找到可识别的文字或公式"));
    // The same model would answer that nothing was found, so the different text shows that an
    // empty image is told apart from an unreadable one.
    EXPECT_EQ(failure(PPFormulaRunner(silent.folder).recognize(QImage())), QStringLiteral("图像为空，无法识别"));

    // Missing files are not remembered.
    const QString folder = EngineTest::freshFolder("pp-missing");
    // One runner serves the next three calls on purpose: it has to look at the folder again after
    // each failure for the last call to succeed.
    PPFormulaRunner runner(folder);
    EXPECT_EQ(failure(runner.recognize(picture)), missingText(folder));
    // With the tokenizer still absent, half an installation gives the same message as an empty
    // folder.
    EngineTest::writeBytes(folder + "/model.onnx", "");
    EXPECT_EQ(failure(runner.recognize(picture)), missingText(folder));
    TestModels::ppFormulaNet(folder, {4}, byteTokens);
    EXPECT_EQ(runner.recognize(picture)->latex, QStringLiteral("a"));

    // A damaged model is remembered, even once it is mended.
    const auto damaged = TestModels::ppFormulaNet(EngineTest::freshFolder("pp"), {4}, byteTokens);
    // Both files exist, so the check for missing files passes and the failure comes from loading
    // the model.
    EngineTest::writeBytes(damaged.model, "not a model");
    PPFormulaRunner damagedRunner(damaged.folder);
    const QString first = failure(damagedRunner.recognize(picture));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, missingText(damaged.folder));
    TestModels::ppFormulaNet(damaged.folder, {4}, byteTokens);
    // The files are good again, but this runner repeats its first error word for word; recovering
    // takes a new runner.
    EXPECT_EQ(failure(damagedRunner.recognize(picture)), first);

    // So is a tokenizer without a vocabulary.
    const auto noVocab = TestModels::ppFormulaNet(EngineTest::freshFolder("pp"), {4}, byteTokens);
    EngineTest::writeBytes(noVocab.tokenizer, "{}");
    PPFormulaRunner noVocabRunner(noVocab.folder);
    EXPECT_EQ(failure(noVocabRunner.recognize(picture)), QStringLiteral("返回内容无法解析：tokenizer.json 格式不对"));
    TestModels::writePPFormulaTokenizer(noVocab.tokenizer, byteTokens);
    EXPECT_EQ(failure(noVocabRunner.recognize(picture)), QStringLiteral("返回内容无法解析：tokenizer.json 格式不对"));
}

// The one test of this process that uses the shared runner.
TEST(PPFormulaEngine, RecognisesThroughTheSharedRunner)
{
    const PPFormulaEngine engine;
    EXPECT_EQ(engine.displayName(), QStringLiteral("混排识别"));
    const QString folder = PPFormulaModelLocation::defaultDirectory();
    // This call has to come before the model is written: it shows the message for missing files
    // and, as that failure is not remembered, leaves the shared runner able to load the files
    // afterwards. The default folder must hold no model when the test starts.
    EXPECT_EQ(failure(EngineTest::wait(engine.recognize(EngineTest::formulaPicture()))), missingText(folder));
    TestModels::ppFormulaNet(folder, {4, 5, 6}, byteTokens);
    const RecognitionResult result = EngineTest::wait(engine.recognize(EngineTest::formulaPicture()));
    ASSERT_TRUE(result.hasValue()) << failure(result).toStdString();
    EXPECT_EQ(*result, (EngineOutput{"a+b", "a+b", std::nullopt, EngineOutput::Confidence::high}));
}

} // namespace
