/*
 * Drives recognizeHandwritten and checks three things: the result in its future, the status line,
 * and that the formula being edited, its history entry and any recognition in progress are left
 * alone. Local kinds run on the fixture's fake engines, so a test starts the call, finishes the
 * recorded run by its index and then waits on the future. The remote kind goes to a loopback HTTP
 * server instead and never reaches the fakes. Settings, model files and history entries are put in
 * place before the call that depends on them.
 */
#include "ModelFixture.h"

#include "engines/AIEngine.h"
#include "model/RecognitionRun.h"

#include <QSignalSpy>

namespace {

class HandwritingTest : public ModelFixture
{
protected:
    // qWaitFor keeps processing events while it waits, so work posted back to the main thread can
    // still complete the future. Blocking on result() straight away would stop that delivery.
    static RecognitionResult wait(QFuture<RecognitionResult> future)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
        EXPECT_EQ(future.resultCount(), 1);
        return future.result();
    }
};

TEST_F(HandwritingTest, CleanedResultComesBackAndNothingElseMoves)
{
    installLocalModels();
    settings.setAutoEnhance(false);
    // Added before the model is made, so the model starts with this entry selected and its latex,
    // "kept", in the editor. The spy is created after the add and therefore counts only what the
    // handwriting calls change.
    const HistoryItem entry = history.add(QStringLiteral("kept"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    QSignalSpy saves(&history, &HistoryStore::itemsChanged);
    // Compared again at the end: a handwriting call must leave the token of the ordinary
    // recognition as it was.
    const QUuid token = m.recognition().token();

    for (EngineKind kind : {EngineKind::texo, EngineKind::ppformula}) {
        SCOPED_TRACE(EngineKinds::rawValue(kind).toStdString());
        auto future = m.recognition().recognizeHandwritten(picture(), kind);
        EXPECT_EQ(m.statusMessage(), QStringLiteral("正在识别手写公式…"));
        // Checked without any wait, so the engine has to be started inside the call itself. The
        // assertion also guards the index 0 used below.
        ASSERT_EQ(engines.count(), 1);
        EXPECT_EQ(engines.at(0).kind, kind);
        EXPECT_FALSE(engines.at(0).autoEnhance);
        // Cleaning touches only latex: the code fence, the \( \) pair and the spaces inside them
        // go, leaving \alpha^2. The plain text, note and low confidence must come back as the
        // engine gave them.
        EngineOutput out = output(QStringLiteral("```latex\n\\( \\alpha^2 \\)\n```"), EngineOutput::Confidence::low,
                                  QStringLiteral("注"));
        engines.succeed(0, out);
        const RecognitionResult result = wait(future);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->latex, QStringLiteral("\\alpha^2"));
        EXPECT_EQ(result->plainText, out.plainText);
        EXPECT_EQ(result->note, out.note);
        EXPECT_EQ(result->confidence, EngineOutput::Confidence::low);
        EXPECT_EQ(m.statusMessage(), QStringLiteral("手写公式已识别，插入编辑区即可继续编辑"));
        // Emptied so that index 0 names the second kind's run on the next pass.
        engines.runs.clear();
    }
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(history.items().size(), 1);
    EXPECT_EQ(m.latex(), QStringLiteral("kept"));
    EXPECT_EQ(m.selectedHistoryID(), entry.id);
    EXPECT_FALSE(m.isRecognizing());
    EXPECT_EQ(m.recognition().token(), token);
}

TEST_F(HandwritingTest, RunsBesideARecognition)
{
    installLocalModels();
    AppModel& m = makeModel();
    // The ordinary recognition becomes run 0 and the handwriting call run 1. They are finished in
    // the opposite order, to show that the handwriting result neither ends the ordinary run nor
    // lands in the editor.
    startRun();
    auto future = m.recognition().recognizeHandwritten(picture(), EngineKind::texo);
    ASSERT_EQ(engines.count(), 2);
    engines.succeed(1, output(QStringLiteral("h")));
    EXPECT_TRUE(wait(future));
    EXPECT_TRUE(m.isRecognizing());
    engines.succeed(0, output(QStringLiteral("r")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    EXPECT_EQ(m.latex(), QStringLiteral("r"));
}

TEST_F(HandwritingTest, NothingLeftAfterCleaningIsNoText)
{
    installLocalModels();
    AppModel& m = makeModel();
    auto future = m.recognition().recognizeHandwritten(picture(), EngineKind::ppformula);
    // A fence around nothing but blanks leaves an empty string after cleaning, which is reported
    // as noTextFound rather than as a successful empty formula.
    engines.succeed(0, output(QStringLiteral("```\n  \n```")));
    const RecognitionResult result = wait(future);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), EngineError(RecognitionError::noTextFound()));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("正在识别手写公式…"));
}

TEST_F(HandwritingTest, EngineErrorPassesThroughUnchanged)
{
    installLocalModels();
    AppModel& m = makeModel();
    auto future = m.recognition().recognizeHandwritten(picture(), EngineKind::texo);
    engines.fail(0, RecognitionError::network(QStringLiteral("断了")));
    const RecognitionResult result = wait(future);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), EngineError(RecognitionError::network(QStringLiteral("断了"))));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("正在识别手写公式…"));
}

TEST_F(HandwritingTest, ReadinessFailuresUseTheShortTexts)
{
    struct Case
    {
        EngineKind kind;
        EngineError error;
    };
    // A key of blanks alone counts as missing. installLocalModels is not called either, so all
    // three kinds fail their readiness check.
    settings.setApiKey(QStringLiteral("  "));
    // A missing local model is said as it is, not as a fault of the remote service's settings.
    const Case cases[] = {
        {EngineKind::texo, EngineError::other(QStringLiteral("快速识别的模型还没下载，请先在设置里完成下载，或改用其他引擎"))},
        {EngineKind::ppformula, EngineError::other(QStringLiteral("混排识别的模型文件不齐，或改用其他引擎"))},
        {EngineKind::ai, RecognitionError::missingAPIKey()},
    };
    AppModel& m = makeModel();
    for (const Case& c : cases) {
        // A marker text: a call refused for readiness must not even show the progress message.
        m.setStatusMessage(QStringLiteral("原样"));
        const RecognitionResult result = wait(m.recognition().recognizeHandwritten(picture(), c.kind));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(m.statusMessage(), QStringLiteral("原样"));
    }
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(HandwritingTest, RemoteEngineAsksWithTheHandwritingPrompt)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The reply is fenced and delimited like the local engines' output above, so the remote path
    // has to clean it too.
    server.route("/v1/chat/completions", chatReply(QStringLiteral("```latex\n\\(\\int_0^1 x\\,dx\\)\n```")));
    settings.setAiBaseURL(server.baseUrl() + QStringLiteral("/v1"));
    settings.setApiKey(QStringLiteral("hand-key"));
    AppModel& m = makeModel();

    const RecognitionResult result = wait(m.recognition().recognizeHandwritten(picture(), EngineKind::ai));
    ASSERT_TRUE(result) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\int_0^1 x\\,dx"));
    EXPECT_EQ(engines.count(), 0); // not the factory's engine with the default prompt

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(systemPrompt(server.requests().first()), AIEngine::handwritingSystemPrompt());
    // Without this check the comparison above would also pass if both prompts were the same text.
    EXPECT_NE(AIEngine::handwritingSystemPrompt(), AIEngine::defaultSystemPrompt());
    EXPECT_TRUE(history.items().isEmpty());
}

} // namespace
