/*
 * Turns a picture into the model's input by chaining the TexoPreprocessor steps: gray bytes, crop
 * to ink, fitted size, rendering, normalisation. A failure of the gray conversion or of the
 * rendering is returned as it came.
 */
#include "engines/PPFormulaPreprocessor.h"

#include "engines/TexoPreprocessor.h"

namespace PPFormulaPreprocessor {

Expected<QList<float>, RecognitionError> prepare(const QImage& image, int size)
{
    const auto gray = TexoPreprocessor::grayBytes(image);
    if (!gray)
        return gray.error();
    const TexoPreprocessor::GrayImage picture = TexoPreprocessor::croppedToInk(*gray);
    const QSize target = TexoPreprocessor::fittedSize(picture.width, picture.height, size, true);
    const auto fitted = TexoPreprocessor::renderFitted(picture.bytes, picture.width, picture.height, target.width(),
                                                       target.height(), size);
    if (!fitted)
        return fitted.error();

    // The list gets its full length first, because the span handed to normalize only views this
    // memory and cannot grow it.
    QList<float> pixels(qsizetype(fitted->canvas.size()));
    TexoPreprocessor::normalize(fitted->canvas, std::span<float>(pixels.data(), size_t(pixels.size())));
    return pixels;
}

} // namespace PPFormulaPreprocessor
