#include "model/AppModel.h"

#include "core/FutureWatch.h"
#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/PictureFile.h"
#include "core/Scheduler.h"
#include "editing/HandwritingText.h"
#include "engines/AIEngine.h"
#include "engines/EngineFactory.h"
#include "engines/PPFormulaModelLocation.h"
#include "engines/TexoEngine.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"
#include "platform/FileDialogs.h"
#include "platform/RegionCaptureController.h"
#include "render/FormulaRenderer.h"
#include "render/PreviewController.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "word/WordFacade.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {

// Spaces and tabs at both ends removed; line breaks stay.
QString trimmedBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Pixels shown one to one, whatever the file name or the source suggested.
QImage atPixelSize(QImage image)
{
    image.setDevicePixelRatio(1.0);
    return image;
}

bool mimeTypeIsImage(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String("image/")); });
}

const QMimeData* clipboardData()
{
    return QGuiApplication::clipboard()->mimeData();
}

void putTextOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QString openPanelFilter()
{
    return QStringLiteral("*.png *.jpg *.jpeg *.tif *.tiff *.heic *.heif *.gif *.bmp *.webp");
}

} // namespace

AppModel::Services AppModel::Services::standard()
{
    Services s;
    s.makeEngine = EngineFactory::make;
    s.inspectImage = TexoEngine::inspect;
    s.beginCapture = [](std::function<void(const QImage&)> completion) {
        RegionCaptureController::shared().begin(std::move(completion));
    };
    s.renderSVG = [](const QString& latex, double timeout) { return FormulaRenderer::shared().render(latex, timeout); };
    s.dialogs = std::make_shared<FileDialogs>();
    s.word = WordFacade::shared();
    s.scheduler = std::shared_ptr<Scheduler>(std::shared_ptr<void>(), &Scheduler::standard());
    return s;
}

AppModel::AppModel(AppSettings& settings, HistoryStore& history, Services services, QObject* parent)
    : QObject(parent), m_settings(settings), m_history(history), m_services(std::move(services)),
      m_recognitionToken(QUuid::createUuid())
{
    Services standard = Services::standard();
    if (!m_services.makeEngine)
        m_services.makeEngine = standard.makeEngine;
    if (!m_services.inspectImage)
        m_services.inspectImage = standard.inspectImage;
    if (!m_services.beginCapture)
        m_services.beginCapture = standard.beginCapture;
    if (!m_services.renderSVG)
        m_services.renderSVG = standard.renderSVG;
    if (!m_services.dialogs)
        m_services.dialogs = standard.dialogs;
    if (!m_services.word)
        m_services.word = standard.word;
    if (!m_services.scheduler)
        m_services.scheduler = standard.scheduler;

    m_preview = new PreviewController(this);
    m_wordInsertion = new WordInsertion(*this, m_services.renderSVG, m_services.word, this);
    m_wordHandoff = new WordHandoffPublisher(*this, m_services.renderSVG, m_services.word, this);
    m_statusMessage = L(QStringLiteral("就绪"));
    m_lastEngineName = EngineKinds::title(m_settings.engine());
    m_previewStyle = m_settings.previewStyle();

    // A child by name, so that a test can follow it rather than the clock.
    m_pendingSave.setParent(this);
    m_pendingSave.setObjectName(QStringLiteral("pendingSave"));
    // Precise: a coarse timer may fire a few percent early.
    m_pendingSave.setSingleShot(true);
    m_pendingSave.setTimerType(Qt::PreciseTimer);
    m_pendingSave.setInterval(saveDelay);
    connect(&m_pendingSave, &QTimer::timeout, this, &AppModel::saveCurrentNote);

    m_preview->setStyle(m_settings.previewStyle());

    if (!m_history.items().isEmpty()) {
        const HistoryItem newest = m_history.items().first();
        m_selectedHistoryID = newest.id;
        m_latex = newest.latex;
        m_plainText = newest.plainText;
        m_lastEngineName = newest.engineLabel();
        const QImage picture = m_history.image(newest);
        if (!picture.isNull()) {
            m_image = atPixelSize(picture);
            m_imageSource = newest.engineLabel() + L(QStringLiteral(" 识别"));
            inspectQuality();
        }
        m_statusMessage = L(QStringLiteral("已载入最近一条识别结果"));
    }

    // A note or setting that could not be written stays in memory; the user hears of it.
    connect(&m_history, &HistoryStore::saveFailed, this, [this](const QString& m) { setErrorMessage(m); });
    connect(&m_settings, &AppSettings::saveFailed, this, [this](const QString& m) { setErrorMessage(m); });

    // One turn later, so that whoever reacts reads the settings already changed.
    connect(&m_settings, &AppSettings::changed, this,
            [this] {
                emit settingsChanged();
                scheduleWordHandoff();
            },
            Qt::QueuedConnection);
}

AppModel::~AppModel() = default;

// ---------------------------------------------------------------------------------------
// Published fields

void AppModel::setLatex(const QString& latex)
{
    if (m_latex == latex)
        return;
    m_latex = latex;
    emit latexChanged();
    // Every change that is not the model loading content counts as an edit: whichever
    // editor is bound, the note saves itself.
    if (!m_isLoadingContent)
        scheduleSave();
}

void AppModel::setPlainText(const QString& plainText)
{
    if (m_plainText == plainText)
        return;
    m_plainText = plainText;
    emit plainTextChanged();
}

void AppModel::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void AppModel::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void AppModel::setShowSettings(bool show)
{
    if (m_showSettings == show)
        return;
    m_showSettings = show;
    emit showSettingsChanged();
}

void AppModel::setShowFormulaPalette(bool show)
{
    if (m_showFormulaPalette == show)
        return;
    m_showFormulaPalette = show;
    emit showFormulaPaletteChanged();
}

void AppModel::setLastEngineName(const QString& name)
{
    if (m_lastEngineName == name)
        return;
    m_lastEngineName = name;
    emit lastEngineNameChanged();
}

void AppModel::setPreviewStyle(const PreviewStyle& style)
{
    const bool changed = !(m_previewStyle == style);
    m_previewStyle = style;
    if (changed)
        emit previewStyleChanged();
    m_settings.setPreviewStyle(style);
    m_preview->setStyle(style);
    scheduleWordHandoff();
}

void AppModel::setEditingFromWord(bool editing)
{
    if (m_editingFromWord == editing)
        return;
    m_editingFromWord = editing;
    emit editingFromWordChanged();
}

void AppModel::setPicture(const QImage& image, const QString& source)
{
    const bool imageChangedNow = !(image.isNull() && m_image.isNull());
    m_image = image.isNull() ? QImage() : atPixelSize(image);
    if (imageChangedNow)
        emit imageChanged();
    setImageSource(source);
}

void AppModel::setImageSource(const QString& source)
{
    if (m_imageSource == source)
        return;
    m_imageSource = source;
    emit imageSourceChanged();
}

void AppModel::setIsRecognizing(bool value)
{
    if (m_isRecognizing == value)
        return;
    m_isRecognizing = value;
    emit isRecognizingChanged();
}

void AppModel::setSelectedHistoryID(const std::optional<QUuid>& id)
{
    if (m_selectedHistoryID == id)
        return;
    m_selectedHistoryID = id;
    emit selectedHistoryIDChanged();
}

void AppModel::setImageQuality(const std::optional<ImageQuality>& quality)
{
    if (m_imageQuality == quality)
        return;
    m_imageQuality = quality;
    emit imageQualityChanged();
}

// ---------------------------------------------------------------------------------------
// Recognition

void AppModel::setImage(const QImage& image, const QString& source, bool autoRecognize)
{
    // Larger than any engine reads; a huge picture would weigh on every later step.
    setPicture(PictureFile::fitted(image), source);
    setStatusMessage(L(QStringLiteral("已载入") + source));
    inspectQuality();
    if (autoRecognize)
        recognize();
}

void AppModel::inspectQuality()
{
    const quint64 serial = ++m_qualitySerial;
    if (m_image.isNull() || !m_services.inspectImage) {
        setImageQuality(std::nullopt);
        return;
    }
    // A measurement of an earlier picture that lands late is dropped.
    whenFinished(this, QtConcurrent::run(m_services.inspectImage, m_image),
                 [this, serial](const QFuture<std::optional<ImageQuality>>& done) {
                     if (serial != m_qualitySerial)
                         return;
                     const auto quality = resultOf(done);
                     setImageQuality(quality ? *quality : std::nullopt);
                 });
}

std::optional<QString> AppModel::readinessProblem(EngineKind kind, const AIConfiguration& ai, bool* opensSettings) const
{
    *opensSettings = false;
    switch (kind) {
    case EngineKind::texo:
        if (!TexoModelLocation::isInstalled(TexoModelLocation::modelsRoot() + QStringLiteral("/texo"))) {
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
        if (trimmedBlanks(ai.apiKey).isEmpty()) {
            *opensSettings = true;
            return L(QStringLiteral("当前使用 AI 引擎，但还没有填写 API Key。请在设置中配置，或切换到快速识别。"));
        }
        break;
    }
    return std::nullopt;
}

void AppModel::recognize()
{
    if (m_image.isNull()) {
        setErrorMessage(L(QStringLiteral("先截图、粘贴或拖入一张包含公式的图片")));
        return;
    }
    if (m_isRecognizing)
        return;

    const EngineKind kind = m_settings.engine();
    const AIConfiguration ai = m_settings.aiConfiguration();
    bool opensSettings = false;
    if (const auto problem = readinessProblem(kind, ai, &opensSettings)) {
        setErrorMessage(*problem);
        if (opensSettings)
            setShowSettings(true);
        return;
    }

    setIsRecognizing(true);
    setStatusMessage(L(QStringLiteral("正在识别…")));
    const QUuid token = QUuid::createUuid();
    m_recognitionToken = token;
    const QImage picture = m_image;

    // The run starts one turn later, as a task would; the engine is made then.
    QPointer<AppModel> self(this);
    QMetaObject::invokeMethod(this, [self, kind, ai, picture, token] {
        if (!self)
            return;
        const std::unique_ptr<RecognitionEngine> engine =
            self->m_services.makeEngine(kind, ai, self->m_settings.autoEnhance());
        // A run whose engine gave nothing back counts as failed, so that the busy flag clears.
        const RecognitionResult nothing(EngineError::other(L(QStringLiteral("识别失败"))));
        if (!engine) {
            self->applyRecognition(token, QString(), picture, nothing);
            return;
        }
        const QString engineName = engine->displayName();
        whenFinished(self.data(), engine->recognize(picture),
                     [self, token, engineName, picture, nothing](const QFuture<RecognitionResult>& done) {
                         self->applyRecognition(token, engineName, picture, resultOf(done).value_or(nothing));
                     });
    }, Qt::QueuedConnection);
}

void AppModel::applyRecognition(const QUuid& token, const QString& engineName, const QImage& picture,
                                const RecognitionResult& result)
{
    // Abandoned by removeImage(): whoever abandoned it has reset the busy flag.
    if (m_recognitionToken != token)
        return;

    if (!result) {
        setIsRecognizing(false);
        setStatusMessage(L(QStringLiteral("识别失败")));
        setErrorMessage(result.error().localizedDescription());
        return;
    }

    const EngineOutput& output = result.value();
    m_pendingSave.stop();
    saveCurrentNote();
    const HistoryItem entry = m_history.add(output.latex, output.plainText, engineName, picture);

    m_isLoadingContent = true;
    setSelectedHistoryID(entry.id);
    setLatex(output.latex);
    setPlainText(output.plainText);
    setLastEngineName(engineName);
    m_isLoadingContent = false;
    setIsRecognizing(false);

    QString status = output.note ? *output.note : L(QStringLiteral("识别完成"));
    if (m_settings.autoCopy()) {
        if (output.confidence == EngineOutput::Confidence::high) {
            copyLatex(true);
            status += L(QStringLiteral("，LaTeX 已复制到剪贴板"));
        } else {
            status += L(QStringLiteral("，未自动复制"));
        }
    }
    setStatusMessage(status);
    inspectQuality();
}

void AppModel::captureRegion()
{
    QPointer<AppModel> self(this);
    m_services.beginCapture([self](const QImage& picture) {
        if (self && !picture.isNull())
            self->setImage(picture, L(QStringLiteral("屏幕选区")), true);
    });
}

QFuture<RecognitionResult> AppModel::recognizeHandwritten(const QImage& image, EngineKind kind)
{
    const AIConfiguration ai = m_settings.aiConfiguration();
    auto fail = [](const RecognitionError& error) {
        return QtFuture::makeReadyFuture(RecognitionResult(EngineError(error)));
    };
    std::unique_ptr<RecognitionEngine> engine;
    switch (kind) {
    case EngineKind::texo:
        if (!TexoModelLocation::isInstalled(TexoModelLocation::modelsRoot() + QStringLiteral("/texo")))
            return fail(RecognitionError::badConfiguration(
                L(QStringLiteral("快速识别的模型还没下载，请先在设置里完成下载，或改用其他引擎"))));
        break;
    case EngineKind::ppformula:
        if (!PPFormulaModelLocation::isInstalled(PPFormulaModelLocation::defaultDirectory()))
            return fail(RecognitionError::badConfiguration(L(QStringLiteral("混排识别的模型文件不齐，或改用其他引擎"))));
        break;
    case EngineKind::ai:
        if (trimmedBlanks(ai.apiKey).isEmpty())
            return fail(RecognitionError::missingAPIKey());
        engine = std::make_unique<AIEngine>(ai, AIEngine::handwritingSystemPrompt());
        break;
    }
    if (!engine)
        engine = m_services.makeEngine(kind, ai, m_settings.autoEnhance());
    if (!engine)
        return QtFuture::makeReadyFuture(RecognitionResult(EngineError::other(L(QStringLiteral("识别失败")))));

    setStatusMessage(L(QStringLiteral("正在识别手写公式…")));

    auto promise = std::make_shared<QPromise<RecognitionResult>>();
    QFuture<RecognitionResult> cleaned = promise->future();
    promise->start();
    whenFinished(this, engine->recognize(image), [this, promise](const QFuture<RecognitionResult>& done) {
        const auto result = resultOf(done);
        if (!result) {
            promise->finish(); // cancelled: the caller sees a cancelled future, as it was given
            return;
        }
        if (!*result) {
            promise->addResult(*result);
            promise->finish();
            return;
        }
        EngineOutput output = result->value();
        output.latex = HandwritingText::normalize(output.latex);
        if (output.latex.isEmpty()) {
            promise->addResult(RecognitionResult(EngineError(RecognitionError::noTextFound())));
            promise->finish();
            return;
        }
        setStatusMessage(L(QStringLiteral("手写公式已识别，插入编辑区即可继续编辑")));
        promise->addResult(RecognitionResult(output));
        promise->finish();
    });
    return cleaned;
}

// ---------------------------------------------------------------------------------------
// Notes and history

void AppModel::scheduleSave()
{
    m_pendingSave.start(); // a running wait starts over
}

void AppModel::flushPendingSave()
{
    if (!m_pendingSave.isActive())
        return;
    m_pendingSave.stop();
    saveCurrentNote();
}

void AppModel::saveCurrentNote()
{
    if (m_isLoadingContent)
        return;
    const QString text = m_latex;

    if (m_selectedHistoryID) {
        const QList<HistoryItem>& items = m_history.items();
        const auto bound = std::find_if(items.begin(), items.end(),
                                        [&](const HistoryItem& item) { return item.id == *m_selectedHistoryID; });
        if (bound != items.end()) {
            if (bound->latex != text) {
                m_history.setContent(*m_selectedHistoryID, text, m_plainText);
                setStatusMessage(L(QStringLiteral("已自动保存")));
            }
            scheduleWordHandoff();
            return;
        }
    }

    if (!text.isEmpty()) {
        const HistoryItem entry = m_history.add(text, m_plainText, L(QStringLiteral("手动编辑")));
        setSelectedHistoryID(entry.id);
        setLastEngineName(entry.engineLabel());
        setStatusMessage(L(QStringLiteral("已保存为新公式")));
    }
    scheduleWordHandoff();
}

void AppModel::clearNoteAndPicture()
{
    setSelectedHistoryID(std::nullopt);
    setLatex(QString());
    setPlainText(QString());
    setPicture(QImage(), QString());
    ++m_qualitySerial;
    setImageQuality(std::nullopt);
}

void AppModel::newNote()
{
    m_pendingSave.stop();
    saveCurrentNote();
    m_isLoadingContent = true;
    clearNoteAndPicture();
    setLastEngineName(L(QStringLiteral("手动编辑")));
    m_isLoadingContent = false;
    setStatusMessage(L(QStringLiteral("新公式：输入后自动保存")));
}

void AppModel::loadEntry(const HistoryItem& item, const QString& status)
{
    m_isLoadingContent = true;
    setSelectedHistoryID(item.id);
    setLatex(item.latex);
    setPlainText(item.plainText);
    setLastEngineName(item.engineLabel());
    const QImage picture = m_history.image(item);
    if (!picture.isNull())
        setPicture(picture, item.engineLabel() + L(QStringLiteral(" 识别")));
    else
        setPicture(QImage(), QString());
    inspectQuality();
    setStatusMessage(status);
    m_isLoadingContent = false;
}

void AppModel::selectHistory(const HistoryItem& item)
{
    if (m_selectedHistoryID != item.id) {
        m_pendingSave.stop();
        saveCurrentNote();
    }
    loadEntry(item, L(QStringLiteral("已载入这条公式")));
}

void AppModel::deleteHistory(const HistoryItem& item)
{
    const QUuid id = item.id;
    m_history.remove(id);
    if (m_selectedHistoryID != id)
        return;

    if (m_history.items().isEmpty()) {
        m_isLoadingContent = true;
        clearNoteAndPicture();
        m_isLoadingContent = false;
        setStatusMessage(L(QStringLiteral("空空的，新建一条吧")));
        return;
    }
    // The note goes with its entry: nothing is saved.
    m_pendingSave.stop();
    loadEntry(m_history.items().first(), L(QStringLiteral("已载入这条公式")));
}

void AppModel::removeImage()
{
    // A picture still being read is abandoned with the one shown.
    m_pictureLoadLanded = ++m_pictureLoad;
    const bool wasRecognizing = m_isRecognizing;
    m_recognitionToken = QUuid::createUuid();
    setIsRecognizing(false);
    m_pendingSave.stop();

    if (!wasRecognizing && m_selectedHistoryID) {
        const QList<HistoryItem>& items = m_history.items();
        const auto bound = std::find_if(items.begin(), items.end(),
                                        [&](const HistoryItem& item) { return item.id == *m_selectedHistoryID; });
        if (bound != items.end() && bound->imageFile)
            m_history.remove(*m_selectedHistoryID);
    }

    clearNoteAndPicture();
    setLastEngineName(L(QStringLiteral("手动编辑")));
    setStatusMessage(L(QStringLiteral("已清除图片和公式")));
    scheduleWordHandoff();
}

// ---------------------------------------------------------------------------------------
// Image inputs

void AppModel::loadFile(const QUrl& url)
{
    // The path comes from outside: it is read and decoded on the thread pool, and only the
    // newest load lands.
    const quint64 serial = ++m_pictureLoad;
    const QString name = url.fileName();
    const QFuture<QImage> reading = url.isLocalFile() ? QtConcurrent::run(&PictureFile::read, url.toLocalFile())
                                                      : QtFuture::makeReadyFuture(QImage());
    whenFinished(this, reading, [this, serial, name](const QFuture<QImage>& done) {
        if (serial != m_pictureLoad)
            return;
        m_pictureLoadLanded = serial;
        const QImage picture = resultOf(done).value_or(QImage());
        if (picture.isNull()) {
            setErrorMessage(L(QStringLiteral("无法读取图片：") + name));
            return;
        }
        setImage(picture, L(QStringLiteral("图片 ") + name), true);
    });
}

void AppModel::openFilePanel()
{
    const auto path = m_services.dialogs->chooseFileToOpen(
        {L(QStringLiteral("选择包含公式的图片")), QStringList{openPanelFilter()}});
    if (path)
        loadFile(QUrl::fromLocalFile(*path));
}

QList<QUrl> AppModel::clipboardFileURLs()
{
    QList<QUrl> files;
    const QMimeData* mime = clipboardData();
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

QImage AppModel::clipboardImage()
{
    const QMimeData* mime = clipboardData();
    if (!mime || !mime->hasImage())
        return QImage();
    return qvariant_cast<QImage>(mime->imageData());
}

QImage AppModel::clipboardImageData()
{
    const QMimeData* mime = clipboardData();
    if (!mime)
        return QImage();
    for (const QString& type : mime->formats()) {
        if (!pasteboardTypeLooksLikeImage(type))
            continue;
        QByteArray data = mime->data(type);
        if (data.isEmpty())
            continue;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const QImage picture = PictureFile::decode(&buffer);
        if (!picture.isNull())
            return picture;
    }
    return QImage();
}

std::optional<AppModel::PasteImage> AppModel::clipboardPasteImage()
{
    const QList<QUrl> urls = clipboardFileURLs();
    for (const QUrl& url : urls) {
        const QImage picture = PictureFile::read(url.toLocalFile());
        if (!picture.isNull())
            return PasteImage{picture, L(QStringLiteral("图片 ") + url.fileName())};
    }
    // A file that is there but is no picture wins over image data carried beside it.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return QFileInfo::exists(url.toLocalFile()); }))
        return std::nullopt;

    QImage picture = clipboardImage();
    if (picture.isNull())
        picture = clipboardImageData();
    if (picture.isNull())
        return std::nullopt;
    return PasteImage{picture, L(QStringLiteral("剪贴板图片"))};
}

bool AppModel::pasteboardTypeLooksLikeImage(const QString& type)
{
    if (type == QLatin1String("image/tiff") || type == QLatin1String("image/png"))
        return true;
    static const QMimeDatabase database;
    if (mimeTypeIsImage(database.mimeTypeForName(type)))
        return true;
    const QString lower = type.toLower();
    static const char* const fragments[] = {"png", "tiff", "jpeg", "jpg", "webp", "heic", "bmp", "gif"};
    return std::any_of(std::begin(fragments), std::end(fragments),
                       [&](const char* fragment) { return lower.contains(QLatin1String(fragment)); });
}

bool AppModel::clipboardLooksLikeImage()
{
    static const QMimeDatabase database;
    for (const QUrl& url : clipboardFileURLs()) {
        if (mimeTypeIsImage(database.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension)))
            return true;
    }
    const QMimeData* mime = clipboardData();
    if (!mime)
        return false;
    const QStringList types = mime->formats();
    return std::any_of(types.begin(), types.end(), [](const QString& type) { return pasteboardTypeLooksLikeImage(type); });
}

void AppModel::pasteFromClipboard()
{
    if (const auto paste = clipboardPasteImage()) {
        setImage(paste->image, paste->source, true);
        return;
    }
    const QList<QUrl> urls = clipboardFileURLs();
    if (!urls.isEmpty()) {
        setErrorMessage(L(QStringLiteral("读不出剪贴板里的文件「") + urls.first().fileName()
                          + QStringLiteral("」：确认它是一张图片，并且本应用有访问权限")));
        return;
    }
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) {
        setLatex(text);
        if (!m_isLoadingContent)
            scheduleSave();
        setStatusMessage(L(QStringLiteral("已从剪贴板载入 LaTeX 文本，并保存为一条公式")));
        return;
    }
    setErrorMessage(L(QStringLiteral("剪贴板里没有图片或文本")));
}

bool AppModel::pasteImageFromClipboard()
{
    if (const auto paste = clipboardPasteImage()) {
        setImage(paste->image, paste->source, true);
        return true;
    }
    if (!clipboardLooksLikeImage())
        return false;
    // Some programs put the picture on the clipboard a moment after announcing it.
    retryPaste(0);
    return true;
}

void AppModel::retryPaste(int attempt)
{
    constexpr int attempts = int(std::size(pasteRetryDelays));
    if (attempt == attempts) {
        const QMimeData* mime = clipboardData();
        const QString types = mime ? mime->formats().join(QStringLiteral("、")) : QString();
        WordBridge::log(QStringLiteral("⌘V 读不出剪贴板里的图，类型：") + types);
        setErrorMessage(L(QStringLiteral("剪贴板里那张图读不出来（类型：") + types
                          + QStringLiteral("），用「截图」重新截一次更稳")));
        return;
    }
    m_services.scheduler->after(pasteRetryDelays[attempt], this, [this, attempt] {
        if (const auto paste = clipboardPasteImage()) {
            setImage(paste->image, paste->source, true);
            return;
        }
        retryPaste(attempt + 1);
    });
}

// ---------------------------------------------------------------------------------------
// Copy and export

void AppModel::copyLatex(bool silent)
{
    if (m_latex.isEmpty())
        return;
    putTextOnClipboard(m_latex);
    if (!silent)
        setStatusMessage(L(QStringLiteral("LaTeX 已复制")));
}

void AppModel::copySVGSource()
{
    if (m_latex.isEmpty())
        return;
    const PreviewStyle style = m_previewStyle;
    whenFinished(this, m_services.renderSVG(style.styled(m_latex), renderTimeout),
                 [this, style](const QFuture<std::optional<FormulaImage::Rendered>>& done) {
                     const auto rendered = resultOf(done);
                     if (!rendered || !*rendered) {
                         setErrorMessage(L(QStringLiteral("这条公式渲染不出 SVG")));
                         return;
                     }
                     const QString svg = FormulaImage::webSVG(**rendered, style.fontSize);
                     putTextOnClipboard(svg);
                     setStatusMessage(L(QStringLiteral("SVG 源码已复制（") + QString::number(svg.toUtf8().size())
                                        + QStringLiteral(" 字节，可直接粘进 HTML）")));
                 });
}

void AppModel::copyRenderedImage()
{
    whenFinished(this, m_preview->snapshot(), [this](const QFuture<QImage>& done) {
        const auto snapshot = resultOf(done);
        if (!snapshot || snapshot->isNull()) {
            setErrorMessage(L(QStringLiteral("还没有可复制的预览图像")));
            return;
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setImage(flatten(*snapshot));
        setStatusMessage(L(QStringLiteral("公式图片已复制")));
    });
}

void AppModel::exportPNG()
{
    whenFinished(this, m_preview->snapshot(), [this](const QFuture<QImage>& done) {
        const auto snapshot = resultOf(done);
        if (!snapshot || snapshot->isNull()) {
            setErrorMessage(L(QStringLiteral("没有可导出的预览图像")));
            return;
        }
        const auto path = m_services.dialogs->chooseFileToSave({QStringLiteral("formula.png"), {QStringLiteral("*.png")}});
        if (!path)
            return;

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!flatten(*snapshot).save(&buffer, "PNG") || png.isEmpty()) {
            setErrorMessage(L(QStringLiteral("导出失败")));
            return;
        }
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()) {
            setErrorMessage(file.errorString());
            return;
        }
        file.close();
        setStatusMessage(L(QStringLiteral("已导出 ") + QFileInfo(*path).fileName()));
    });
}

void AppModel::exportMathML()
{
    // The page answers an empty formula with an empty math element: nothing worth a file.
    if (m_latex.trimmed().isEmpty()) {
        setErrorMessage(L(QStringLiteral("当前公式无法转换为 MathML")));
        return;
    }
    whenFinished(this, m_preview->mathML(m_latex), [this](const QFuture<QString>& done) {
        const QString mathML = resultOf(done).value_or(QString());
        if (mathML.isEmpty()) {
            setErrorMessage(L(QStringLiteral("当前公式无法转换为 MathML")));
            return;
        }
        const auto path = m_services.dialogs->chooseFileToSave(
            {QStringLiteral("formula.mml"), {QStringLiteral("*.mml *.xml")}});
        if (!path)
            return;
        QSaveFile file(*path);
        const QByteArray data = mathML.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            setErrorMessage(file.errorString());
            return;
        }
        setStatusMessage(L(QStringLiteral("已导出 MathML")));
    });
}

QImage AppModel::flatten(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), image);
    painter.end();
    return flat;
}

// ---------------------------------------------------------------------------------------
// Word

void AppModel::insertIntoWord(std::optional<bool> display, std::optional<bool> roundTrip)
{
    m_wordInsertion->insertIntoWord(display, roundTrip);
}

void AppModel::scheduleWordHandoff()
{
    m_wordHandoff->scheduleWordHandoff();
}

void AppModel::publishWordHandoff()
{
    m_wordHandoff->publishWordHandoff();
}

void AppModel::saveEditedFormulaToWord()
{
    m_wordHandoff->saveEditedFormulaToWord();
}

QString AppModel::handoffSignature() const
{
    return m_wordHandoff->handoffSignature();
}

void AppModel::setHandoffSignature(const QString& signature)
{
    m_wordHandoff->setHandoffSignature(signature);
}

void AppModel::setOnReturnToWord(std::function<void()> callback)
{
    m_wordHandoff->setOnReturnToWord(std::move(callback));
}
