#pragma once

#include "core/Models.h"
#include "core/PreviewStyle.h"
#include "engines/ImageQuality.h"
#include "l10n/LocalText.h"
#include "model/ModelServices.h"
#include "model/NoteOnScreen.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "model/StatusTone.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class FormulaExporter;
class HistoryStore;
class PreviewController;
class RecognitionRun;
class WordFormulaImport;
class WordHandoffPublisher;
class WordInsertion;

// The observable state of the note on screen and of the window around it: the picture, the
// LaTeX and its history entry, the status and error texts, a few interface flags and the
// preview style, each with its signal. Main thread only.
//
// The model owns the collaborators that do the work, one capability each, and wires them
// once, here: the note session (saving, the history selection, the one way an entry goes
// into the editor), the recognition run, the picture reader, the exporter, the formulas from
// Word, the Word insertion and the Word hand-off. Each reads the note through a const
// NoteOnScreen and reports by its own signals, which the model applies to its state and
// announces; views and the shell call the collaborator they use. The hand-off follows the
// changes of the formula, the style and the settings.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY imageSourceChanged)
    Q_PROPERTY(QString latex READ latex WRITE setLatex NOTIFY latexChanged)
    Q_PROPERTY(QString plainText READ plainText WRITE setPlainText NOTIFY plainTextChanged)
    Q_PROPERTY(bool isRecognizing READ isRecognizing NOTIFY isRecognizingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showFormulaPalette READ showFormulaPalette WRITE setShowFormulaPalette NOTIFY showFormulaPaletteChanged)
    Q_PROPERTY(std::optional<QUuid> selectedHistoryID READ selectedHistoryID NOTIFY selectedHistoryIDChanged)
    Q_PROPERTY(QString lastEngineName READ lastEngineName WRITE setLastEngineName NOTIFY lastEngineNameChanged)
    Q_PROPERTY(std::optional<ImageQuality> imageQuality READ imageQuality NOTIFY imageQualityChanged)
    Q_PROPERTY(PreviewStyle previewStyle READ previewStyle WRITE setPreviewStyle NOTIFY previewStyleChanged)
    Q_PROPERTY(bool editingFromWord READ editingFromWord WRITE setEditingFromWord NOTIFY editingFromWordChanged)

public:
    using Services = ModelServices;
    using StatusTone = ::StatusTone;
    using PasteImage = PictureReader::PasteImage;

    static constexpr std::chrono::milliseconds saveDelay = NoteSession::saveDelay;

    // Restores the newest history entry into the editor and follows the settings. `settings`
    // and `history` must outlive the model.
    AppModel(AppSettings& settings, HistoryStore& history, Services services = {}, QObject* parent = nullptr);
    ~AppModel() override;

    AppSettings& settings() const { return m_settings; }
    HistoryStore& history() const { return m_history; }
    PreviewController& preview() const { return *m_preview; }

    // The collaborators that do the work; views and the shell call them directly.
    NoteSession& noteSession() const { return *m_noteSession; }
    RecognitionRun& recognition() const { return *m_recognition; }
    PictureReader& pictureReader() const { return *m_pictureReader; }
    FormulaExporter& exporter() const { return *m_exporter; }
    WordFormulaImport& wordImport() const { return *m_wordImport; }

    // The current picture, shown and recognised (one pixel per point); null when absent.
    const QImage& image() const { return m_note.picture; }
    // Where the picture came from, in the language in force: it follows a switch.
    QString imageSource() const { return m_imageSource.text(); }
    QString latex() const { return m_note.latex; }
    QString plainText() const { return m_note.plainText; }
    bool isRecognizing() const { return m_isRecognizing; }
    QString statusMessage() const { return m_statusMessage; }
    StatusTone statusTone() const { return m_statusTone; }
    // Present: the main window shows it in an alert; dismissing sets it absent.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool showSettings() const { return m_showSettings; }
    // The pane the settings sheet opens on (its raw value), empty for the first one: a
    // sheet opened to mend something opens where it is mended. Cleared when it closes.
    QString settingsPane() const { return m_settingsPane; }
    bool showFormulaPalette() const { return m_showFormulaPalette; }
    // The history entry the note is bound to; absent for a new note not yet stored.
    std::optional<QUuid> selectedHistoryID() const { return m_note.historyID; }
    QString lastEngineName() const { return m_note.engineName; }
    std::optional<ImageQuality> imageQuality() const { return m_imageQuality; }
    PreviewStyle previewStyle() const { return m_note.style; }
    bool editingFromWord() const { return m_editingFromWord; }

    // How the LaTeX last changed: typed in the editor, or set whole by anything else (a
    // recognition, an entry, an insertion, Word, a link). The preview waits for a pause in
    // typing only.
    enum class LatexChange { typed, set };

    // The editor's two-way binding. Every change made while the note session is not
    // replacing the note (NoteSession::isLoadingContent()) schedules the debounced save.
    void setLatex(const QString& latex, LatexChange change = LatexChange::set);
    LatexChange lastLatexChange() const { return m_lastLatexChange; }
    // Shows the LaTeX in the live preview: after the typing pause when it was typed, else at once.
    void renderPreview();
    void setPlainText(const QString& plainText);
    // The tone goes with the text: a later status without one reads as normal again.
    void setStatusMessage(const QString& message, StatusTone tone = StatusTone::normal);
    void setErrorMessage(const std::optional<QString>& message);
    void setShowSettings(bool show);
    // Shows the settings sheet on `pane` (a raw value; empty: the first pane).
    void openSettings(const QString& pane);
    void setShowFormulaPalette(bool show);
    void setLastEngineName(const QString& name);
    // An engine chosen in a menu or the settings: stored in the settings, its title shown as
    // the last engine (also when it was the one chosen already).
    void chooseEngine(EngineKind kind);
    // Stores the style in the settings and applies it to the live preview; runs on every write.
    void setPreviewStyle(const PreviewStyle& style);
    void setEditingFromWord(bool editing);
    // The history column clears it after emptying the history; the editor keeps its text.
    void setSelectedHistoryID(const std::optional<QUuid>& id);

    // Makes `image` current (scaled down as an engine reads it) and measures it; a
    // recognition still running for the previous picture is abandoned (its result never
    // lands). `autoRecognize`: recognised at once.
    void setImage(const QImage& image, const LocalText& source, bool autoRecognize);
    // Clears the picture and the note. A picture still being read and a run still going are
    // abandoned with it; the entry holding the picture goes unless it was the input of that run.
    void removeImage();

    // The Word collaborators.
    WordInsertion& wordInsertion() const { return *m_wordInsertion; }
    WordHandoffPublisher& wordHandoff() const { return *m_wordHandoff; }

signals:
    void imageChanged();
    void imageSourceChanged();
    void latexChanged();
    void plainTextChanged();
    void isRecognizingChanged();
    void statusMessageChanged();
    void errorMessageChanged();
    void showSettingsChanged();
    void showFormulaPaletteChanged();
    void selectedHistoryIDChanged();
    void lastEngineNameChanged();
    void imageQualityChanged();
    void previewStyleChanged();
    void editingFromWordChanged();
    // One event-loop turn after any setting changed, so readers see the new settings.
    void settingsChanged();

private:
    // Connects the collaborators' reports to the state.
    void wire();

    // Shows `image` (null: none) at one pixel per point, with its source text.
    void setPicture(const QImage& image, const LocalText& source);
    void setImageSource(const LocalText& source);
    void setIsRecognizing(bool value);
    void setImageQuality(const std::optional<ImageQuality>& quality);

    AppSettings& m_settings;
    HistoryStore& m_history;
    Services m_services;
    PreviewController* m_preview = nullptr;
    NoteSession* m_noteSession = nullptr;
    RecognitionRun* m_recognition = nullptr;
    PictureReader* m_pictureReader = nullptr;
    FormulaExporter* m_exporter = nullptr;
    WordFormulaImport* m_wordImport = nullptr;
    WordInsertion* m_wordInsertion = nullptr;
    WordHandoffPublisher* m_wordHandoff = nullptr;

    // What the collaborators read: the formula, its entry, engine, picture and style.
    NoteOnScreen m_note;
    LocalText m_imageSource;
    LatexChange m_lastLatexChange = LatexChange::set;
    bool m_isRecognizing = false;
    QString m_statusMessage;
    StatusTone m_statusTone = StatusTone::normal;
    std::optional<QString> m_errorMessage;
    bool m_showSettings = false;
    QString m_settingsPane;
    bool m_showFormulaPalette = false;
    std::optional<ImageQuality> m_imageQuality;
    bool m_editingFromWord = false;
};
