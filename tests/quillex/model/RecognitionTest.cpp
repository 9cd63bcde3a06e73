#include "ModelFixture.h"

#include "engines/AIEngine.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "render/PreviewController.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

namespace {

using Confidence = EngineOutput::Confidence;

class RecognitionTest : public ModelFixture
{
};

TEST_F(RecognitionTest, StartUpWithEmptyHistoryIsReady)
{
    settings.setEngine(EngineKind::ppformula);
    AppModel& m = makeModel();
    EXPECT_TRUE(m.latex().isEmpty());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("就绪"));
    EXPECT_EQ(m.lastEngineName(), EngineKinds::title(EngineKind::ppformula));
    EXPECT_FALSE(m.selectedHistoryID());
    EXPECT_TRUE(m.image().isNull());
    EXPECT_EQ(m.previewStyle(), settings.previewStyle());
    EXPECT_EQ(m.preview().style(), settings.previewStyle());
}

TEST_F(RecognitionTest, StartUpRestoresNewestEntryWithAndWithoutPicture)
{
    history.add(QStringLiteral("a"), QStringLiteral("pa"), QStringLiteral("旧引擎"), picture());
    const HistoryItem newest = history.add(QStringLiteral("b"), QStringLiteral("pb"), QStringLiteral("新引擎"));
    {
        AppModel& m = makeModel();
        EXPECT_EQ(m.selectedHistoryID(), newest.id);
        EXPECT_EQ(m.latex(), QStringLiteral("b"));
        EXPECT_EQ(m.plainText(), QStringLiteral("pb"));
        EXPECT_EQ(m.lastEngineName(), QStringLiteral("新引擎"));
        EXPECT_TRUE(m.image().isNull());
        EXPECT_TRUE(m.imageSource().isEmpty());
        EXPECT_EQ(m.statusMessage(), QStringLiteral("已载入最近一条识别结果"));
    }
    history.remove(newest.id);
    AppModel& m = makeModel();
    EXPECT_EQ(m.latex(), QStringLiteral("a"));
    EXPECT_EQ(m.image().size(), QSize(40, 20));
    EXPECT_EQ(m.imageSource(), QStringLiteral("旧引擎 识别"));
}

TEST_F(RecognitionTest, RecognizeWithoutPictureAsksForOne)
{
    AppModel& m = makeModel();
    m.recognize();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("先截图、粘贴或拖入一张包含公式的图片"));
    EXPECT_FALSE(m.isRecognizing());
    settle();
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(RecognitionTest, ReadinessFailuresStartNothing)
{
    struct Case
    {
        EngineKind kind;
        QString key;
        bool opensSettings;
        QString error;
    };
    const QString ppFolder = TexoModelLocation::modelsRoot() + QStringLiteral("/ppformulanet");
    const Case cases[] = {
        {EngineKind::texo, QString(), true,
         QStringLiteral("快速识别的模型还没下载（约 80MB）。正在自动下载的话稍等片刻即可，或先切换到混排识别 / AI 引擎。")},
        {EngineKind::ppformula, QString(), false,
         QStringLiteral("混排识别的模型文件不在 ") + ppFolder
             + QStringLiteral("。把 model.onnx 和 tokenizer.json 放进去即可，或先切换别的引擎。")},
        {EngineKind::ai, QStringLiteral(" \t\u3000 "), true,
         QStringLiteral("当前使用 AI 引擎，但还没有填写 API Key。请在设置中配置，或切换到快速识别。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EngineKinds::rawValue(c.kind).toStdString());
        settings.setEngine(c.kind);
        settings.setApiKey(c.key);
        AppModel& m = makeModel();
        m.setImage(picture(), QStringLiteral("测试"), false);
        const QUuid token = m.recognitionToken();
        m.recognize();
        EXPECT_EQ(m.errorMessage(), c.error);
        EXPECT_EQ(m.showSettings(), c.opensSettings);
        EXPECT_FALSE(m.isRecognizing());
        EXPECT_EQ(m.recognitionToken(), token);
        settle();
        EXPECT_EQ(engines.count(), 0);
    }
}

TEST_F(RecognitionTest, InstalledLocalModelsPassTheirChecks)
{
    installLocalModels();
    settings.setAutoEnhance(false);
    AppModel& m = makeModel();
    for (EngineKind kind : {EngineKind::texo, EngineKind::ppformula}) {
        settings.setEngine(kind);
        startRun();
        EXPECT_EQ(engines.runs.last().kind, kind);
        EXPECT_FALSE(engines.runs.last().autoEnhance);
        engines.succeed(engines.count() - 1, output(QStringLiteral("x")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    }
}

TEST_F(RecognitionTest, SecondRecognizeWhileRunningStartsNothing)
{
    AppModel& m = makeModel();
    startRun();
    EXPECT_TRUE(m.isRecognizing());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("正在识别…"));
    const QUuid token = m.recognitionToken();
    m.setStatusMessage(QStringLiteral("别动"));
    m.recognize();
    m.setImage(picture(60, 30), QStringLiteral("第二张"), true); // shown, but no second run
    settle();
    EXPECT_EQ(engines.count(), 1);
    EXPECT_EQ(m.recognitionToken(), token);
    EXPECT_EQ(m.image().size(), QSize(60, 30));

    engines.succeed(0, output(QStringLiteral("a+b")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    // The entry keeps the picture the run was given.
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.image(history.items().first()).size(), QSize(40, 20));
}

TEST_F(RecognitionTest, ResultLandsAsSelectedEntryAndIsCopied)
{
    settings.setAutoEnhance(true);
    AppModel& m = makeModel();
    const QImage image = picture(50, 25);
    startRun(image);
    EXPECT_EQ(engines.at(0).kind, EngineKind::ai);
    EXPECT_EQ(engines.at(0).ai.apiKey, QStringLiteral("test-key"));
    EXPECT_TRUE(engines.at(0).autoEnhance);
    EXPECT_EQ(engines.at(0).image.size(), image.size());

    QSignalSpy latexSpy(&m, &AppModel::latexChanged);
    bool loadingDuringChange = false;
    QObject::connect(&m, &AppModel::latexChanged, [&] { loadingDuringChange = m.isLoadingContent(); });
    engines.succeed(0, output(QStringLiteral("\\frac{1}{2}")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));

    ASSERT_EQ(history.items().size(), 1);
    const HistoryItem entry = history.items().first();
    EXPECT_EQ(entry.latex, QStringLiteral("\\frac{1}{2}"));
    EXPECT_EQ(entry.plainText, QStringLiteral("plain \\frac{1}{2}"));
    EXPECT_EQ(entry.engine, QStringLiteral("假引擎"));
    EXPECT_EQ(history.image(entry).size(), QSize(50, 25));
    EXPECT_EQ(m.selectedHistoryID(), entry.id);
    EXPECT_EQ(m.latex(), entry.latex);
    EXPECT_EQ(m.plainText(), entry.plainText);
    EXPECT_EQ(m.lastEngineName(), QStringLiteral("假引擎"));
    EXPECT_EQ(latexSpy.count(), 1);
    EXPECT_TRUE(loadingDuringChange);
    EXPECT_FALSE(m.isLoadingContent());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别完成，LaTeX 已复制到剪贴板"));
    EXPECT_EQ(clipboardText(), QStringLiteral("\\frac{1}{2}"));
    EXPECT_FALSE(m.errorMessage());
}

TEST_F(RecognitionTest, StatusAndCopyFollowNoteConfidenceAndSetting)
{
    struct Case
    {
        const char* name;
        bool autoCopy;
        Confidence confidence;
        std::optional<QString> note;
        QString status;
        bool copied;
    };
    const Case cases[] = {
        {"highCopied", true, Confidence::high, std::nullopt, QStringLiteral("识别完成，LaTeX 已复制到剪贴板"), true},
        {"lowNotCopied", true, Confidence::low, std::nullopt, QStringLiteral("识别完成，未自动复制"), false},
        {"noteThenSuffix", true, Confidence::low, QStringLiteral("图像模糊，已增强"),
         QStringLiteral("图像模糊，已增强，未自动复制"), false},
        {"noteHigh", true, Confidence::high, QStringLiteral("注"), QStringLiteral("注，LaTeX 已复制到剪贴板"), true},
        {"autoCopyOff", false, Confidence::high, std::nullopt, QStringLiteral("识别完成"), false},
        {"autoCopyOffLow", false, Confidence::low, QStringLiteral("注"), QStringLiteral("注"), false},
    };
    AppModel& m = makeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setAutoCopy(c.autoCopy);
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        startRun();
        engines.succeed(engines.count() - 1, output(QString::fromLatin1(c.name), c.confidence, c.note));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
        EXPECT_EQ(m.statusMessage(), c.status);
        EXPECT_EQ(clipboardText(), c.copied ? QString::fromLatin1(c.name) : QStringLiteral("untouched"));
    }
}

TEST_F(RecognitionTest, FailureKeepsNoteAndHistory)
{
    const HistoryItem typed = history.add(QStringLiteral("x+1"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    m.setLatex(QStringLiteral("x+2")); // unsaved edit
    startRun();
    engines.fail(0, RecognitionError::server(503, QStringLiteral("忙")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别失败"));
    EXPECT_EQ(m.errorMessage(), RecognitionError::server(503, QStringLiteral("忙")).errorDescription());
    EXPECT_EQ(m.latex(), QStringLiteral("x+2"));
    EXPECT_EQ(m.selectedHistoryID(), typed.id);
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().latex, QStringLiteral("x+1"));
}

TEST_F(RecognitionTest, RemovingPictureDropsLateResultAndLateFailure)
{
    AppModel& m = makeModel();
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        startRun();
        const QUuid token = m.recognitionToken();
        m.removeImage();
        EXPECT_FALSE(m.isRecognizing());
        EXPECT_NE(m.recognitionToken(), token);
        if (succeeds)
            engines.succeed(engines.count() - 1, output(QStringLiteral("late")));
        else
            engines.fail(engines.count() - 1, RecognitionError::noTextFound());
        settle();
        EXPECT_TRUE(history.items().isEmpty());
        EXPECT_TRUE(m.latex().isEmpty());
        EXPECT_EQ(m.statusMessage(), QStringLiteral("已清除图片和公式"));
        EXPECT_FALSE(m.errorMessage());
    }
}

TEST_F(RecognitionTest, EditorChangesDuringRunLetResultLandAndSelectIt)
{
    enum class Change { newNote, selectOther, deleteSelected };
    for (Change change : {Change::newNote, Change::selectOther, Change::deleteSelected}) {
        SCOPED_TRACE(int(change));
        history.clear();
        const HistoryItem older = history.add(QStringLiteral("older"), QString(), QStringLiteral("手动编辑"));
        const HistoryItem newer = history.add(QStringLiteral("newer"), QString(), QStringLiteral("手动编辑"));
        AppModel& m = makeModel();
        startRun();
        switch (change) {
        case Change::newNote: m.newNote(); break;
        case Change::selectOther: m.selectHistory(older); break;
        case Change::deleteSelected: m.deleteHistory(newer); break;
        }
        EXPECT_TRUE(m.isRecognizing());
        engines.succeed(engines.count() - 1, output(QStringLiteral("result")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
        ASSERT_FALSE(history.items().isEmpty());
        EXPECT_EQ(history.items().first().latex, QStringLiteral("result"));
        EXPECT_EQ(m.selectedHistoryID(), history.items().first().id);
        EXPECT_EQ(m.latex(), QStringLiteral("result"));
    }
}

TEST_F(RecognitionTest, ResultSavesTypedNoteFirst)
{
    AppModel& m = makeModel();
    m.newNote();
    m.setLatex(QStringLiteral("typed"));
    m.scheduleSave();
    startRun();
    engines.succeed(0, output(QStringLiteral("recognised")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    ASSERT_EQ(history.items().size(), 2);
    EXPECT_EQ(history.items().at(0).latex, QStringLiteral("recognised"));
    EXPECT_EQ(history.items().at(1).latex, QStringLiteral("typed"));
    EXPECT_EQ(history.items().at(1).engine, QStringLiteral("手动编辑"));
    EXPECT_FALSE(model->hasPendingSave()); // the cancelled auto-save does not come back
    EXPECT_EQ(history.items().size(), 2);
}

TEST_F(RecognitionTest, EngineThatGivesNothingBackClearsBusyFlag)
{
    AppModel& m = makeModel();
    startRun();
    engines.at(0).promise->finish(); // no result: broken engine
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别失败"));
    EXPECT_TRUE(history.items().isEmpty());
}

TEST_F(RecognitionTest, ModelGoneBeforeResultIsHarmless)
{
    makeModel();
    startRun();
    model.reset();
    engines.succeed(0, output(QStringLiteral("late")));
    settle();
    EXPECT_TRUE(history.items().isEmpty());
}

TEST_F(RecognitionTest, QualityOfNewestPictureWins)
{
    // The older picture's measurement finishes last: it waits until the test lets it go.
    QSemaphore olderMayFinish;
    auto s = services();
    s.inspectImage = [&olderMayFinish](const QImage& image) -> std::optional<ImageQuality> {
        ImageQuality q;
        q.longEdge = std::max(image.width(), image.height());
        if (image.width() == 111)
            olderMayFinish.acquire();
        if (image.width() == 7)
            return std::nullopt;
        return q;
    };
    AppModel& m = makeModel(s);
    QSignalSpy spy(&m, &AppModel::imageQualityChanged);
    m.setImage(picture(111, 20), QStringLiteral("a"), false);
    m.setImage(picture(222, 20), QStringLiteral("b"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.imageQuality().has_value(); }, 2000));
    olderMayFinish.release();
    settle();
    ASSERT_TRUE(m.imageQuality());
    EXPECT_EQ(m.imageQuality()->longEdge, 222);

    m.setImage(picture(7, 20), QStringLiteral("c"), false);
    EXPECT_TRUE(m.imageQuality()); // the old value stays until the new one lands
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.imageQuality().has_value(); }, 2000));

    m.setImage(picture(111, 20), QStringLiteral("d"), false);
    m.removeImage(); // without a picture the measurement is absent at once, and stays so
    EXPECT_FALSE(m.imageQuality());
    olderMayFinish.release();
    settle();
    EXPECT_FALSE(m.imageQuality());
}

TEST_F(RecognitionTest, SetImageShowsAndAnnouncesPicture)
{
    AppModel& m = makeModel();
    QImage hiDpi = picture(80, 40);
    hiDpi.setDevicePixelRatio(2.0);
    m.setImage(hiDpi, QStringLiteral("剪贴板图片"), false);
    EXPECT_EQ(m.image().size(), QSize(80, 40));
    EXPECT_EQ(m.image().devicePixelRatio(), 1.0);
    EXPECT_EQ(m.imageSource(), QStringLiteral("剪贴板图片"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已载入剪贴板图片"));
    settle();
    EXPECT_EQ(engines.count(), 0);
    EXPECT_FALSE(m.selectedHistoryID());
    // The standard measurement is the fast engine's inspection, which needs no model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.imageQuality().has_value(); }, 3000));
}

TEST_F(RecognitionTest, RemoteEngineFromTheStandardFactory)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/chat/completions", chatReply(QStringLiteral("$$E=mc^2$$")));
    settings.setAiBaseURL(server.baseUrl());
    auto s = services();
    s.makeEngine = nullptr; // the standard factory
    AppModel& m = makeModel(s);
    m.setImage(picture(), QStringLiteral("测试"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 10000));
    ASSERT_FALSE(m.errorMessage()) << m.errorMessage()->toStdString();
    EXPECT_EQ(m.latex(), QStringLiteral("E=mc^2"));
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().engine, AIEngine(settings.aiConfiguration()).displayName());
    EXPECT_EQ(systemPrompt(server.requests().first()), AIEngine::defaultSystemPrompt());
}

TEST_F(RecognitionTest, CaptureRecognisesItsPictureAndIgnoresCancel)
{
    AppModel& m = makeModel();
    m.captureRegion();
    ASSERT_TRUE(captureCompletion);
    captureCompletion(QImage());
    EXPECT_TRUE(m.image().isNull());
    m.captureRegion();
    captureCompletion(picture());
    EXPECT_EQ(m.imageSource(), QStringLiteral("屏幕选区"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 2000));
}

TEST_F(RecognitionTest, SettingsChangesAreForwardedOneTurnLater)
{
    AppModel& m = makeModel();
    QSignalSpy spy(&m, &AppModel::settingsChanged);
    settings.setAutoCopy(false);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RecognitionTest, PreviewStyleGoesToSettingsAndPreview)
{
    AppModel& m = makeModel();
    PreviewStyle style;
    style.fontSize = 30;
    style.colorHex = QStringLiteral("#112233");
    style.lettersBold = true;
    QSignalSpy spy(&m, &AppModel::previewStyleChanged);
    m.setPreviewStyle(style);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(settings.previewStyle(), style);
    EXPECT_EQ(m.preview().style(), style);
}

} // namespace
