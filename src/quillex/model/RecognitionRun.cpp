#include "model/RecognitionRun.h"

#include "core/FutureWatch.h"
#include "core/TextMatch.h"
#include "editing/HandwritingText.h"
#include "engines/AIEngine.h"
#include "engines/PPFormulaModelLocation.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"

#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

bool texoInstalled()
{
    return TexoModelLocation::isInstalled(TexoModelLocation::modelsRoot() + QStringLiteral("/texo"));
}

} // namespace

RecognitionRun::RecognitionRun(AppModel& model, AppModel::Services::EngineMaker makeEngine,
                               AppModel::Services::QualityInspector inspectImage, QObject* parent)
    : QObject(parent), m_model(model), m_makeEngine(std::move(makeEngine)), m_inspectImage(std::move(inspectImage)),
      m_token(QUuid::createUuid())
{
}

RecognitionRun::~RecognitionRun()
{
    m_running.cancel();
}

void RecognitionRun::inspectQuality()
{
    const quint64 serial = ++m_qualitySerial;
    const QImage& picture = m_model.image();
    if (picture.isNull() || !m_inspectImage) {
        m_model.setImageQuality(std::nullopt);
        return;
    }
    // A measurement of an earlier picture that lands late is dropped.
    whenFinished(this, QtConcurrent::run(m_inspectImage, picture),
                 [this, serial](const QFuture<std::optional<ImageQuality>>& done) {
                     if (serial != m_qualitySerial)
                         return;
                     const auto quality = resultOf(done);
                     m_model.setImageQuality(quality ? *quality : std::nullopt);
                 });
}

std::optional<QString> RecognitionRun::readinessProblem(EngineKind kind, const AIConfiguration& ai, bool* opensSettings)
{
    *opensSettings = false;
    switch (kind) {
    case EngineKind::texo:
        if (!texoInstalled()) {
            *opensSettings = true;
            return L(QStringLiteral("快速识别的模型还没下载（约 80MB）。正在自动下载的话稍等片刻即可，或先切换到混排识别 / AI 引擎。"));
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
    if (m_model.image().isNull()) {
        m_model.setErrorMessage(L(QStringLiteral("先截图、粘贴或拖入一张包含公式的图片")));
        return;
    }
    if (m_model.isRecognizing())
        return;

    const AppSettings& settings = m_model.settings();
    const EngineKind kind = settings.engine();
    if (kind == EngineKind::ai && !settings.apiKeyLoaded()) {
        // The stored key is still on its way from the keyring: recognise once it is here.
        m_model.setStatusMessage(L(QStringLiteral("正在识别…")));
        connect(&m_model.settings(), &AppSettings::apiKeyLoadedChanged, this, &RecognitionRun::recognize,
                Qt::ConnectionType(Qt::UniqueConnection | Qt::SingleShotConnection));
        return;
    }
    const AIConfiguration ai = settings.aiConfiguration();
    bool opensSettings = false;
    if (const auto problem = readinessProblem(kind, ai, &opensSettings)) {
        m_model.setErrorMessage(*problem);
        // On the pane that mends it: the model's download, or the service's key.
        if (opensSettings)
            m_model.openSettings(kind == EngineKind::texo ? QStringLiteral("texo") : QStringLiteral("ai"));
        return;
    }

    m_model.setIsRecognizing(true);
    m_model.setStatusMessage(L(QStringLiteral("正在识别…")));
    const QUuid token = QUuid::createUuid();
    m_token = token;
    const QImage picture = m_model.image();

    // The run starts one turn later, as a task would; the engine is made then.
    QPointer<RecognitionRun> self(this);
    QMetaObject::invokeMethod(this, [self, kind, ai, picture, token] {
        if (!self || self->m_token != token)
            return; // gone, or abandoned before it began
        const std::unique_ptr<RecognitionEngine> engine =
            self->m_makeEngine(kind, ai, self->m_model.settings().autoEnhance());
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
    const bool wasRunning = m_model.isRecognizing();
    m_token = QUuid::createUuid();
    // Nobody waits for the result any more: a remote service need not go on sending it.
    m_running.cancel();
    m_running = {};
    m_model.setIsRecognizing(false);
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
        m_model.setIsRecognizing(false);
        m_model.setStatusMessage(L(QStringLiteral("识别失败")), AppModel::StatusTone::failure);
        m_model.setErrorMessage(result.error().localizedDescription());
        return;
    }

    const EngineOutput& output = result.value();
    NoteSession& session = m_model.noteSession();
    session.saveBeforeReplacing();
    const HistoryItem entry = m_model.history().add(output.latex, output.plainText, engineName, picture);
    {
        NoteSession::ContentLoad load(session);
        m_model.setSelectedHistoryID(entry.id);
        m_model.setLatex(output.latex);
        m_model.setPlainText(output.plainText);
        m_model.setLastEngineName(engineName);
    }
    m_model.setIsRecognizing(false);

    QString status = output.note ? *output.note : L(QStringLiteral("识别完成"));
    // Recognised but not stored (a read-only or full state folder): the status says so.
    const QString unsaved = m_model.history().saveFailure();
    if (!unsaved.isEmpty())
        status = unsaved;
    if (m_model.settings().autoCopy()) {
        if (output.confidence == EngineOutput::Confidence::high) {
            m_model.copyLatex(true);
            status += L(QStringLiteral("，LaTeX 已复制到剪贴板"));
        } else {
            status += L(QStringLiteral("，未自动复制"));
        }
    }
    m_model.setStatusMessage(status);
    inspectQuality();
}

QFuture<RecognitionResult> RecognitionRun::recognizeHandwritten(const QImage& image, EngineKind kind)
{
    const AppSettings& settings = m_model.settings();
    const AIConfiguration ai = settings.aiConfiguration();
    auto fail = [](const EngineError& error) {
        return QtFuture::makeReadyFuture(RecognitionResult(error));
    };
    // A missing model is said as it is: it is no setting of the remote service, which the
    // configuration error's "接口配置有误：" would name.
    std::unique_ptr<RecognitionEngine> engine;
    switch (kind) {
    case EngineKind::texo:
        if (!texoInstalled())
            return fail(EngineError::other(L(QStringLiteral("快速识别的模型还没下载，请先在设置里完成下载，或改用其他引擎"))));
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
        engine = m_makeEngine(kind, ai, settings.autoEnhance());
    if (!engine)
        return QtFuture::makeReadyFuture(RecognitionResult(EngineError::other(L(QStringLiteral("识别失败")))));

    m_model.setStatusMessage(L(QStringLiteral("正在识别手写公式…")));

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
        m_model.setStatusMessage(L(QStringLiteral("手写公式已识别，插入编辑区即可继续编辑")));
        promise->addResult(RecognitionResult(output));
        promise->finish();
    });
    return cleaned;
}
