#pragma once

#include "engines/RecognitionEngine.h"

// The mixed text-and-formula local engine ("混排识别"): the PP-FormulaNet model through the
// process-wide PPFormulaRunner, on the thread pool.
class PPFormulaEngine final : public RecognitionEngine
{
public:
    PPFormulaEngine() = default;

    // "混排识别", never translated.
    QString displayName() const override;
    QFuture<RecognitionResult> recognize(const QImage& image) const override;
};
