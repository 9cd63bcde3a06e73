/*
 * Gives the model tests an AppModel whose surroundings they control: engines that finish on
 * request, scripted file dialogs, a played Word and desktop, and a clock that moves only when told
 * to. A test sets up settings, history and files, calls makeModel(), triggers an action, and then
 * completes the recorded engine run or advances the clock. services() ties the fakes to the model,
 * largely through plain pointers, so the fakes have to outlive it.
 */
#pragma once

#include "FakeDesktop.h"
#include "LoopbackHttpServer.h"
#include "ModelFiles.h"
#include "ScratchStores.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "engines/RecognitionEngine.h"
#include "engines/TexoModelLocation.h"
#include "model/AppModel.h"
#include "platform/FileDialogs.h"
#include "word/WordFacade.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPromise>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// Engines that finish only when the test says so.
class FakeEngines
{
public:
    // What an engine was made with, the picture it was given, and the promise through which the
    // test answers it.
    struct Run
    {
        EngineKind kind;
        AIConfiguration ai;
        bool autoEnhance = false;
        QImage image;
        std::shared_ptr<QPromise<RecognitionResult>> promise;
    };

    // The returned function and the engines it makes keep a plain pointer to this object, so it
    // has to outlive every model that uses them.
    AppModel::Services::EngineMaker maker(const QString& displayName = QStringLiteral("假引擎"))
    {
        return [this, displayName](EngineKind kind, const AIConfiguration& ai, bool autoEnhance) {
            return std::unique_ptr<RecognitionEngine>(new Engine(this, displayName, kind, ai, autoEnhance));
        };
    }

    // Counts calls to recognize(), not engines made: an engine that is created but never asked
    // leaves no run.
    int count() const { return int(runs.size()); }
    // The reference points into the list, so it must not be kept across another recognition or a
    // clear(), either of which can invalidate it.
    Run& at(int i) { return runs[i]; }

    void succeed(int i, const EngineOutput& output) { finish(i, RecognitionResult(output)); }
    void fail(int i, const RecognitionError& error) { finish(i, RecognitionResult(EngineError(error))); }
    void finish(int i, const RecognitionResult& result)
    {
        // The result has to go in before finish(), since a finished promise takes no more results.
        // A run can therefore be answered only once.
        runs[i].promise->addResult(result);
        runs[i].promise->finish();
    }

    QList<Run> runs;

private:
    class Engine final : public RecognitionEngine
    {
    public:
        Engine(FakeEngines* owner, QString name, EngineKind kind, AIConfiguration ai, bool autoEnhance)
            : m_owner(owner), m_name(std::move(name)), m_kind(kind), m_ai(std::move(ai)), m_autoEnhance(autoEnhance)
        {
        }
        QString displayName() const override { return m_name; }
        QFuture<RecognitionResult> recognize(const QImage& image) const override
        {
            // Shared because Run is copied into a QList, while QPromise itself can only be moved.
            // The list's copy also keeps the promise alive after this call; a promise destroyed
            // unfinished would cancel its future.
            auto promise = std::make_shared<QPromise<RecognitionResult>>();
            promise->start();
            m_owner->runs.append({m_kind, m_ai, m_autoEnhance, image, promise});
            return promise->future();
        }

    private:
        FakeEngines* m_owner;
        QString m_name;
        EngineKind m_kind;
        AIConfiguration m_ai;
        bool m_autoEnhance;
    };
};

// Panels answered by the test: a queue of answers, every request recorded.
class ScriptedDialogs : public FileDialogs
{
public:
    std::optional<QString> chooseFileToOpen(const OpenRequest& request) override
    {
        openRequests.append(request);
        // An empty queue answers like a user who cancels, so a test that queues nothing gets no
        // file.
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    std::optional<QString> chooseFileToSave(const SaveRequest& request) override
    {
        saveRequests.append(request);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

    QList<std::optional<QString>> answers;
    QList<OpenRequest> openRequests;
    QList<SaveRequest> saveRequests;
};

// The settings and history stores come from ScratchStores. As a base it is built before the
// members below and destroyed after them, so the model's stores are there for its whole life.
class ModelFixture : public ::testing::Test, protected ScratchStores
{
protected:
    ModelFixture()
    {
        // The default is the remote engine with a key set, which needs no model files. Tests of
        // the local engines call installLocalModels() themselves.
        settings.setEngine(EngineKind::ai);
        settings.setApiKey(QStringLiteral("test-key"));
        // The clipboard is shared by every test in the process, so anything an earlier one left
        // there is dropped.
        QGuiApplication::clipboard()->clear();
    }
    // Takes the model files away again, so that the next test starts with no local model
    // installed.
    ~ModelFixture() override { QDir(TexoModelLocation::modelsRoot()).removeRecursively(); }

    // Files where both local models belong that pass the readiness checks (the fast
    // engine's are checked for what they are, the other's only for being there).
    static void installLocalModels()
    {
        const QString root = TexoModelLocation::modelsRoot();
        // A failed assertion here returns only from this helper, not from the test that called it.
        ASSERT_TRUE(ModelFiles::placeTexo(root + QStringLiteral("/texo")));
        for (const QString& path : {root + QStringLiteral("/ppformulanet/model.onnx"),
                                    root + QStringLiteral("/ppformulanet/tokenizer.json")}) {
            QDir().mkpath(QFileInfo(path).path());
            // Opening for writing is enough to create the file, which stays empty.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    // A chat-completions reply whose first choice says `content`.
    static LoopbackHttpServer::Response chatReply(const QString& content)
    {
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
        const QJsonObject body{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
        return LoopbackHttpServer::Response::json(200, QJsonDocument(body).toJson());
    }

    // The system prompt of a chat-completions request.
    static QString systemPrompt(const LoopbackHttpServer::Request& request)
    {
        // A body that is not JSON, or that lacks these fields, gives an empty string instead of a
        // crash, and the caller's comparison then fails.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        return body.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("content")).toString();
    }

    AppModel::Services services()
    {
        AppModel::Services s;
        s.makeEngine = engines.maker();
        s.dialogs = dialogs;
        s.word = word;
        // Answers at once with no rendering. A test that needs one puts its own function into the
        // services and passes them to makeModel.
        s.renderSVG = [](const QString&, double, const QString&) {
            return QtFuture::makeReadyFuture(std::optional<FormulaImage::Rendered>());
        };
        // Only stores the callback; the test plays the end of the capture by calling
        // captureCompletion with a picture.
        s.beginCapture = [this](std::function<void(const QImage&)> completion) { captureCompletion = std::move(completion); };
        // Built with an empty owner, so the pointer refers to the fixture's clock without owning
        // it and will never delete this member.
        s.scheduler = std::shared_ptr<Scheduler>(std::shared_ptr<void>(), &clock);
        return s;
    }

    AppModel& makeModel()
    {
        // The new model is built before the old one is destroyed, so on a second call both exist
        // for a moment. Runs already recorded in engines are kept, and indexes go on counting from
        // there.
        model = std::make_unique<AppModel>(settings, history, services());
        return *model;
    }
    AppModel& makeModel(AppModel::Services s)
    {
        model = std::make_unique<AppModel>(settings, history, std::move(s));
        return *model;
    }

    // MathJax's SVG of x^2 (kept by the rendering tests) at 2.5 x 1.2 em.
    static FormulaImage::Rendered sampleRendering()
    {
        FormulaImage::Rendered r;
        r.svg = QString::fromUtf8(
            TestFiles::read(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/render/fixtures/mathjax-x2.svg")));
        r.widthEm = 2.5;
        r.heightEm = 1.2;
        r.depthEm = 0.25;
        return r;
    }

    static QImage picture(int width = 40, int height = 20, QColor color = Qt::black)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        // One horizontal line on white with two pixels free at each end: for 40 x 20 it runs from
        // x = 2 to 37 at y = 10. A width of 4 or less leaves the picture blank.
        for (int x = 2; x < width - 2; ++x)
            image.setPixelColor(x, height / 2, color);
        return image;
    }

    static EngineOutput output(const QString& latex, EngineOutput::Confidence confidence = EngineOutput::Confidence::high,
                               std::optional<QString> note = std::nullopt)
    {
        EngineOutput out;
        out.latex = latex;
        // Differs from the latex on purpose, so a test can tell which of the two fields was used.
        out.plainText = QStringLiteral("plain ") + latex;
        out.note = std::move(note);
        out.confidence = confidence;
        return out;
    }

    // Starts a recognition of a fresh picture and waits until its engine runs.
    void startRun(const QImage& image = picture())
    {
        // The wait is relative to this count, so the helper also works when earlier runs are still
        // listed. It needs a model, so makeModel() comes first.
        const int before = engines.count();
        model->setImage(image, LocalText::of(QStringLiteral("测试")), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engines.count() == before + 1; }, 2000));
    }

    // Lets the work in flight finish: the thread pool's tasks, then what they and the queued
    // connections posted back.
    static void settle()
    {
        // Several rounds, because delivering an event can start another task on the pool, whose
        // answer then needs a round of its own.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    FakeEngines engines;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Word and the desktop around it, played by the test; the clock stands still until a
    // test moves it, so nothing Word does on a timer happens unasked.
    ManualScheduler clock;
    FakeAccessibility trust;
    RecordingKeyNudger keys{clock};
    FakeMouseSource mouse;
    FakeWordHost wordHost{clock};
    // The facade gets plain addresses of the fakes above it and does not own them.
    std::shared_ptr<WordFacade> word =
        std::make_shared<WordFacade>(nullptr, &wordHost, WordFacade::Desktop{&trust, &keys, &mouse, &clock, &defaults});
    std::function<void(const QImage&)> captureCompletion;
    // Declared last and so destroyed first, while the engines, the clock and the other fakes it
    // refers to still exist.
    std::unique_ptr<AppModel> model;
};
