/*
 * Runs the recognition on Qt's global thread pool; the lambda holds its own QImage, so this object
 * may go first.
 */
#include "engines/PPFormulaEngine.h"

#include "engines/PPFormulaRunner.h"

#include <QtConcurrent/QtConcurrentRun>

QString PPFormulaEngine::displayName() const
{
    return QStringLiteral("混排识别");
}

QFuture<RecognitionResult> PPFormulaEngine::recognize(const QImage& image) const
{
    return QtConcurrent::run([image] { return PPFormulaRunner::shared().recognize(image); });
}
