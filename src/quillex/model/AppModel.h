#pragma once

#include "core/Models.h"
#include "core/PreviewStyle.h"
#include "engines/ImageQuality.h"
#include "engines/RecognitionEngine.h"
#include "render/FormulaImage.h"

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
class FileDialogs;
class FormulaExporter;
class HistoryStore;
class NoteSession;
class PictureReader;
class QMimeData;
class PreviewController;
class RecognitionRun;
class Scheduler;
struct RoundTrip;
class WordFacade;
class WordFormulaImport;
class WordHandoffPublisher;
class WordInsertion;

// The one observable state object of the application: the current picture, the note in
// the editor and its history entry, the status and error texts, a few interface flags and
// the preview style. It carries a picture through recognition into the editor and the
// history, keeps the note saved, and hands the formula out as LaTeX, SVG, a picture, PNG
// and MathML. Main thread only; engine work runs off it and its result is applied back on
// it, in one step, only while the run's token is still current.
//
// The model holds the state; the work is done by the collaborators it owns, one capability
// each: the note session, the recognition run, the picture reader, the exporter, the
// formulas from Word, the Word insertion and the Word hand-off. They change the state
// through the model's setters, so every change is announced by the model's signals.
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
    // What the model reaches outside itself. Members left empty take the standard ones.
    struct Services
    {
        // A new engine for one recognition.
        using EngineMaker = std::function<std::unique_ptr<RecognitionEngine>(
            EngineKind kind, const AIConfiguration& ai, bool autoEnhance)>;
        // The quality of a picture as the fast engine sees it; none when it cannot tell.
        // Runs on the thread pool.
        using QualityInspector = std::function<std::optional<ImageQuality>(const QImage& image)>;
        // Starts an interactive region capture; the completion receives the picture, or a
        // null image when the capture was cancelled or failed.
        using RegionCapture = std::function<void(std::function<void(const QImage&)> completion)>;
        // The offscreen MathJax rendering of LaTeX, waiting at most `timeout` seconds; `typed`
        // is the text `latex` was restyled from, rendered where `latex` fails (empty: none).
        using SVGRenderer = std::function<QFuture<std::optional<FormulaImage::Rendered>>(
            const QString& latex, double timeout, const QString& typed)>;

        EngineMaker makeEngine;
        QualityInspector inspectImage;
        RegionCapture beginCapture;
        SVGRenderer renderSVG;
        std::shared_ptr<FileDialogs> dialogs;
        std::shared_ptr<WordFacade> word;
        // The clock of the model's timed retries (the standard one is not owned).
        std::shared_ptr<Scheduler> scheduler;

        static Services standard();
    };

    // How the status line reads its text: a failure is marked as one.
    enum class StatusTone { normal, failure };

    // A picture a paste should use, with the source text shown beside it.
    struct PasteImage
    {
        QImage image;
        QString source;
    };

    static constexpr std::chrono::milliseconds saveDelay{300};
    // Waited one after another: the attempts fall about 120, 380 and 900 ms after the key.
    static constexpr std::chrono::milliseconds pasteRetryDelays[] = {
        std::chrono::milliseconds(120), std::chrono::milliseconds(260), std::chrono::milliseconds(520)};
    // Seconds the offscreen rendering of an SVG copy may take.
    static constexpr double renderTimeout = 4.0;

    // Restores the newest history entry into the editor and follows the settings. `settings`
    // and `history` must outlive the model.
    AppModel(AppSettings& settings, HistoryStore& history, Services services = {}, QObject* parent = nullptr);
    ~AppModel() override;

    AppSettings& settings() const { return m_settings; }
    HistoryStore& history() const { return m_history; }
    PreviewController& preview() const { return *m_preview; }

    // The collaborators that do the model's work.
    NoteSession& noteSession() const { return *m_noteSession; }
    RecognitionRun& recognition() const { return *m_recognition; }
    PictureReader& pictureReader() const { return *m_pictureReader; }
    FormulaExporter& exporter() const { return *m_exporter; }
    WordFormulaImport& wordImport() const { return *m_wordImport; }

    // The current picture, shown and recognised (one pixel per point); null when absent.
    const QImage& image() const { return m_image; }
    QString imageSource() const { return m_imageSource; }
    QString latex() const { return m_latex; }
    QString plainText() const { return m_plainText; }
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
    std::optional<QUuid> selectedHistoryID() const { return m_selectedHistoryID; }
    QString lastEngineName() const { return m_lastEngineName; }
    std::optional<ImageQuality> imageQuality() const { return m_imageQuality; }
    PreviewStyle previewStyle() const { return m_previewStyle; }
    bool editingFromWord() const { return m_editingFromWord; }

    // True only while the model itself replaces the LaTeX: the editor's change hook does
    // not schedule a save then, and saveCurrentNote() does nothing.
    bool isLoadingContent() const;
    QUuid recognitionToken() const;
    QString handoffSignature() const;
    void setHandoffSignature(const QString& signature);
    // Closes the main window when a formula has been handed back to Word.
    void setOnReturnToWord(std::function<void()> callback);

    // How the LaTeX last changed: typed in the editor, or set whole by anything else (a
    // recognition, an entry, an insertion, Word, a link). The preview waits for a pause in
    // typing only.
    enum class LatexChange { typed, set };

    // The editor's two-way binding. Every change made while isLoadingContent() is false
    // schedules the debounced save.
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
    // Stores the style in the settings, applies it to the live preview and republishes the
    // Word hand-off; runs on every write.
    void setPreviewStyle(const PreviewStyle& style);
    void setEditingFromWord(bool editing);
    // The history column clears it after emptying the history; the editor keeps its text.
    void setSelectedHistoryID(const std::optional<QUuid>& id);

    // Recognition.
    // Makes `image` current; a recognition still running for the previous picture is
    // abandoned (its result never lands).
    void setImage(const QImage& image, const QString& source, bool autoRecognize);
    void inspectQuality();
    // Recognises the current picture with the chosen engine; returns at once. Does nothing
    // while a run is going on.
    void recognize();
    void captureRegion();
    // Recognises a handwriting picture with `kind` and hands the cleaned result back
    // without touching the note, the history or the run state.
    QFuture<RecognitionResult> recognizeHandwritten(const QImage& image, EngineKind kind);

    // Notes and history.
    void scheduleSave();
    bool hasPendingSave() const;
    // Saves now when a save is waiting (the program is quitting).
    void flushPendingSave();
    void saveCurrentNote();
    void newNote();
    void selectHistory(const HistoryItem& item);
    void deleteHistory(const HistoryItem& item);
    void removeImage();

    // Image inputs.
    // Reads the picture file off the main thread, then shows and recognises it, or sets
    // the unreadable-file error. Only regular files are read (PictureFile).
    void loadFile(const QUrl& url);
    // Dropped picture data, decoded off the main thread; `source` names it in the strip.
    void loadPictureData(const QMimeData* data, const QString& source);
    // A file given to loadFile() (or picture data) is still being read.
    bool isReadingPicture() const;
    void openFilePanel();
    void pasteFromClipboard();
    // The image-only paste of Ctrl+V: false when nothing on the clipboard looks like a
    // picture, so the caller pastes as usual.
    bool pasteImageFromClipboard();

    static QList<QUrl> clipboardFileURLs();
    static QImage clipboardImage();
    static QImage clipboardImageData();
    // The clipboard's picture; answered later, on the main thread, when files must be read.
    void clipboardPasteImage(std::function<void(const std::optional<PasteImage>&)> answer);
    static bool pasteboardTypeLooksLikeImage(const QString& type);
    static bool clipboardLooksLikeImage();

    // Copy and export.
    void copyLatex(bool silent = false);
    void copySVGSource();
    void copyRenderedImage();
    void exportPNG();
    void exportMathML();
    // The picture drawn over an opaque white background of the same size.
    static QImage flatten(const QImage& image);

    // Word. What needs Word itself goes through the Word facade; insertion and the add-in's
    // prebuilt package with the write-back through their own collaborators.
    WordInsertion& wordInsertion() const { return *m_wordInsertion; }
    WordHandoffPublisher& wordHandoff() const { return *m_wordHandoff; }
    void insertIntoWord(std::optional<bool> display = std::nullopt, std::optional<bool> roundTrip = std::nullopt);
    void scheduleWordHandoff();
    void publishWordHandoff();
    void saveEditedFormulaToWord();
    // A formula taken from Word for editing: the note being edited is saved first, then the
    // formula is selected in the history (an entry with the same LaTeX, else a new one from
    // Word), so it is never written over the entry that happened to be selected.
    void loadFormulaFromWord(const QString& latex, const QString& status);
    // The formulas the Word tab left in word-selection.xml: copied as LaTeX, or loaded into
    // the editor as a history entry (an existing one with the same LaTeX is selected). The
    // file is read and converted off the main thread; the result lands later.
    void applyWordSelection(bool copyOnly);
    // A selection asked for with applyWordSelection() has not landed yet.
    bool isImportingWordSelection() const;
    // The formula of a round-trip link, matched in the history by id, then by LaTeX, else
    // stored as a new entry, and loaded into the editor.
    void applyRoundTrip(const RoundTrip& link);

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
    // The state no view may set; the collaborators that do the work set it.
    friend class NoteSession;
    friend class RecognitionRun;
    friend class WordFormulaImport;

    // Shows `image` (null: none) at one pixel per point, with its source text.
    void setPicture(const QImage& image, const QString& source);
    void setImageSource(const QString& source);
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

    QImage m_image;
    QString m_imageSource;
    QString m_latex;
    LatexChange m_lastLatexChange = LatexChange::set;
    QString m_plainText;
    bool m_isRecognizing = false;
    QString m_statusMessage;
    StatusTone m_statusTone = StatusTone::normal;
    std::optional<QString> m_errorMessage;
    bool m_showSettings = false;
    QString m_settingsPane;
    bool m_showFormulaPalette = false;
    std::optional<QUuid> m_selectedHistoryID;
    QString m_lastEngineName;
    std::optional<ImageQuality> m_imageQuality;
    PreviewStyle m_previewStyle;
    bool m_editingFromWord = false;
};
