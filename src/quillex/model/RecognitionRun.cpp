#include "model/RecognitionRun.h"

#include "core/FutureWatch.h"
#include "core/TextMatch.h"
#include "editing/HandwritingText.h"
#include "engines/AIEngine.h"
#include "engines/PPFormulaModelLocation.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "model/FormulaExporter.h"
#include "model/NoteOnScreen.h"
#include "model/NoteSession.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"

#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// Why the fast engine cannot run, in the language in force: `notDownloaded` when its files
// are not all there, what is wrong with a file that is there but is not the model; nothing
// when it can run.
std::optional<QString> texoProblem(const QString& notDownloaded)
{
    const QString folder = TexoModelLocation::defaultDirectory();
    if (TexoModelLocation::isInstalled(folder))
        return std::nullopt;
    const auto bad = TexoModelLocation::firstPresentUnusable(folder);
    if (!bad)
        return L(notDownloaded);
    return TexoModelLocation::whyNotTheModel(bad->name, bad->verdict, QStringLiteral("。请到设置里点“下载模型”重新下载。"));
}

} // namespace

RecognitionRun::RecognitionRun(const NoteOnScreen& note, AppSettings& settings, HistoryStore& history,
                               NoteSession& session, ModelServices::EngineMaker makeEngine,
                               ModelServices::QualityInspector inspectImage, QObject* parent)
    : QObject(parent), m_note(note), m_settings(settings), m_history(history), m_session(session),
      m_makeEngine(std::move(makeEngine)), m_inspectImage(std::move(inspectImage)), m_token(QUuid::createUuid())
{
}

void RecognitionRun::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit runningChanged(running);
}

RecognitionRun::~RecognitionRun()
{
    m_running.cancel();
}

void RecognitionRun::inspectQuality()
{
    const quint64 serial = ++m_qualitySerial;
    const QImage& picture = m_note.picture;
    if (picture.isNull() || !m_inspectImage) {
        emit qualityMeasured(std::nullopt);
        return;
    }
    // A measurement of an earlier picture that lands late is dropped.
    whenFinished(this, QtConcurrent::run(m_inspectImage, picture),
                 [this, serial](const QFuture<std::optional<ImageQuality>>& done) {
                     if (serial != m_qualitySerial)
                         return;
                     const auto quality = resultOf(done);
                     emit qualityMeasured(quality ? *quality : std::nullopt);
                 });
}

std::optional<QString> RecognitionRun::readinessProblem(EngineKind kind, const AIConfiguration& ai, bool* opensSettings)
{
    *opensSettings = false;
    switch (kind) {
    case EngineKind::texo:
        if (auto problem = texoProblem(QStringLiteral(
                "快速识别的模型还没下载（约 80MB）。正在自动下载的话稍等片刻即可，或先切换到混排识别 / AI 引擎。"))) {
            *opensSettings = true;
            return problem;
        }
        break;
    case EngineKind::ppformula: {
        const QString folder = QDir::toNativeSeparators(PPFormulaModelLocation::defaultDirectory());
        if (!PPFormulaModelLocation::isInstalled(folder))
            return L(QStringLiteral("混排识别的模型文件不在 ") + folder
                     + QStringLiteral("。把 model.onnx 和 tokenizer.json 放进去即可，或先切换别的引擎。"));
        break;
    }
    case EngineKind::ai:
        if (TextMatch::trimmedBlanks(ai.apiKey).isEmpty()) {
            *opensSettings = true;
            return L(QStringLiteral("当前使用 AI 引擎，但还没有填写 API Key。请在设置中配置，或切换到快速识别。"));
        }
        break;
    }
    return std::nullopt;
}

void RecognitionRun::recognize()
{
    if (m_note.picture.isNull()) {
        emit alert(L(QStringLiteral("先截图、粘贴或拖入一张包含公式的图片")));
        return;
    }
    if (m_isRunning)
        return;

    const EngineKind kind = m_settings.engine();
    if (kind == EngineKind::ai && !m_settings.apiKeyLoaded()) {
        // The stored key is still on its way from the keyring: recognise once it is here.
        emit status(L(QStringLiteral("正在识别…")));
        connect(&m_settings, &AppSettings::apiKeyLoadedChanged, this, &RecognitionRun::recognize,
                Qt::ConnectionType(Qt::UniqueConnection | Qt::SingleShotConnection));
        return;
    }
    const AIConfiguration ai = m_settings.aiConfiguration();
    bool opensSettings = false;
    if (const auto problem = readinessProblem(kind, ai, &opensSettings)) {
        emit alert(*problem);
        // On the pane that mends it: the model's download, or the service's key.
        if (opensSettings)
            emit settingsWanted(kind == EngineKind::texo ? QStringLiteral("texo") : QStringLiteral("ai"));
        return;
    }

    setRunning(true);
    emit status(L(QStringLiteral("正在识别…")));
    const QUuid token = QUuid::createUuid();
    m_token = token;
    const QImage picture = m_note.picture;

    // The run starts one turn later, as a task would; the engine is made then.
    QPointer<RecognitionRun> self(this);
    QMetaObject::invokeMethod(this, [self, kind, ai, picture, token] {
        if (!self || self->m_token != token)
            return; // gone, or abandoned before it began
        const std::unique_ptr<RecognitionEngine> engine =
            self->m_makeEngine(kind, ai, self->m_settings.autoEnhance());
        // A run whose engine gave nothing back counts as failed, so that the busy flag clears.
        const RecognitionResult nothing(EngineError::other(L(QStringLiteral("识别失败"))));
        if (!engine) {
            self->apply(token, QString(), picture, nothing);
            return;
        }
        const QString engineName = engine->displayName();
        self->m_running = engine->recognize(picture);
        whenFinished(self.data(), self->m_running,
                     [self, token, engineName, picture, nothing](const QFuture<RecognitionResult>& done) {
                         self->apply(token, engineName, picture, resultOf(done).value_or(nothing));
                     });
    }, Qt::QueuedConnection);
}

bool RecognitionRun::abandon()
{
    const bool wasRunning = m_isRunning;
    m_token = QUuid::createUuid();
    // Nobody waits for the result any more: a remote service need not go on sending it.
    m_running.cancel();
    m_running = {};
    setRunning(false);
    return wasRunning;
}

void RecognitionRun::apply(const QUuid& token, const QString& engineName, const QImage& picture,
                           const RecognitionResult& answer)
{
    // Abandoned: whoever abandoned it has reset the busy flag.
    if (m_token != token)
        return;
    m_running = {};
    const RecognitionResult result = RecognitionEngine::bounded(answer);

    if (!result) {
        setRunning(false);
        emit status(L(QStringLiteral("识别失败")), StatusTone::failure);
        emit alert(result.error().localizedDescription());
        return;
    }

    const EngineOutput& output = result.value();
    m_session.saveBeforeReplacing();
    const HistoryItem entry = m_history.add(output.latex, output.plainText, engineName, picture);
    // The picture shown is the one recognised; its quality is measured once the run is over.
    m_session.putInEditor(entry, {NoteSession::EntryPicture::kept, engineName, false});
    setRunning(false);

    QString said = output.note ? *output.note : L(QStringLiteral("识别完成"));
    // Recognised but not stored (a read-only or full state folder): the status says so.
    const QString unsaved = m_history.saveFailure();
    if (!unsaved.isEmpty())
        said = unsaved;
    if (m_settings.autoCopy()) {
        if (output.confidence == EngineOutput::Confidence::high) {
            if (!output.latex.isEmpty())
                FormulaExporter::putTextOnClipboard(output.latex);
            said += L(QStringLiteral("，LaTeX 已复制到剪贴板"));
        } else {
            said += L(QStringLiteral("，未自动复制"));
        }
    }
    emit status(said);
    inspectQuality();
}

QFuture<RecognitionResult> RecognitionRun::recognizeHandwritten(const QImage& image, EngineKind kind)
{
    const AIConfiguration ai = m_settings.aiConfiguration();
    auto fail = [](const EngineError& error) {
        return QtFuture::makeReadyFuture(RecognitionResult(error));
    };
    // A missing model is said as it is: it is no setting of the remote service, which the
    // configuration error's "接口配置有误：" would name.
    std::unique_ptr<RecognitionEngine> engine;
    switch (kind) {
    case EngineKind::texo:
        if (const auto problem = texoProblem(QStringLiteral("快速识别的模型还没下载，请先在设置里完成下载，或改用其他引擎")))
            return fail(EngineError::other(*problem));
        break;
    case EngineKind::ppformula:
        if (!PPFormulaModelLocation::isInstalled(PPFormulaModelLocation::defaultDirectory()))
            return fail(EngineError::other(L(QStringLiteral("混排识别的模型文件不齐，或改用其他引擎"))));
        break;
    case EngineKind::ai:
        if (TextMatch::trimmedBlanks(ai.apiKey).isEmpty())
            return fail(RecognitionError::missingAPIKey());
        engine = std::make_unique<AIEngine>(ai, AIEngine::handwritingSystemPrompt());
        break;
    }
    if (!engine)
        engine = m_makeEngine(kind, ai, m_settings.autoEnhance());
    if (!engine)
        return QtFuture::makeReadyFuture(RecognitionResult(EngineError::other(L(QStringLiteral("识别失败")))));

    emit status(L(QStringLiteral("正在识别手写公式…")));

    auto promise = std::make_shared<QPromise<RecognitionResult>>();
    QFuture<RecognitionResult> cleaned = promise->future();
    promise->start();
    whenFinished(this, engine->recognize(image), [this, promise](const QFuture<RecognitionResult>& done) {
        const auto result = resultOf(done);
        if (!result) {
            promise->finish(); // cancelled: the caller sees a cancelled future, as it was given
            return;
        }
        const RecognitionResult answer = RecognitionEngine::bounded(*result);
        if (!answer) {
            promise->addResult(answer);
            promise->finish();
            return;
        }
        EngineOutput output = answer.value();
        output.latex = HandwritingText::normalize(output.latex);
        if (output.latex.isEmpty()) {
            promise->addResult(RecognitionResult(EngineError(RecognitionError::noTextFound())));
            promise->finish();
            return;
        }
        emit status(L(QStringLiteral("手写公式已识别，插入编辑区即可继续编辑")));
        promise->addResult(RecognitionResult(output));
        promise->finish();
    });
    return cleaned;
}
