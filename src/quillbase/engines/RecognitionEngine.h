#pragma once

#include "core/Expected.h"
#include "core/Models.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// Why an engine failed: one of the recognition errors, or a lower layer's failure
// (ONNX Runtime, a tokenizer file that cannot be read) carried as its own text.
class EngineError
{
public:
    EngineError(const RecognitionError& error) : m_recognition(error) {}
    // A failure of a lower layer; `description` is shown as is.
    static EngineError other(const QString& description)
    {
        EngineError e(RecognitionError::badConfiguration({}));
        e.m_recognition.reset();
        e.m_other = description;
        return e;
    }

    // The recognition error, when this is one.
    const std::optional<RecognitionError>& recognition() const { return m_recognition; }
    QString localizedDescription() const
    {
        return m_recognition ? m_recognition->errorDescription() : m_other;
    }

    bool operator==(const EngineError&) const = default;

private:
    std::optional<RecognitionError> m_recognition;
    QString m_other;
};

using RecognitionResult = Expected<EngineOutput, EngineError>;

// The remote service's settings, as the settings store hands them out.
struct AIConfiguration
{
    QString baseURL;      // as the user typed it (untrimmed)
    QString model;
    QString apiKey;
    double temperature = 0;
    QString extraPrompt;

    bool operator==(const AIConfiguration&) const = default;
};

// One recognition engine. A new engine object is made for every recognition.
class RecognitionEngine
{
public:
    // The longest LaTeX a recognition may hand on, in UTF-16 code units. Far beyond any
    // formula a picture holds; a longer answer is a runaway service and would weigh on the
    // editor, the clipboard and the history for good.
    static constexpr qsizetype maxLatexLength = 100'000;

    // `result` unchanged, or the overlong-answer error when its LaTeX passes maxLatexLength.
    static RecognitionResult bounded(RecognitionResult result);
    static RecognitionError overlongLatex();

    virtual ~RecognitionEngine() = default;

    virtual QString displayName() const = 0;

    // Starts the recognition and returns at once; the work runs off the calling thread
    // (or, for network engines, asynchronously on it). The returned future finishes
    // exactly once, with an output or an error, and does not need this object to stay alive.
    virtual QFuture<RecognitionResult> recognize(const QImage& image) const = 0;
};
