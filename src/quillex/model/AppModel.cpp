#include "model/AppModel.h"

#include "core/PictureFile.h"
#include "core/Scheduler.h"
#include "engines/EngineFactory.h"
#include "engines/TexoEngine.h"
#include "l10n/L10n.h"
#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/PropertyUpdate.h"
#include "model/RecognitionRun.h"
#include "model/WordFormulaImport.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"
#include "platform/FileDialogs.h"
#include "platform/RegionCaptureController.h"
#include "render/PreviewController.h"
#include "render/WebLayer.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "word/WordFacade.h"

namespace {

// A service the caller left empty takes the standard one.
template <typename T>
void fillIn(T& service, const T& standard)
{
    if (!service)
        service = standard;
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
    s.renderSVG = [](const QString& latex, double timeout, const QString& typed) {
        return WebLayer::renderSVG(latex, timeout, typed);
    };
    s.dialogs = std::make_shared<FileDialogs>();
    s.word = WordFacade::shared();
    s.scheduler = std::shared_ptr<Scheduler>(std::shared_ptr<void>(), &Scheduler::standard());
    return s;
}

AppModel::AppModel(AppSettings& settings, HistoryStore& history, Services services, QObject* parent)
    : QObject(parent), m_settings(settings), m_history(history), m_services(std::move(services))
{
    const Services standard = Services::standard();
    fillIn(m_services.makeEngine, standard.makeEngine);
    fillIn(m_services.inspectImage, standard.inspectImage);
    fillIn(m_services.beginCapture, standard.beginCapture);
    fillIn(m_services.renderSVG, standard.renderSVG);
    fillIn(m_services.dialogs, standard.dialogs);
    fillIn(m_services.word, standard.word);
    fillIn(m_services.scheduler, standard.scheduler);

    m_preview = new PreviewController(this);
    m_noteSession = new NoteSession(*this, m_services.scheduler, this);
    m_recognition = new RecognitionRun(*this, m_services.makeEngine, m_services.inspectImage, this);
    m_pictureReader = new PictureReader(*this, m_services.dialogs, m_services.beginCapture, m_services.scheduler, this);
    m_exporter = new FormulaExporter(*this, m_services.renderSVG, m_services.dialogs, this);
    m_wordImport = new WordFormulaImport(*this, this);
    m_wordInsertion = new WordInsertion(*this, m_services.renderSVG, m_services.word, this);
    m_wordHandoff = new WordHandoffPublisher(*this, m_services.renderSVG, m_services.word, this);

    m_statusMessage = L(QStringLiteral("就绪"));
    m_lastEngineName = EngineKinds::title(m_settings.engine());
    m_previewStyle = m_settings.previewStyle();
    m_preview->setStyle(m_previewStyle);
    m_noteSession->restoreNewest();

    // A note or setting that could not be written stays in memory; the user hears of it.
    connect(&m_history, &HistoryStore::saveFailed, this, [this](const QString& m) { setErrorMessage(m); });
    connect(&m_settings, &AppSettings::saveFailed, this, [this](const QString& m) { setErrorMessage(m); });
    // Entries the start-up load had to leave out: said once, with where they were kept.
    connect(&m_history, &HistoryStore::entriesUnreadable, this, [this](const QString& m) { setErrorMessage(m); });
    // One turn later: a language chosen on the command line is in force by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (const QString notice = m_history.readNotice(); !notice.isEmpty())
                setErrorMessage(notice);
        },
        Qt::QueuedConnection);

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

void AppModel::setLatex(const QString& latex, LatexChange change)
{
    if (latex != m_latex)
        m_lastLatexChange = change;
    // Every change that is not the model loading content counts as an edit: whichever
    // editor is bound, the note saves itself.
    if (updateProperty(*this, m_latex, latex, &AppModel::latexChanged) && !isLoadingContent())
        scheduleSave();
}

void AppModel::renderPreview()
{
    m_preview->render(m_latex, m_lastLatexChange == LatexChange::typed ? PreviewController::Timing::afterPause
                                                                      : PreviewController::Timing::now);
}

void AppModel::setPlainText(const QString& plainText)
{
    updateProperty(*this, m_plainText, plainText, &AppModel::plainTextChanged);
}

void AppModel::setStatusMessage(const QString& message, StatusTone tone)
{
    if (message == m_statusMessage && tone == m_statusTone)
        return;
    m_statusMessage = message;
    m_statusTone = tone;
    emit statusMessageChanged();
}

void AppModel::setErrorMessage(const std::optional<QString>& message)
{
    updateProperty(*this, m_errorMessage, message, &AppModel::errorMessageChanged);
}

void AppModel::setShowSettings(bool show)
{
    if (!show)
        m_settingsPane.clear();
    updateProperty(*this, m_showSettings, show, &AppModel::showSettingsChanged);
}

void AppModel::openSettings(const QString& pane)
{
    // A sheet already shown stays on its pane.
    if (!m_showSettings)
        m_settingsPane = pane;
    setShowSettings(true);
}

void AppModel::setShowFormulaPalette(bool show)
{
    updateProperty(*this, m_showFormulaPalette, show, &AppModel::showFormulaPaletteChanged);
}

void AppModel::setLastEngineName(const QString& name)
{
    updateProperty(*this, m_lastEngineName, name, &AppModel::lastEngineNameChanged);
}

void AppModel::chooseEngine(EngineKind kind)
{
    m_settings.setEngine(kind);
    setLastEngineName(EngineKinds::title(kind));
}

void AppModel::setPreviewStyle(const PreviewStyle& style)
{
    updateProperty(*this, m_previewStyle, style, &AppModel::previewStyleChanged);
    m_settings.setPreviewStyle(style);
    m_preview->setStyle(style);
    scheduleWordHandoff();
}

void AppModel::setEditingFromWord(bool editing)
{
    updateProperty(*this, m_editingFromWord, editing, &AppModel::editingFromWordChanged);
}

void AppModel::setSelectedHistoryID(const std::optional<QUuid>& id)
{
    updateProperty(*this, m_selectedHistoryID, id, &AppModel::selectedHistoryIDChanged);
}

void AppModel::setPicture(const QImage& image, const QString& source)
{
    // Images do not compare cheaply: any picture counts as a change.
    const bool imageChangedNow = !(image.isNull() && m_image.isNull());
    m_image = image;
    if (!m_image.isNull())
        m_image.setDevicePixelRatio(1.0); // pixels shown one to one, whatever the source said
    if (imageChangedNow)
        emit imageChanged();
    setImageSource(source);
}

void AppModel::setImageSource(const QString& source)
{
    updateProperty(*this, m_imageSource, source, &AppModel::imageSourceChanged);
}

void AppModel::setIsRecognizing(bool value)
{
    updateProperty(*this, m_isRecognizing, value, &AppModel::isRecognizingChanged);
}

void AppModel::setImageQuality(const std::optional<ImageQuality>& quality)
{
    updateProperty(*this, m_imageQuality, quality, &AppModel::imageQualityChanged);
}

// ---------------------------------------------------------------------------------------
// Recognition

void AppModel::setImage(const QImage& image, const QString& source, bool autoRecognize)
{
    // A run still going belongs to the picture being replaced: its formula must not land
    // beside the new one, and the new one is recognised in its place.
    if (m_isRecognizing)
        m_recognition->abandon();
    // Larger than any engine reads; a huge picture would weigh on every later step.
    setPicture(PictureFile::fitted(image), source);
    setStatusMessage(L(QStringLiteral("已载入") + source));
    inspectQuality();
    if (autoRecognize)
        recognize();
}

QUuid AppModel::recognitionToken() const { return m_recognition->token(); }
void AppModel::inspectQuality() { m_recognition->inspectQuality(); }
void AppModel::recognize() { m_recognition->recognize(); }
void AppModel::captureRegion() { m_pictureReader->captureRegion(); }

QFuture<RecognitionResult> AppModel::recognizeHandwritten(const QImage& image, EngineKind kind)
{
    return m_recognition->recognizeHandwritten(image, kind);
}

// ---------------------------------------------------------------------------------------
// Notes and history

bool AppModel::isLoadingContent() const { return m_noteSession->isLoadingContent(); }
void AppModel::scheduleSave() { m_noteSession->scheduleSave(); }
bool AppModel::hasPendingSave() const { return m_noteSession->hasPendingSave(); }
void AppModel::flushPendingSave() { m_noteSession->flushPendingSave(); }
void AppModel::saveCurrentNote() { m_noteSession->saveCurrentNote(); }
void AppModel::newNote() { m_noteSession->newNote(); }
void AppModel::selectHistory(const HistoryItem& item) { m_noteSession->selectHistory(item); }
void AppModel::deleteHistory(const HistoryItem& item) { m_noteSession->deleteHistory(item); }

void AppModel::removeImage()
{
    // A picture still being read and a run still going are abandoned with the one shown.
    m_pictureReader->abandon();
    const bool runAbandoned = m_recognition->abandon();
    m_noteSession->removeImage(runAbandoned);
}

// ---------------------------------------------------------------------------------------
// Image inputs

void AppModel::loadFile(const QUrl& url) { m_pictureReader->loadFile(url); }
void AppModel::loadPictureData(const QMimeData* data, const QString& source)
{
    m_pictureReader->loadPictureData(data, source);
}
bool AppModel::isReadingPicture() const { return m_pictureReader->isReading(); }
void AppModel::openFilePanel() { m_pictureReader->openFilePanel(); }
void AppModel::pasteFromClipboard() { m_pictureReader->pasteFromClipboard(); }
bool AppModel::pasteImageFromClipboard() { return m_pictureReader->pasteImageFromClipboard(); }

QList<QUrl> AppModel::clipboardFileURLs() { return PictureReader::clipboardFileURLs(); }
QImage AppModel::clipboardImage() { return PictureReader::clipboardImage(); }
QImage AppModel::clipboardImageData() { return PictureReader::clipboardImageData(); }
void AppModel::clipboardPasteImage(std::function<void(const std::optional<PasteImage>&)> answer)
{
    m_pictureReader->clipboardPasteImage(std::move(answer));
}
bool AppModel::pasteboardTypeLooksLikeImage(const QString& type) { return PictureReader::pasteboardTypeLooksLikeImage(type); }
bool AppModel::clipboardLooksLikeImage() { return PictureReader::clipboardLooksLikeImage(); }

// ---------------------------------------------------------------------------------------
// Copy and export

void AppModel::copyLatex(bool silent) { m_exporter->copyLatex(silent); }
void AppModel::copySVGSource() { m_exporter->copySVGSource(); }
void AppModel::copyRenderedImage() { m_exporter->copyRenderedImage(); }
void AppModel::exportPNG() { m_exporter->exportPNG(); }
void AppModel::exportMathML() { m_exporter->exportMathML(); }
QImage AppModel::flatten(const QImage& image) { return FormulaExporter::flatten(image); }

// ---------------------------------------------------------------------------------------
// Word

void AppModel::insertIntoWord(std::optional<bool> display, std::optional<bool> roundTrip)
{
    m_wordInsertion->insertIntoWord(display, roundTrip);
}

void AppModel::scheduleWordHandoff() { m_wordHandoff->scheduleWordHandoff(); }
void AppModel::publishWordHandoff() { m_wordHandoff->publishWordHandoff(); }
void AppModel::saveEditedFormulaToWord() { m_wordHandoff->saveEditedFormulaToWord(); }
QString AppModel::handoffSignature() const { return m_wordHandoff->handoffSignature(); }
void AppModel::setHandoffSignature(const QString& signature) { m_wordHandoff->setHandoffSignature(signature); }
void AppModel::setOnReturnToWord(std::function<void()> callback) { m_wordHandoff->setOnReturnToWord(std::move(callback)); }

void AppModel::loadFormulaFromWord(const QString& latex, const QString& status)
{
    m_wordImport->loadFormulaFromWord(latex, status);
}

void AppModel::applyWordSelection(bool copyOnly) { m_wordImport->applyWordSelection(copyOnly); }
bool AppModel::isImportingWordSelection() const { return m_wordImport->isImporting(); }
void AppModel::applyRoundTrip(const RoundTrip& link) { m_wordImport->applyRoundTrip(link); }
