/*
 * Recognises a formula by encoding the picture, decoding token ids greedily, and turning the ids
 * into LaTeX that is then scored. recognize takes the lock, has the models and vocabulary loaded,
 * and tries the canvas sizes in order until one scores well enough. Within an attempt the
 * encoder's hidden state goes to a step object, which the decoding loop asks for logits with an
 * ever longer id list. The sessions, vocabulary and load error have no protection of their own, so
 * the private loading and running methods rely on the lock their caller holds.
 */
#include "engines/TexoRunner.h"

#include "core/FileVersion.h"
#include "core/Log.h"
#include "engines/LaTeXHealth.h"
#include "engines/LaTeXRepair.h"
#include "engines/ModelFileCheck.h"
#include "engines/ModelLoadFailures.h"
#include "engines/TexoModelLocation.h"
#include "engines/TexoPreprocessor.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

EngineError malformed(const char16_t* text)
{
    return RecognitionError::malformedResponse(QString::fromUtf16(text));
}

EngineError fromOrt(const OrtError& error)
{
    // The runtime layer names the failed step in Chinese; it is shown in the interface language.
    return EngineError::other(L(error.errorDescription()));
}

// What the runtime said about a model it would not load, without the step and the path
// ("加载模型失败: Load model from /…/encoder_model.onnx failed:Protobuf parsing failed.").
QString runtimeReason(QString message)
{
    const QString step = QStringLiteral("加载模型失败: ");
    if (message.startsWith(step))
        message.remove(0, step.size());
    // The offset 8 is the length of " failed:", so the path goes along with the step and just the
    // reason stays. A message without these markers passes through, apart from trimming.
    if (message.startsWith(QLatin1String("Load model from "))) {
        if (const qsizetype at = message.indexOf(QLatin1String(" failed:")); at > 0)
            message.remove(0, at + 8);
    }
    return message.trimmed();
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The special tokens of the tokenizer, which never reach the text.
bool isSpecial(const QString& token)
{
    return token == QLatin1String("<s>") || token == QLatin1String("</s>") || token == QLatin1String("<pad>")
        || token == QLatin1String("<unk>");
}

} // namespace

TexoRunner& TexoRunner::shared()
{
    static TexoRunner runner;
    return runner;
}

TexoRunner::TexoRunner() = default;

TexoRunner::TexoRunner(const QString& directory, TexoDecoderSteps::Cache cache)
    : m_directory(directory)
    , m_cache(cache)
{
}

QString TexoRunner::directory() const
{
    // Resolved at each call rather than stored, so a change of the default folder is seen by the
    // next load attempt.
    return m_directory.isEmpty() ? TexoModelLocation::defaultDirectory() : m_directory;
}

Expected<Done, EngineError> TexoRunner::prepareIfNeeded()
{
    // All three parts must be present; once they are, later calls return here without touching the
    // files.
    if (m_encoder && m_decoder && !m_vocab.isEmpty())
        return Done{};
    // Set only when the runtime library could not be bound, so problems with the model files never
    // end up here.
    if (m_loadError)
        return *m_loadError;

    // Nothing about the files is remembered here: a file that is missing, is not the model
    // or was refused by the runtime (ModelLoadFailures keeps that, per file version) is
    // asked about again at every recognition, so once it has been replaced the next one loads
    // the model.
    const QString folder = directory();
    const QDir dir(folder);
    for (const QString& name : TexoModelLocation::requiredFiles()) {
        const ModelFileCheck::Verdict verdict = ModelFileCheck::checkTexoFileCached(dir.filePath(name));
        // A missing file is told apart before the general test, because its message asks for a
        // first download and not for a repeated one.
        if (verdict.kind == ModelFileCheck::Verdict::Kind::missing) {
            return EngineError(RecognitionError::badConfiguration(
                QStringLiteral("Texo 模型尚未下载（应在 ") + folder + QStringLiteral("）。请到设置里点“下载模型”。")));
        }
        if (!verdict) {
            return EngineError(RecognitionError::badConfiguration(TexoModelLocation::whyNotTheModel(
                name, verdict, QStringLiteral("。请到设置里点“下载模型”重新下载。"))));
        }
    }

    // A runtime that is not there stays away for the life of the process.
    if (const auto bound = OrtSession::bootstrap(); !bound) {
        m_loadError = fromOrt(bound.error());
        return *m_loadError;
    }
    auto encoder = load(dir.filePath(QStringLiteral("encoder_model.onnx")), 4);
    if (!encoder)
        return encoder.error();
    auto decoder = load(dir.filePath(QStringLiteral("decoder_model_merged.onnx")), 2);
    if (!decoder)
        return decoder.error();
    auto vocab = TexoVocabulary::load(dir.filePath(QStringLiteral("tokenizer.json")));
    if (!vocab)
        return vocab.error();
    // The members are filled only after all three loads succeeded. A failure on the way leaves
    // them as they were, and the next recognition starts the load again from the beginning.
    m_encoder = std::move(*encoder);
    m_decoder = std::move(*decoder);
    m_vocab = std::move(*vocab);
    return Done{};
}

// Loads one graph. A file the runtime refuses for what it holds is recorded for its version,
// so that it is not the model anywhere (status, settings, the next download) until replaced.
Expected<OrtSession, EngineError> TexoRunner::load(const QString& path, qint32 threads)
{
    // Taken before the runtime opens the file, so that the version can be compared with the one
    // found after a refusal.
    const std::optional<FileVersion> before = FileVersion::of(path);
    auto session = OrtSession::create(path, threads);
    if (session)
        return std::move(*session);
    // A refusal is recorded only when it concerns the model itself and the file kept its version
    // throughout. If the file was replaced during the load, blaming the new version for the old
    // content would block a file that was never tried.
    if (!session.error().isModelFault() || !before || FileVersion::of(path) != before)
        return fromOrt(session.error());
    const QString reason = runtimeReason(session.error().message());
    // Failing to store the record is only logged; the caller still gets the same error about the
    // model.
    if (const SafeFile::Written kept = ModelLoadFailures::shared().remember(path, *before, reason); !kept)
        WordBridge::log(QStringLiteral("model load failure not kept: ") + kept.error);
    const ModelFileCheck::Verdict verdict{ModelFileCheck::Verdict::Kind::unloadable, reason};
    return EngineError(RecognitionError::badConfiguration(TexoModelLocation::whyNotTheModel(
        QFileInfo(path).fileName(), verdict, QStringLiteral("。请到设置里点“下载模型”重新下载。"))));
}

RecognitionResult TexoRunner::recognize(const QImage& image, bool autoEnhance)
{
    // Held until the result is returned, so recognitions run one after another and a second caller
    // waits for the first one's load as well.
    const std::lock_guard<std::mutex> guard(m_lock);
    if (const auto loaded = prepareIfNeeded(); !loaded)
        return loaded.error();
    if (!m_encoder || !m_decoder)
        return EngineError(RecognitionError::badConfiguration(QStringLiteral("Texo 模型未就绪")));

    std::optional<Attempt> best;
    // Scores of 60, 60 and 65 run all three sizes and keep the last. A 70 at the first size ends
    // the search there. An attempt that fails ends the whole recognition with its error.
    for (const int canvas : canvasSizes) {
        auto attempt = run(image, canvas, autoEnhance);
        if (!attempt)
            return attempt.error();
        // Copied out before the attempt may be moved into best, since the stop test below still
        // needs it.
        const int score = attempt->score;
        if (!best || score > best->score) // a tie keeps the smaller canvas
            best = std::move(*attempt);
        if (score > acceptedScore)
            break;
    }

    // best is set by now: the first pass through the loop either returned an error or filled it.
    std::optional<QString> note = best->quality.note(best->enhanced);
    if (best->score <= acceptedScore) {
        // The reason is already in the interface language: the whole sentence goes through
        // its template, so that its frame follows.
        const QString reason = best->issues.isEmpty() ? L(QStringLiteral("结果不可信")) : best->issues.first();
        const QString sentence = QStringLiteral("Texo 没能可靠还原这张图（") + reason
            + QStringLiteral("）。建议换「AI 高精度」，或把公式分小一点重截。");
        note = note ? *note + L(QStringLiteral("；")) + L(sentence) : L(sentence);
    }

    EngineOutput output;
    output.latex = best->latex;
    output.plainText = best->latex;
    output.note = note;
    // Confidence is judged against a limit of its own, separate from the one that stops the canvas
    // search, so the warning note and low confidence need not go together.
    output.confidence = best->score < LaTeXHealth::acceptableScore ? EngineOutput::Confidence::low
                                                                    : EngineOutput::Confidence::high;
    return output;
}

Expected<TexoRunner::Attempt, EngineError> TexoRunner::run(const QImage& image, int canvas, bool autoEnhance)
{
    auto prepared = TexoPreprocessor::prepare(image, canvas, autoEnhance);
    if (!prepared)
        return EngineError(prepared.error());

    // The shape must agree with what prepare delivers: one picture of three planes, each canvas x
    // canvas. For 384 that makes 442368 floats.
    const OrtTensorMap encoderInputs{
        {QStringLiteral("pixel_values"), OrtTensor::withFloats({1, 3, canvas, canvas}, prepared->pixels)}};
    const auto encoded = timedRun(*m_encoder, encoderInputs, m_encoder->outputNames());
    if (!encoded)
        return encoded.error();
    const auto hidden = encoded->constFind(QStringLiteral("last_hidden_state"));
    if (hidden == encoded->cend())
        return malformed(u"编码器没有输出 last_hidden_state");
    // The decoder reads it as floats; anything else (or nothing) is no usable state.
    if (hidden->type != OrtDataType::Float || hidden->floats.isEmpty()
        || hidden->floats.size() != hidden->elementCount())
        return malformed(u"编码器输出的 last_hidden_state 不是有效的浮点张量");

    // Sending the decoder through timedRun puts its runs into the same time total as the
    // encoder's.
    const auto runDecoder = [this](const OrtTensorMap& inputs, const QStringList& outputs) {
        return timedRun(*m_decoder, inputs, outputs);
    };
    // Made anew for each attempt, because it is tied to this canvas's hidden state.
    TexoDecoderSteps steps(m_decoder->inputNames(), m_decoder->outputNames(), *hidden, m_cache, runDecoder);
    const auto step = [&steps](const QList<qint64>& ids) { return steps.next(ids); };
    const auto generated = decode(step, m_vocab);
    if (!generated)
        return generated.error();

    Attempt attempt;
    attempt.latex = LaTeXRepair::normalizeCommands(detokenize(*generated, m_vocab));
    // Output that is empty after cleaning counts as no text found, not as an attempt with a low
    // score.
    if (attempt.latex.isEmpty())
        return EngineError(RecognitionError::noTextFound());
    const LaTeXHealth health = LaTeXHealth::evaluate(attempt.latex);
    attempt.score = health.score;
    attempt.issues = health.issues;
    attempt.quality = prepared->quality;
    attempt.enhanced = prepared->enhanced;
    attempt.canvas = canvas;
    return attempt;
}

Expected<OrtTensorMap, EngineError> TexoRunner::timedRun(const OrtSession& session, const OrtTensorMap& inputs,
                                                     const QStringList& outputs)
{
    const auto start = std::chrono::steady_clock::now();
    auto result = session.run(inputs, outputs);
    // Added before the result is checked, so failed runs count as well. The total is atomic
    // because runtimeTime reads it without the lock.
    m_runtimeNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (!result)
        return fromOrt(result.error());
    return std::move(*result);
}

Expected<QList<qint64>, EngineError> TexoRunner::decode(const LogitsSource& next, const TexoVocabulary::Map& vocab)
{
    // ids is the decoder's input and begins with the start id; generated holds only what the model
    // produced. They grow together, so ids is always one longer, hence the extra place reserved.
    QList<qint64> ids{startId};
    ids.reserve(maxSteps + 1);
    QList<qint64> generated;
    generated.reserve(maxSteps);
    // No index from argmax is negative, so the first token always starts a new run.
    qint64 last = -1;
    int run = 0;
    for (int steps = 1;; ++steps) {
        const auto logits = next(ids);
        if (!logits)
            return logits.error();
        const auto scores = lastScores(*logits);
        if (!scores)
            return scores.error();
        const qint64 t = argmax(*scores);
        if (t == endId)
            break;
        if (t == last) {
            // Leaves before appending, so of 20 identical ids in a row 19 stay in the output.
            if (++run >= maxRun)
                break;
        } else {
            run = 1;
            last = t;
        }
        generated.append(t);
        ids.append(t);
        const qsizetype count = generated.size();
        // Building the text at every step would cost more and more as it grows, so it is tested
        // only at 40, 48, 56 and so on. The repeated part is not cut off here.
        if (count >= repeatCheckFrom && count % repeatCheckEvery == 0
            && LaTeXHealth::hasTandemRepeat(detokenize(generated, vocab), repeatMinUnit))
            break;
        if (steps == maxSteps)
            break;
    }
    return generated;
}

Expected<std::span<const float>, EngineError> TexoRunner::lastScores(const OrtTensor& logits)
{
    const auto bad = [] { return malformed(u"解码器输出的 logits 形状不对"); };
    if (logits.type != OrtDataType::Float || logits.shape.isEmpty())
        return bad();
    const qint64 width = logits.shape.last();
    // For shape [1, 3, 1000] there are 3 positions of 1000 scores, and the span begins at float
    // 2000.
    const qint64 positions = logits.shape.size() >= 2 ? logits.shape[1] : 1;
    const qint64 available = logits.floats.size();
    // Dividing instead of multiplying positions by width keeps a huge shape from overflowing. The
    // order matters: width is known to be positive before it divides.
    if (width <= 0 || positions <= 0 || width > available || positions > available / width)
        return bad();
    // The span points into logits and owns nothing, so the tensor must live as long as the scores
    // are read.
    return std::span<const float>(logits.floats.constData() + (positions - 1) * width, size_t(width));
}

qsizetype TexoRunner::argmax(std::span<const float> scores)
{
    qsizetype best = 0;
    // Starting at the lowest finite float means minus infinity never wins either; if nothing wins,
    // index 0 is returned. The strict comparison gives ties to the lower index.
    float top = -std::numeric_limits<float>::max();
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] > top) { // NaN never compares greater
            top = scores[i];
            best = qsizetype(i);
        }
    }
    return best;
}

QString TexoRunner::detokenize(std::span<const qint64> ids, const TexoVocabulary::Map& vocab)
{
    QString out;
    for (const qint64 id : ids) {
        const auto found = vocab.constFind(id);
        if (found == vocab.cend() || isSpecial(*found))
            continue;
        const QString& token = *found;
        // Without the space, "\alpha" followed by "x" would read as the unknown command "\alphax".
        // Before "{" or a digit none is needed, and plain letters such as "a", "b" join to "ab".
        if (!token.isEmpty() && isAsciiLetter(token.front().unicode()) && endsInControlWord(out))
            out += QLatin1Char(' ');
        out += token;
    }
    return out.trimmed();
}

bool TexoRunner::endsInControlWord(QStringView text)
{
    qsizetype i = text.size();
    while (i > 0 && isAsciiLetter(text[i - 1].unicode()))
        --i;
    // For "x\alpha" the scan stops at i = 2 with the backslash just before it, giving true. "ab"
    // runs down to i = 0, and "\{" has no trailing letter, so both give false.
    return i < text.size() && i > 0 && text[i - 1] == u'\\';
}
