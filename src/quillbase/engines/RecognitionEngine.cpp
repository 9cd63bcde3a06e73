/*
 * Turns a result whose LaTeX or plain text exceeds maxLatexLength into an error; exactly 100000
 * units still pass, and failures go through unchanged.
 */
#include "engines/RecognitionEngine.h"

#include "l10n/L10n.h"

RecognitionError RecognitionEngine::overlongLatex()
{
    return RecognitionError::malformedResponse(
        L(QStringLiteral("识别结果超过 ") + QString::number(maxLatexLength) + QStringLiteral(" 个字符，未采用")));
}

RecognitionResult RecognitionEngine::bounded(RecognitionResult result)
{
    if (result && (result->latex.size() > maxLatexLength || result->plainText.size() > maxLatexLength))
        return EngineError(overlongLatex());
    return result;
}
