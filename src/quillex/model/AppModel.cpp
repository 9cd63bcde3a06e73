#include "model/AppModel.h"

#include "core/PictureFile.h"
#include "l10n/L10n.h"
#include "model/FormulaExporter.h"
#include "model/PropertyUpdate.h"
#include "model/RecognitionRun.h"
#include "model/WordFormulaImport.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"
#include "render/PreviewController.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"

AppModel::AppModel(AppSettings& settings, HistoryStore& history, Services services, QObject* parent)
    : QObject(parent), m_settings(settings), m_history(history), m_services(services.filledIn())
{
    m_statusMessage = L(QStringLiteral("就绪"));
    m_note.engineName = EngineKinds::title(m_settings.engine());
    m_note.style = m_settings.previewStyle();

    m_preview = new PreviewController(this);
    m_noteSession = new NoteSession(m_history, m_note, m_services.scheduler, this);
    m_recognition = new RecognitionRun(m_note, m_settings, m_history, *m_noteSession, m_services.makeEngine,
                                       m_services.inspectImage, this);
    m_pictureReader = new PictureReader(m_services.dialogs, m_services.beginCapture, m_services.scheduler, this);
    m_exporter = new FormulaExporter(m_note, *m_preview, m_services.renderSVG, m_services.dialogs, this);
    m_wordImport = new WordFormulaImport(m_note, m_history, *m_noteSession, this);
    m_wordInsertion = new WordInsertion(m_note, m_settings, m_services.renderSVG, m_services.word, this);
    m_wordHandoff = new WordHandoffPublisher(m_note, m_settings, m_services.renderSVG, m_services.word, this);
    wire();

    m_preview->setStyle(m_note.style);
    m_noteSession->restoreNewest();

    // From here on the prebuilt insert follows what shapes it: the formula, its style and the
    // settings. The note restored at start goes out with its first change.
    connect(this, &AppModel::latexChanged, m_wordHandoff, &WordHandoffPublisher::scheduleWordHandoff);
    connect(this, &AppModel::previewStyleChanged, m_wordHandoff, &WordHandoffPublisher::scheduleWordHandoff);
    connect(this, &AppModel::settingsChanged, m_wordHandoff, &WordHandoffPublisher::scheduleWordHandoff);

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
    connect(&m_settings, &AppSettings::changed, this, &AppModel::settingsChanged, Qt::QueuedConnection);
}

AppModel::~AppModel() = default;

void AppModel::wire()
{
    const auto status = [this](const QString& text, StatusTone tone) { setStatusMessage(text, tone); };
    const auto alert = [this](const QString& message) { setErrorMessage(message); };

    // The note session replaces the note part by part; its guard keeps these edits unsaved.
    connect(m_noteSession, &NoteSession::boundTo, this, &AppModel::setSelectedHistoryID);
    connect(m_noteSession, &NoteSession::textChanged, this, [this](const QString& latex, const QString& plainText) {
        setLatex(latex);
        setPlainText(plainText);
    });
    connect(m_noteSession, &NoteSession::engineShown, this, &AppModel::setLastEngineName);
    connect(m_noteSession, &NoteSession::pictureShown, this, &AppModel::setPicture);
    connect(m_noteSession, &NoteSession::qualityOutdated, m_recognition, &RecognitionRun::inspectQuality);
    connect(m_noteSession, &NoteSession::status, this, status);

    connect(m_recognition, &RecognitionRun::runningChanged, this, &AppModel::setIsRecognizing);
    connect(m_recognition, &RecognitionRun::qualityMeasured, this, &AppModel::setImageQuality);
    connect(m_recognition, &RecognitionRun::settingsWanted, this, &AppModel::openSettings);
    connect(m_recognition, &RecognitionRun::status, this, status);
    connect(m_recognition, &RecognitionRun::alert, this, alert);

    connect(m_pictureReader, &PictureReader::pictureRead, this,
            [this](const QImage& picture, const LocalText& source) { setImage(picture, source, true); });
    connect(m_pictureReader, &PictureReader::textPasted, this, [this](const QString& text) {
        setLatex(text);
        // Saved even when the text is the note's already: the status line promises an entry.
        if (!m_noteSession->isLoadingContent())
            m_noteSession->scheduleSave();
    });
    connect(m_pictureReader, &PictureReader::status, this, [this](const QString& text) { setStatusMessage(text); });
    connect(m_pictureReader, &PictureReader::alert, this, alert);

    connect(m_exporter, &FormulaExporter::status, this, status);
    connect(m_exporter, &FormulaExporter::alert, this, alert);
    connect(m_wordImport, &WordFormulaImport::status, this, status);
    connect(m_wordImport, &WordFormulaImport::alert, this, &AppModel::setErrorMessage);
    connect(m_wordInsertion, &WordInsertion::status, this, status);
    connect(m_wordInsertion, &WordInsertion::alert, this, alert);
    connect(m_wordHandoff, &WordHandoffPublisher::status, this, status);
    connect(m_wordHandoff, &WordHandoffPublisher::handedBack, this, [this] { setEditingFromWord(false); });
}

// ---------------------------------------------------------------------------------------
// Published fields

void AppModel::setLatex(const QString& latex, LatexChange change)
{
    if (latex != m_note.latex)
        m_lastLatexChange = change;
    // Every change that is not the note being replaced counts as an edit: whichever editor
    // is bound, the note saves itself.
    if (updateProperty(*this, m_note.latex, latex, &AppModel::latexChanged) && !m_noteSession->isLoadingContent())
        m_noteSession->scheduleSave();
}

void AppModel::renderPreview()
{
    m_preview->render(m_note.latex, m_lastLatexChange == LatexChange::typed ? PreviewController::Timing::afterPause
                                                                           : PreviewController::Timing::now);
}

void AppModel::setPlainText(const QString& plainText)
{
    updateProperty(*this, m_note.plainText, plainText, &AppModel::plainTextChanged);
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
    updateProperty(*this, m_note.engineName, name, &AppModel::lastEngineNameChanged);
}

void AppModel::chooseEngine(EngineKind kind)
{
    m_settings.setEngine(kind);
    setLastEngineName(EngineKinds::title(kind));
}

void AppModel::setPreviewStyle(const PreviewStyle& style)
{
    updateProperty(*this, m_note.style, style, &AppModel::previewStyleChanged);
    m_settings.setPreviewStyle(style);
    m_preview->setStyle(style);
}

void AppModel::setEditingFromWord(bool editing)
{
    updateProperty(*this, m_editingFromWord, editing, &AppModel::editingFromWordChanged);
}

void AppModel::setSelectedHistoryID(const std::optional<QUuid>& id)
{
    updateProperty(*this, m_note.historyID, id, &AppModel::selectedHistoryIDChanged);
}

void AppModel::setPicture(const QImage& image, const LocalText& source)
{
    // Images do not compare cheaply: any picture counts as a change.
    const bool imageChangedNow = !(image.isNull() && m_note.picture.isNull());
    m_note.picture = image;
    if (!m_note.picture.isNull())
        m_note.picture.setDevicePixelRatio(1.0); // pixels shown one to one, whatever the source said
    if (imageChangedNow)
        emit imageChanged();
    setImageSource(source);
}

void AppModel::setImageSource(const LocalText& source)
{
    // Kept as made, not as shown: the strip shows it again in a newly chosen language.
    const bool changed = source.text() != m_imageSource.text();
    m_imageSource = source;
    if (changed)
        emit imageSourceChanged();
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
// The picture

void AppModel::setImage(const QImage& image, const LocalText& source, bool autoRecognize)
{
    // A run still going belongs to the picture being replaced: its formula must not land
    // beside the new one, and the new one is recognised in its place.
    if (m_isRecognizing)
        m_recognition->abandon();
    // Larger than any engine reads; a huge picture would weigh on every later step.
    setPicture(PictureFile::fitted(image), source);
    setStatusMessage(L(QStringLiteral("已载入") + source.text()));
    m_recognition->inspectQuality();
    if (autoRecognize)
        m_recognition->recognize();
}

void AppModel::removeImage()
{
    // A picture still being read and a run still going are abandoned with the one shown.
    m_pictureReader->abandon();
    const bool runAbandoned = m_recognition->abandon();
    m_noteSession->removeImage(runAbandoned);
}
