/*
 * Hands recognition to the shared TexoRunner on a thread-pool thread, while inspection only
 * prepares the picture, on the calling thread.
 */
#include "engines/TexoEngine.h"

#include "engines/TexoPreprocessor.h"
#include "engines/TexoRunner.h"

#include <QtConcurrent/QtConcurrentRun>

QString TexoEngine::displayName() const
{
    return QStringLiteral("快速识别");
}

QFuture<RecognitionResult> TexoEngine::recognize(const QImage& image) const
{
    // Image and flag are captured by value, so the task does not depend on this engine staying
    // alive.
    return QtConcurrent::run([image, autoEnhance = m_autoEnhance] {
        return TexoRunner::shared().recognize(image, autoEnhance);
    });
}

std::optional<ImageQuality> TexoEngine::inspect(const QImage& image)
{
    const auto prepared = TexoPreprocessor::prepare(image, TexoRunner::canvasSizes.front(), false);
    if (!prepared)
        return std::nullopt;
    return prepared->quality;
}
