#pragma once

#include "engines/RecognitionEngine.h"
#include "model/AppModel.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// Runs the engines on the model's picture: checks that the chosen engine can run, makes it
// for one recognition, and applies its result to the note and the history in one step, only
// while the run's token is still current. Also measures the picture's quality and
// recognises handwriting for the pad. Engine work runs off the main thread; its results
// land back on it. Owned by the model, whose state it changes through the model's setters.
class RecognitionRun : public QObject
{
    Q_OBJECT

public:
    // `model` must outlive the run (the model owns it).
    RecognitionRun(AppModel& model, AppModel::Services::EngineMaker makeEngine,
                   AppModel::Services::QualityInspector inspectImage, QObject* parent = nullptr);
    // A run still going is abandoned with the model.
    ~RecognitionRun() override;

    // The token of the newest run; a result that lands under another one is dropped.
    QUuid token() const { return m_token; }

    void recognize();
    // Forgets the run going on, if any: its result will not land and its engine is told to
    // stop (a remote request ends its transfer). Returns whether one was.
    bool abandon();
    // Measures the model's picture off the main thread; only the newest measurement lands.
    void inspectQuality();
    QFuture<RecognitionResult> recognizeHandwritten(const QImage& image, EngineKind kind);

    // Why the engine `kind` cannot run now, or nothing when it can. `opensSettings`: the
    // user fixes it in the settings.
    static std::optional<QString> readinessProblem(EngineKind kind, const AIConfiguration& ai, bool* opensSettings);

private:
    void apply(const QUuid& token, const QString& engineName, const QImage& picture, const RecognitionResult& result);

    AppModel& m_model;
    AppModel::Services::EngineMaker m_makeEngine;
    AppModel::Services::QualityInspector m_inspectImage;
    QUuid m_token;
    QFuture<RecognitionResult> m_running; // the engine's work of the current run
    quint64 m_qualitySerial = 0;
};
