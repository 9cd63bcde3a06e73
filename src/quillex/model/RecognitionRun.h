#pragma once

#include "engines/ImageQuality.h"
#include "engines/RecognitionEngine.h"
#include "model/ModelServices.h"
#include "model/StatusTone.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AppSettings;
class HistoryStore;
class NoteSession;
struct NoteOnScreen;

// Runs the engines on the note's picture: checks that the chosen engine can run, makes it
// for one recognition, stores its result in the history and puts it into the editor through
// the note session in one step, only while the run's token is still current. Also measures
// the picture's quality and recognises handwriting for the pad. Engine work runs off the
// main thread; its results land back on it. Main thread only.
class RecognitionRun : public QObject
{
    Q_OBJECT

public:
    // Everything given must outlive the run.
    RecognitionRun(const NoteOnScreen& note, AppSettings& settings, HistoryStore& history, NoteSession& session,
                   ModelServices::EngineMaker makeEngine, ModelServices::QualityInspector inspectImage,
                   QObject* parent = nullptr);
    // A run still going is abandoned with the run.
    ~RecognitionRun() override;

    // The token of the newest run; a result that lands under another one is dropped.
    QUuid token() const { return m_token; }
    bool isRunning() const { return m_isRunning; }

    // Recognises the note's picture with the chosen engine; returns at once. Does nothing
    // while a run is going on.
    void recognize();
    // Forgets the run going on, if any: its result will not land and its engine is told to
    // stop (a remote request ends its transfer). Returns whether one was.
    bool abandon();
    // Measures the note's picture off the main thread; only the newest measurement lands.
    void inspectQuality();
    // Recognises a handwriting picture with `kind` and hands the cleaned result back
    // without touching the note, the history or the run state.
    QFuture<RecognitionResult> recognizeHandwritten(const QImage& image, EngineKind kind);

    // Why the engine `kind` cannot run now, or nothing when it can. `opensSettings`: the
    // user fixes it in the settings.
    static std::optional<QString> readinessProblem(EngineKind kind, const AIConfiguration& ai, bool* opensSettings);

signals:
    void runningChanged(bool running);
    void qualityMeasured(const std::optional<ImageQuality>& quality);
    void status(const QString& text, StatusTone tone = StatusTone::normal);
    void alert(const QString& message);
    // The settings sheet is to open on `pane` (a raw value), where the problem is mended.
    void settingsWanted(const QString& pane);

private:
    void apply(const QUuid& token, const QString& engineName, const QImage& picture, const RecognitionResult& result);
    void setRunning(bool running);

    const NoteOnScreen& m_note;
    AppSettings& m_settings;
    HistoryStore& m_history;
    NoteSession& m_session;
    ModelServices::EngineMaker m_makeEngine;
    ModelServices::QualityInspector m_inspectImage;
    QUuid m_token;
    bool m_isRunning = false;
    QFuture<RecognitionResult> m_running; // the engine's work of the current run
    quint64 m_qualitySerial = 0;
};
