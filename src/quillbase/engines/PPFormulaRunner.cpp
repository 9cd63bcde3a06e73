/*
 * Takes a picture through the whole local recognition: load on demand, preprocess, one model run,
 * token decoding, text repair and a health check. recognize() holds the lock from start to end,
 * and the loaded model, the tokenizer and the remembered load error are read and written under it.
 * Each stage returns its error at once, so the later ones work on valid input. Doubtful LaTeX is
 * still returned, marked with a note and low confidence.
 */
#include "engines/PPFormulaRunner.h"

#include "engines/LaTeXHealth.h"
#include "engines/LaTeXRepair.h"
#include "engines/PPFormulaModelLocation.h"
#include "engines/PPFormulaPostProcess.h"
#include "engines/PPFormulaPreprocessor.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QFileInfo>

namespace {

EngineError fromOrt(const OrtError& error)
{
    // The runtime layer names the failed step in Chinese; it is shown in the interface language.
    return EngineError::other(L(error.errorDescription()));
}

} // namespace

PPFormulaRunner& PPFormulaRunner::shared()
{
    static PPFormulaRunner runner;
    return runner;
}

PPFormulaRunner::PPFormulaRunner() = default;

PPFormulaRunner::PPFormulaRunner(const QString& directory) : m_directory(directory) {}

QString PPFormulaRunner::directory() const
{
    // Evaluated on each call, so the default folder is not fixed when the runner is built.
    return m_directory.isEmpty() ? PPFormulaModelLocation::defaultDirectory() : m_directory;
}

// Takes no lock itself: the caller must hold m_lock, as recognize() does.
Expected<Done, EngineError> PPFormulaRunner::prepareIfNeeded()
{
    // Both parts are needed, as a tokenizer failure leaves m_model filled without a tokenizer.
    if (m_model && m_tokenizer)
        return Done{};
    if (m_loadError)
        return *m_loadError;

    // A missing file is not remembered: placing the files makes the next recognition work.
    const QString folder = directory();
    const QDir dir(folder);
    for (const QString& name : PPFormulaModelLocation::requiredFiles()) {
        if (!QFileInfo::exists(dir.filePath(name))) {
            return EngineError(RecognitionError::badConfiguration(
                QStringLiteral("PP-FormulaNet 模型不在 ") + folder
                + QStringLiteral("。把 model.onnx 和 tokenizer.json 放进去就能用。")));
        }
    }

    // Stores the error and hands it back, so that later calls stop at the m_loadError check
    // instead of loading again.
    const auto remember = [this](const EngineError& error) {
        m_loadError = error;
        return error;
    };
    if (const auto bound = OrtSession::bootstrap(); !bound)
        return remember(fromOrt(bound.error()));
    auto model = OrtSession::create(dir.filePath(QStringLiteral("model.onnx")), 4);
    if (!model)
        return remember(fromOrt(model.error()));
    m_model = std::move(*model);
    auto tokenizer = PPFormulaTokenizer::load(dir.filePath(QStringLiteral("tokenizer.json")));
    if (!tokenizer)
        return remember(tokenizer.error());
    m_tokenizer = std::move(*tokenizer);
    return Done{};
}

RecognitionResult PPFormulaRunner::recognize(const QImage& image)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (const auto loaded = prepareIfNeeded(); !loaded)
        return loaded.error();
    if (!m_model || !m_tokenizer)
        return EngineError(RecognitionError::badConfiguration(QStringLiteral("PP-FormulaNet 模型未就绪")));

    const auto pixels = PPFormulaPreprocessor::prepare(image, canvasSize);
    if (!pixels)
        return EngineError(pixels.error());
    // The shape has to agree with the plane from prepare(): 1 x 1 x 384 x 384 is 147456 floats.
    const auto outputs =
        m_model->run({{QStringLiteral("x"), OrtTensor::withFloats({1, 1, canvasSize, canvasSize}, *pixels)}});
    if (!outputs)
        return fromOrt(outputs.error());
    // When the expected name is absent, the first output in name order is taken. An empty map has
    // cbegin() equal to cend(), which the second check catches.
    auto output = outputs->constFind(QStringLiteral("fetch_name_0"));
    if (output == outputs->cend())
        output = outputs->cbegin();
    if (output == outputs->cend())
        return EngineError(RecognitionError::malformedResponse(QStringLiteral("PP-FormulaNet 没有输出 token")));

    // Only int64 outputs fill int64s; one of another type leaves no ids here and so decodes to
    // empty text.
    const QString text = PPFormulaPostProcess::normalize(m_tokenizer->decode(output->int64s));
    const QString latex = LaTeXRepair::normalizeCommands(text);
    if (latex.isEmpty())
        return EngineError(RecognitionError::noTextFound());

    const LaTeXHealth health = LaTeXHealth::evaluate(latex);
    EngineOutput result;
    result.latex = latex;
    result.plainText = latex;
    // The first issue becomes the reason in the note; the fixed text stands in when the check
    // lists none.
    if (!health.isAcceptable()) {
        // Fixed texts of this engine, never translated (the issue already is).
        const QString reason = health.issues.isEmpty() ? QStringLiteral("结果不可信") : health.issues.first();
        result.note = QStringLiteral("混排识别这次没能读干净（") + reason + QStringLiteral("），建议换 AI 高精度或重截。");
        result.confidence = EngineOutput::Confidence::low;
    }
    return result;
}
