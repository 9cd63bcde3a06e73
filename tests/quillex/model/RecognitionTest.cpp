/*
 * Follows a recognition from the picture to the stored entry, and what happens when it is refused,
 * replaced, abandoned or fails. In most tests startRun() hands a picture to the model and leaves a
 * run waiting in `engines`, where the test decides when and how it answers. Answers arrive through
 * the event loop, so tests wait for the busy flag to drop, or settle before checking that nothing
 * happened. The run's token changes when a run is abandoned. Some tests use the standard engine
 * against a local HTTP server instead.
 */
#include "FullFileSystem.h"
#include "L10nTestSupport.h"
#include "ModelFixture.h"
#include "UnwrittenFifo.h"

#include "engines/AIEngine.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/RecognitionRun.h"
#include "render/PreviewController.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

namespace {

using Confidence = EngineOutput::Confidence;

// Adds nothing to the fixture; a type of its own gives these tests their suite name.
class RecognitionTest : public ModelFixture
{
};

// Secrets behind a keyring that answers only when the test lets it.
class SlowSecrets final : public SecretStore
{
public:
    // Blocks the calling thread until the gate is released, for ten seconds at most. After that
    // the read goes ahead anyway, so a test that forgets the release does not hang forever.
    Expected<std::optional<QString>, SecretError> read(const QString& account) override
    {
        gate.tryAcquire(1, 10000);
        return items.read(account);
    }
    // Saving does not pass the gate, so only reads are slow.
    Expected<Done, SecretError> save(const QString& value, const QString& account) override
    {
        return items.save(value, account);
    }
    Expected<Done, SecretError> remove(const QString& account) override { return items.remove(account); }

    MemorySecretStore items;
    // Starts without permits: each release() lets one read through.
    QSemaphore gate;
};

TEST_F(RecognitionTest, StartUpWithEmptyHistoryIsReady)
{
    // With no entry to restore, the engine name shown is the title of the engine chosen in the
    // settings, so one is set explicitly here.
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
    // The older entry has a picture and the newer one has none, so removing the newer one turns
    // the second start into the case with a picture.
    history.add(QStringLiteral("a"), QStringLiteral("pa"), QStringLiteral("旧引擎"), picture());
    const HistoryItem newest = history.add(QStringLiteral("b"), QStringLiteral("pb"), QStringLiteral("新引擎"));
    {
        // The inner scope ends the use of this reference before makeModel() is called again for
        // the second start.
        AppModel& m = makeModel();
        EXPECT_EQ(m.selectedHistoryID(), newest.id);
        EXPECT_EQ(m.latex(), QStringLiteral("b"));
        EXPECT_EQ(m.plainText(), QStringLiteral("pb"));
        EXPECT_EQ(m.lastEngineName(), QStringLiteral("新引擎"));
        EXPECT_TRUE(m.image().isNull());
        EXPECT_TRUE(m.imageSource().isEmpty());
        EXPECT_EQ(m.statusMessage(), QStringLiteral("已载入最近一条识别结果"));
    }
    // Makes "a" the newest entry, which the next model restores.
    history.remove(newest.id);
    AppModel& m = makeModel();
    EXPECT_EQ(m.latex(), QStringLiteral("a"));
    // The picture is read off the main thread: it comes a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.image().isNull(); }, 10000));
    // The size picture() gives when called without arguments.
    EXPECT_EQ(m.image().size(), QSize(40, 20));
    EXPECT_EQ(m.imageSource(), QStringLiteral("旧引擎 识别"));
}

// The newest entry's picture lies in the state folder: a FIFO in its place is never waited
// on, and start-up shows the note without a picture.
TEST_F(RecognitionTest, StartUpNeverWaitsOnTheNewestPicture)
{
    const HistoryItem newest = history.add(QStringLiteral("a"), QString(), QStringLiteral("旧引擎"), picture());
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does. A
    // reader that opened the path without checking would hang.
    const UnwrittenFifo fifo(history.imagePath(newest));
    AppModel& m = makeModel();
    EXPECT_EQ(m.latex(), QStringLiteral("a"));
    // First the background reads are finished, then what they posted to the main thread is
    // delivered. Without both steps the picture could still be on its way and the null check would
    // prove nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.image().isNull());
    EXPECT_FALSE(fifo.waitedOn());
}

// An entry start-up could not read: the rest is shown, and the user is told once, in the
// language in force, where the file holding it was kept.
TEST_F(RecognitionTest, StartUpSaysOnceThatEntriesCouldNotBeRead)
{
    const HistoryItem kept = history.add(QStringLiteral("kept"), QStringLiteral("kept"), QStringLiteral("e"));
    QFile file(history.historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Offset 1 is just after the opening bracket of the array, and the text ends in a comma, so
    // the file stays valid JSON. Only the new entry is unreadable, with an id that is not a UUID,
    // and "kept" follows it.
    bytes.insert(1, R"({"id":"7","latex":"lost"},)");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The store read its file earlier; loading again makes it meet the damaged entry before the
    // model is built.
    history.load();

    const LanguageScope english(ResolvedLanguage::en);
    AppModel& m = makeModel();
    settle();
    EXPECT_EQ(m.latex(), QStringLiteral("kept"));
    ASSERT_TRUE(m.errorMessage());
    // The wildcard stands for the part of the name that is not known beforehand. Exactly one copy
    // must exist, because the message names it.
    const QStringList copies = QDir(history.directory()).entryList({QStringLiteral("history.unreadable-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(*m.errorMessage(), QStringLiteral("History entries that could not be read: 1; the file holding them was kept as ")
                                     + history.directory() + QLatin1Char('/') + copies.first());
    // The unreadable entry is left out of the list and not replaced by an empty one.
    EXPECT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().id, kept.id);
}

TEST_F(RecognitionTest, RecognizeWithoutPictureAsksForOne)
{
    // The history is empty, so no picture was restored either.
    AppModel& m = makeModel();
    m.recognition().recognize();
    EXPECT_EQ(m.errorMessage(), QStringLiteral("先截图、粘贴或拖入一张包含公式的图片"));
    EXPECT_FALSE(m.isRecognizing());
    // Settling gives a run that was wrongly started the time to reach the engine before the count
    // is checked.
    settle();
    EXPECT_EQ(engines.count(), 0);
}

TEST_F(RecognitionTest, ReadinessFailuresStartNothing)
{
    struct Case
    {
        // One refusal for each engine: what the settings hold, whether the settings sheet opens
        // and at which pane, and the exact message.
        EngineKind kind;
        QString key;
        bool opensSettings;
        QString pane; // where the sheet opens: where the problem is mended
        QString error;
    };
    // The message names the folder where the files are looked for, so the expected text is built
    // from the same root.
    const QString ppFolder = TexoModelLocation::modelsRoot() + QStringLiteral("/ppformulanet");
    const Case cases[] = {
        {EngineKind::texo, QString(), true, QStringLiteral("texo"),
         QStringLiteral("快速识别的模型还没下载（约 80MB）。正在自动下载的话稍等片刻即可，或先切换到混排识别 / AI 引擎。")},
        {EngineKind::ppformula, QString(), false, QString(),
         QStringLiteral("混排识别的模型文件不在 ") + ppFolder
             + QStringLiteral("。把 model.onnx 和 tokenizer.json 放进去即可，或先切换别的引擎。")},
        {EngineKind::ai, QStringLiteral(" \t\u3000 "), true, QStringLiteral("ai"),
         QStringLiteral("当前使用 AI 引擎，但还没有填写 API Key。请在设置中配置，或切换到快速识别。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EngineKinds::rawValue(c.kind).toStdString());
        settings.setEngine(c.kind);
        // In the last case the key consists of a space, a tab and full-width spaces. It must count
        // as not filled in, so the check works on the trimmed key.
        settings.setApiKey(c.key);
        // A new model for each case, so no error, open sheet or pane is carried over from the one
        // before.
        AppModel& m = makeModel();
        m.setImage(picture(), LocalText::of(QStringLiteral("测试")), false);
        // The token is compared after the call: an unchanged one shows that the refusal came
        // before a run was begun.
        const QUuid token = m.recognition().token();
        m.recognition().recognize();
        EXPECT_EQ(m.errorMessage(), c.error);
        EXPECT_EQ(m.showSettings(), c.opensSettings);
        EXPECT_EQ(m.settingsPane(), c.pane);
        EXPECT_FALSE(m.isRecognizing());
        EXPECT_EQ(m.recognition().token(), token);
        settle();
        EXPECT_EQ(engines.count(), 0);
    }
}

// Files of the fast engine's model that are there but are not the model are named, with
// what is wrong with them: the model is not said to be missing.
TEST_F(RecognitionTest, AModelThatIsThereButIsNotTheModelIsSaidSo)
{
    // Begins from a complete installation and then spoils one file, so the refusal can only come
    // from that file.
    installLocalModels();
    const QString folder = TexoModelLocation::defaultDirectory();
    const QString encoder = folder + QStringLiteral("/encoder_model.onnx");
    struct Case
    {
        QByteArray encoder; // written in the encoder's place
        QString error;
    };
    // The decoder is a proper model file with the wrong inputs. In the encoder's place it passes
    // as a model but lacks pixel_values, while the HTML text in the second case is no model at
    // all; each gets its own message.
    QFile decoder(folder + QStringLiteral("/decoder_model_merged.onnx"));
    ASSERT_TRUE(decoder.open(QIODevice::ReadOnly));
    const Case cases[] = {
        {decoder.readAll(), QStringLiteral("encoder_model.onnx 不是快速识别的模型（没有输入 pixel_values）。请到设置里点“下载模型”重新下载。")},
        {"<html>captive portal</html>", QStringLiteral("encoder_model.onnx 不是有效的模型文件。请到设置里点“下载模型”重新下载。")},
    };
    settings.setEngine(EngineKind::texo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        QFile::remove(encoder);
        QFile file(encoder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.encoder), c.encoder.size());
        // Closed before the model is asked, so that all bytes are in the file when it is checked.
        file.close();
        AppModel& m = makeModel();
        m.setImage(picture(), LocalText::of(QStringLiteral("测试")), false);
        m.recognition().recognize();
        EXPECT_EQ(m.errorMessage(), c.error);
        EXPECT_TRUE(m.showSettings());
        EXPECT_EQ(m.settingsPane(), QStringLiteral("texo"));
        settle();
        EXPECT_EQ(engines.count(), 0);
    }
}

// A recognition asked for while the stored key is still on its way from the keyring waits
// for it, rather than asking the user for a key they have given.
TEST_F(RecognitionTest, AnAiRunWaitsForTheStoredKey)
{
    SlowSecrets slow;
    // Stored directly in the inner store, under the account name the settings read from.
    slow.items.save(QStringLiteral("sk-stored"), QString::fromLatin1(AppSettings::keychainAccount));
    AppSettings keyed(defaults, slow);
    // The rest depends on the AI engine being the default, since it is the one that needs a key.
    ASSERT_EQ(keyed.engine(), EngineKind::ai);
    // Built by hand because makeModel() would use the fixture's settings instead of the ones with
    // the slow keyring.
    model = std::make_unique<AppModel>(keyed, history, services());
    // The last argument is true, so recognition is asked for at once, while the key is still being
    // read.
    model->setImage(picture(), LocalText::of(QStringLiteral("测试")), true);
    // The gate is still closed. Neither an engine run nor an error nor the settings sheet may
    // appear, for it is not yet known whether a key is missing.
    settle();
    EXPECT_EQ(engines.count(), 0);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(model->showSettings());

    // One permit for the one read that is waiting. The held-back run then starts by itself,
    // without a second call to recognize().
    slow.gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 10000));
    EXPECT_EQ(engines.at(0).ai.apiKey, QStringLiteral("sk-stored"));
    EXPECT_FALSE(model->errorMessage());
    engines.succeed(0, output(QStringLiteral("x")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRecognizing(); }, 2000));
    // `keyed` and `slow` are local to this test, while `model` belongs to the fixture and would
    // outlive them.
    model.reset(); // before the settings it stands on
}

TEST_F(RecognitionTest, InstalledLocalModelsPassTheirChecks)
{
    installLocalModels();
    // Switched off so that the runs below can show the setting being handed on to the engine.
    settings.setAutoEnhance(false);
    AppModel& m = makeModel();
    for (EngineKind kind : {EngineKind::texo, EngineKind::ppformula}) {
        // Changed while the model lives: each run takes the engine chosen at that moment, so no
        // new model is needed.
        settings.setEngine(kind);
        startRun();
        EXPECT_EQ(engines.runs.last().kind, kind);
        EXPECT_FALSE(engines.runs.last().autoEnhance);
        // Each run must be finished before the next begins, as the model handles one at a time.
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
    const QUuid token = m.recognition().token();
    // The same picture is still being worked on, so this call is ignored. The unchanged token
    // shows that the running recognition was not restarted.
    m.recognition().recognize();
    settle();
    EXPECT_EQ(engines.count(), 1);
    EXPECT_EQ(m.recognition().token(), token);

    engines.succeed(0, output(QStringLiteral("a+b")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    ASSERT_EQ(history.items().size(), 1);
    // The picture is stored with the entry and can be read back in its own size.
    EXPECT_EQ(history.image(history.items().first()).size(), QSize(40, 20));
}

// A second picture opened while the first is still being recognised (a slow service): the
// window must not show the second picture beside the first one's formula.
TEST_F(RecognitionTest, NewPictureAbandonsTheRunningOneAndIsRecognised)
{
    AppModel& m = makeModel();
    // The two pictures differ in size, so the later checks can tell which one was sent, stored and
    // shown.
    startRun(picture(40, 20));
    const QUuid first = m.recognition().token();
    startRun(picture(60, 30));
    // A new token means the first run no longer counts, while the model stays busy because the
    // second run has taken its place.
    EXPECT_NE(m.recognition().token(), first);
    EXPECT_TRUE(m.isRecognizing());
    ASSERT_EQ(engines.count(), 2);
    EXPECT_EQ(engines.at(1).image.size(), QSize(60, 30));
    // The engine of the first is told to stop (a remote one ends its transfer).
    EXPECT_TRUE(engines.at(0).promise->isCanceled());
    EXPECT_FALSE(engines.at(1).promise->isCanceled());

    // What the first one still answers changes nothing.
    engines.succeed(0, output(QStringLiteral("first")));
    // Gives the late answer the chance to arrive before the checks. The busy flag must remain set,
    // since it now belongs to the second run.
    settle();
    EXPECT_TRUE(m.isRecognizing());
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_FALSE(m.errorMessage());

    engines.succeed(1, output(QStringLiteral("second")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().latex, QStringLiteral("second"));
    // The stored picture must be the one the formula was read from.
    EXPECT_EQ(history.image(history.items().first()).size(), QSize(60, 30));
    EXPECT_EQ(m.latex(), QStringLiteral("second"));
    EXPECT_EQ(m.image().size(), QSize(60, 30));
}

// Whatever an engine hands back, a runaway answer never reaches the editor, the history or
// the clipboard.
TEST_F(RecognitionTest, OverlongResultIsRefused)
{
    // Automatic copying is on, otherwise the untouched clipboard would say nothing about the
    // refusal.
    settings.setAutoCopy(true);
    AppModel& m = makeModel();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    startRun();
    // One character over the limit, which is the shortest text that must be refused.
    engines.succeed(0, output(QString(RecognitionEngine::maxLatexLength + 1, QLatin1Char('x'))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    EXPECT_EQ(m.errorMessage(), RecognitionEngine::overlongLatex().errorDescription());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别失败"));
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_TRUE(m.latex().isEmpty());
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST_F(RecognitionTest, ResultLandsAsSelectedEntryAndIsCopied)
{
    // Set to true here and to false in the test of the local engines, so that both values are seen
    // to reach the engine.
    settings.setAutoEnhance(true);
    AppModel& m = makeModel();
    const QImage image = picture(50, 25);
    startRun(image);
    EXPECT_EQ(engines.at(0).kind, EngineKind::ai);
    EXPECT_EQ(engines.at(0).ai.apiKey, QStringLiteral("test-key"));
    EXPECT_TRUE(engines.at(0).autoEnhance);
    EXPECT_EQ(engines.at(0).image.size(), image.size());

    QSignalSpy latexSpy(&m, &AppModel::latexChanged);
    // Samples the flag in the middle of the change. It has to be set while the text is replaced,
    // so that the editor's reaction is not taken for typing, and cleared once the result has
    // landed.
    bool loadingDuringChange = false;
    QObject::connect(&m, &AppModel::latexChanged, [&] { loadingDuringChange = m.noteSession().isLoadingContent(); });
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
    // The text is set once, with no clearing in between that an editor would show as a flicker.
    EXPECT_EQ(latexSpy.count(), 1);
    EXPECT_TRUE(loadingDuringChange);
    EXPECT_FALSE(m.noteSession().isLoadingContent());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别完成，LaTeX 已复制到剪贴板"));
    EXPECT_EQ(clipboardText(), QStringLiteral("\\frac{1}{2}"));
    EXPECT_FALSE(m.errorMessage());
}

// The status is put together from two parts. The first is the engine's note, or the general
// success text if there is none. With automatic copying on, a suffix follows: copied for high
// confidence, not copied for low. So the note "注" with high confidence becomes "注，LaTeX 已复制到剪贴板",
// and with copying off it stays "注".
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
        // Changed on a living model: the setting is looked at for each result.
        settings.setAutoCopy(c.autoCopy);
        // Set anew each round, because an earlier case may have left its own formula on the
        // clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        startRun();
        // The case's name serves as the formula, so a clipboard holding the wrong round's result
        // would show.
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
    // The clock is never advanced in this test, so the edit stays in the editor while the history
    // keeps "x+1".
    m.setLatex(QStringLiteral("x+2")); // unsaved edit
    startRun();
    engines.fail(0, RecognitionError::server(503, QStringLiteral("忙")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    // The status stays general; the details, with the server's code and text, go to the error
    // message.
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别失败"));
    EXPECT_EQ(m.errorMessage(), RecognitionError::server(503, QStringLiteral("忙")).errorDescription());
    EXPECT_EQ(m.latex(), QStringLiteral("x+2"));
    EXPECT_EQ(m.selectedHistoryID(), typed.id);
    ASSERT_EQ(history.items().size(), 1);
    // Only a successful result stores the note before replacing it. A failure replaces nothing, so
    // the edit is left to its own delayed save.
    EXPECT_EQ(history.items().first().latex, QStringLiteral("x+1"));
}

TEST_F(RecognitionTest, RemovingPictureDropsLateResultAndLateFailure)
{
    AppModel& m = makeModel();
    // One model serves both rounds: a late success must not add an entry, and a late failure must
    // not raise an error for a picture that is no longer there.
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        startRun();
        const QUuid token = m.recognition().token();
        m.removeImage();
        // The flag drops within the call, without waiting for the engine to answer.
        EXPECT_FALSE(m.isRecognizing());
        EXPECT_NE(m.recognition().token(), token);
        EXPECT_TRUE(engines.at(engines.count() - 1).promise->isCanceled()); // its transfer stops
        if (succeeds)
            engines.succeed(engines.count() - 1, output(QStringLiteral("late")));
        else
            engines.fail(engines.count() - 1, RecognitionError::noTextFound());
        // The answer is now given the time it would need to land. The status must still be the one
        // of the removal.
        settle();
        EXPECT_TRUE(history.items().isEmpty());
        EXPECT_TRUE(m.latex().isEmpty());
        EXPECT_EQ(m.statusMessage(), QStringLiteral("已清除图片和公式"));
        EXPECT_FALSE(m.errorMessage());
    }
}

// These changes affect the note, not the picture, so the run goes on. Removing the picture or
// opening another one is what abandons it.
TEST_F(RecognitionTest, EditorChangesDuringRunLetResultLandAndSelectIt)
{
    enum class Change { newNote, selectOther, deleteSelected };
    for (Change change : {Change::newNote, Change::selectOther, Change::deleteSelected}) {
        SCOPED_TRACE(int(change));
        // Each round needs exactly these two entries, with `newer` on top so that the model
        // selects it at start.
        history.clear();
        const HistoryItem older = history.add(QStringLiteral("older"), QString(), QStringLiteral("手动编辑"));
        const HistoryItem newer = history.add(QStringLiteral("newer"), QString(), QStringLiteral("手动编辑"));
        AppModel& m = makeModel();
        startRun();
        // All three happen while the engine is still working, and each leaves the editor with
        // different content for the result to replace.
        switch (change) {
        case Change::newNote: m.noteSession().newNote(); break;
        case Change::selectOther: m.noteSession().selectHistory(older); break;
        case Change::deleteSelected: m.noteSession().deleteHistory(newer); break;
        }
        EXPECT_TRUE(m.isRecognizing());
        engines.succeed(engines.count() - 1, output(QStringLiteral("result")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
        ASSERT_FALSE(history.items().isEmpty());
        // The result becomes the newest entry and takes over the selection, wherever the editor
        // had moved in the meantime.
        EXPECT_EQ(history.items().first().latex, QStringLiteral("result"));
        EXPECT_EQ(m.selectedHistoryID(), history.items().first().id);
        EXPECT_EQ(m.latex(), QStringLiteral("result"));
    }
}

TEST_F(RecognitionTest, ResultSavesTypedNoteFirst)
{
    AppModel& m = makeModel();
    // Leaves the editor without an entry, so the typed text exists nowhere else until it is saved.
    m.noteSession().newNote();
    m.setLatex(QStringLiteral("typed"));
    m.noteSession().scheduleSave();
    startRun();
    engines.succeed(0, output(QStringLiteral("recognised")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    // The typed note was stored before the result was added, so the result is on top at index 0
    // and the note comes second. The other order would have lost the text when the editor was
    // filled.
    ASSERT_EQ(history.items().size(), 2);
    EXPECT_EQ(history.items().at(0).latex, QStringLiteral("recognised"));
    EXPECT_EQ(history.items().at(1).latex, QStringLiteral("typed"));
    EXPECT_EQ(history.items().at(1).engine, QStringLiteral("手动编辑"));
    EXPECT_FALSE(model->noteSession().hasPendingSave()); // the cancelled auto-save does not come back
    EXPECT_EQ(history.items().size(), 2);
}

TEST_F(RecognitionTest, EngineThatGivesNothingBackClearsBusyFlag)
{
    AppModel& m = makeModel();
    startRun();
    // The future ends without holding a value. Taking a result from it unchecked would be an
    // error, so this counts as a failed recognition and the model is ready again.
    engines.at(0).promise->finish(); // no result: broken engine
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 2000));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("识别失败"));
    EXPECT_TRUE(history.items().isEmpty());
}

TEST_F(RecognitionTest, ModelGoneBeforeResultIsHarmless)
{
    makeModel();
    startRun();
    // The engine still holds its end of the run. Its answer then has nobody to go to: it must not
    // touch the destroyed model or add to the history, which outlives it.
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
    // The picture's width chooses the behaviour: 111 waits for the semaphore, 7 gives no
    // measurement and any other width answers at once. The waiting must not happen on the test's
    // own thread, which has to go on to release it.
    s.inspectImage = [&olderMayFinish](const QImage& image) -> std::optional<ImageQuality> {
        ImageQuality q;
        // The longer side tells afterwards whose measurement was kept: 222 for the second picture,
        // 111 for the first.
        q.longEdge = std::max(image.width(), image.height());
        if (image.width() == 111)
            olderMayFinish.acquire();
        if (image.width() == 7)
            return std::nullopt;
        return q;
    };
    AppModel& m = makeModel(s);
    QSignalSpy spy(&m, &AppModel::imageQualityChanged);
    m.setImage(picture(111, 20), LocalText::of(QStringLiteral("a")), false);
    m.setImage(picture(222, 20), LocalText::of(QStringLiteral("b")), false);
    // The newer measurement lands while the older one is still held back; releasing that one
    // afterwards makes it finish last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.imageQuality().has_value(); }, 2000));
    olderMayFinish.release();
    settle();
    ASSERT_TRUE(m.imageQuality());
    // 222 and not 111: the order in which the pictures were set decides, not the order in which
    // the measurements end.
    EXPECT_EQ(m.imageQuality()->longEdge, 222);

    m.setImage(picture(7, 20), LocalText::of(QStringLiteral("c")), false);
    EXPECT_TRUE(m.imageQuality()); // the old value stays until the new one lands
    // A measurement without a value is a result too and replaces the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.imageQuality().has_value(); }, 2000));

    m.setImage(picture(111, 20), LocalText::of(QStringLiteral("d")), false);
    m.removeImage(); // without a picture the measurement is absent at once, and stays so
    EXPECT_FALSE(m.imageQuality());
    // The measurement of the removed picture now ends and must be dropped. The release is also
    // needed for the thread, which would otherwise stay blocked.
    olderMayFinish.release();
    settle();
    EXPECT_FALSE(m.imageQuality());
}

TEST_F(RecognitionTest, SetImageShowsAndAnnouncesPicture)
{
    AppModel& m = makeModel();
    // Such a picture comes from a high-resolution screen: 80 by 40 pixels with a ratio of 2 would
    // be laid out as 40 by 20.
    QImage hiDpi = picture(80, 40);
    hiDpi.setDevicePixelRatio(2.0);
    m.setImage(hiDpi, LocalText::of(QStringLiteral("剪贴板图片")), false);
    EXPECT_EQ(m.image().size(), QSize(80, 40));
    // The ratio is set back to 1 while the pixels stay, so sizes mean pixels from here on.
    EXPECT_EQ(m.image().devicePixelRatio(), 1.0);
    EXPECT_EQ(m.imageSource(), QStringLiteral("剪贴板图片"));
    // The status is built from the label of the picture's source.
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已载入剪贴板图片"));
    settle();
    // The last argument of setImage() was false, so the picture is shown and measured but not
    // recognised.
    EXPECT_EQ(engines.count(), 0);
    EXPECT_FALSE(m.selectedHistoryID());
    // The standard measurement is the fast engine's inspection, which needs no model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.imageQuality().has_value(); }, 3000));
}

TEST_F(RecognitionTest, RemoteEngineFromTheStandardFactory)
{
    // Stands in for the remote service on this machine, so the request really goes through the
    // network code.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/chat/completions", chatReply(QStringLiteral("$$E=mc^2$$")));
    settings.setAiBaseURL(server.baseUrl());
    auto s = services();
    s.makeEngine = nullptr; // the standard factory
    AppModel& m = makeModel(s);
    m.setImage(picture(), LocalText::of(QStringLiteral("测试")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 10000));
    ASSERT_FALSE(m.errorMessage()) << m.errorMessage()->toStdString();
    // The dollar signs around the reply are stripped before the formula reaches the editor.
    EXPECT_EQ(m.latex(), QStringLiteral("E=mc^2"));
    ASSERT_EQ(history.items().size(), 1);
    // The expected name is taken from an engine built with the same configuration, because the
    // entry is labelled with what the engine calls itself.
    EXPECT_EQ(history.items().first().engine, AIEngine(settings.aiConfiguration()).displayName());
    EXPECT_EQ(systemPrompt(server.requests().first()), AIEngine::defaultSystemPrompt());
}

// The first picture's request to a slow service is ended on the wire when a second picture
// comes, or when the picture is removed; the second picture is sent and its answer lands.
TEST_F(RecognitionTest, AbandonedRemoteRunEndsItsTransfer)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    int asked = 0;
    server.route("/chat/completions", [&asked](const LoopbackHttpServer::Request&) {
        // The first and third requests are held for 60 seconds, far longer than the 10 seconds
        // waited below. Their connections can therefore close in time only because the model ends
        // them.
        const bool slow = ++asked != 2; // the second answers at once
        LoopbackHttpServer::Response response = chatReply(slow ? QStringLiteral("slow") : QStringLiteral("second"));
        response.delayMs = slow ? 60000 : 0;
        return response;
    });
    settings.setAiBaseURL(server.baseUrl());
    auto s = services();
    s.makeEngine = nullptr; // the standard factory
    AppModel& m = makeModel(s);

    m.setImage(picture(40, 20), LocalText::of(QStringLiteral("f.png")), true);
    // Waits until the request has arrived at the server. A second picture set earlier might end
    // the first run before anything was sent, and no transfer would be cut off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 1 && server.requests().size() == 1; }, 10000));
    m.setImage(picture(60, 30), LocalText::of(QStringLiteral("big.png")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isRecognizing(); }, 10000));
    ASSERT_FALSE(m.errorMessage()) << m.errorMessage()->toStdString();
    EXPECT_EQ(m.latex(), QStringLiteral("second"));
    // Both pictures were sent, and the answer to the second landed without waiting for the first.
    EXPECT_EQ(server.requests().size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 10000)); // the first one too
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.image(history.items().first()).size(), QSize(60, 30));

    m.setImage(picture(40, 20), LocalText::of(QStringLiteral("f.png")), true);
    // The third request is on its way and slow again, so removing the picture is what has to close
    // its connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 1 && server.requests().size() == 3; }, 10000));
    m.removeImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 10000));
}

TEST_F(RecognitionTest, CaptureRecognisesItsPictureAndIgnoresCancel)
{
    AppModel& m = makeModel();
    m.pictureReader().captureRegion();
    // The fixture keeps the callback passed to the capture, and the test plays the part of the
    // user by calling it.
    ASSERT_TRUE(captureCompletion);
    // A null picture means the selection was cancelled: nothing is shown and no run starts.
    captureCompletion(QImage());
    EXPECT_TRUE(m.image().isNull());
    m.pictureReader().captureRegion();
    captureCompletion(picture());
    EXPECT_EQ(m.imageSource(), QStringLiteral("屏幕选区"));
    // A capture is recognised by itself, without a call to recognize().
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 2000));
}

TEST_F(RecognitionTest, SettingsChangesAreForwardedOneTurnLater)
{
    AppModel& m = makeModel();
    QSignalSpy spy(&m, &AppModel::settingsChanged);
    settings.setAutoCopy(false);
    // Nothing is sent from within the setter. The signal comes when the event loop runs again, so
    // those who listen see the settings after the change is complete.
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RecognitionTest, PreviewStyleGoesToSettingsAndPreview)
{
    // One setter has to reach three places: the model's own signal, the stored settings and the
    // preview.
    AppModel& m = makeModel();
    PreviewStyle style;
    style.fontSize = 30;
    style.colorHex = QStringLiteral("#112233");
    style.lettersBold = true;
    QSignalSpy spy(&m, &AppModel::previewStyleChanged);
    m.setPreviewStyle(style);
    // One announcement for the whole style, although three of its fields were set.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(settings.previewStyle(), style);
    EXPECT_EQ(m.preview().style(), style);
}

// A recognition while the state folder cannot be written: the status says it was not saved,
// and the picture goes out with the entry once writing works again.
TEST_F(RecognitionTest, UnsavedResultIsSaidAndItsPictureWrittenLater)
{
    FullFileSystem disk(history.directory());
    AppModel& m = makeModel();
    // Filled only after the model has been built, so that start-up itself is not disturbed.
    disk.fill();
    startRun(picture(50, 25));
    engines.succeed(0, output(QString(3000, QLatin1Char('x'))));
    settle();
    // The entry is kept in memory although its file could not be written, so the result is not
    // lost to the user.
    ASSERT_EQ(history.items().size(), 1);
    const HistoryItem entry = history.items().first();
    ASSERT_FALSE(history.saveFailure().isEmpty());
    // Compared by its beginning, because the status may go on after the failure text.
    EXPECT_TRUE(m.statusMessage().startsWith(history.saveFailure())) << m.statusMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(history.imagePath(entry)));
    // The picture comes from memory, as the check above has shown that there is no file yet.
    EXPECT_EQ(history.image(entry).size(), QSize(50, 25)); // still shown

    disk.free();
    // A changed text is needed here, since saving an unchanged note writes nothing. The save that
    // follows also writes the picture left over from the failed attempt.
    m.setLatex(QStringLiteral("x^2"));
    m.noteSession().flushPendingSave();
    EXPECT_TRUE(history.saveFailure().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(history.imagePath(entry)));
    // A second store on the same folder reads what is on disk. The first one would answer from
    // memory and could hide a file that was never written.
    HistoryStore reread(history.directory(), defaults, HistoryRepairs{});
    ASSERT_EQ(reread.items().size(), 1);
    EXPECT_EQ(reread.items().first().latex, QStringLiteral("x^2"));
    EXPECT_EQ(reread.image(reread.items().first()).size(), QSize(50, 25));
}

} // namespace
