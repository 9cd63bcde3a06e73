#pragma once

#include "core/Expected.h"
#include "core/Models.h"

#include <QImage>
#include <QList>

// The mixed engine's input: the picture cropped to its ink, scaled to fill a black square
// canvas (small pictures are enlarged), centred, normalised into one float plane. No quality
// measurement, no enhancement. Pure; safe on any thread.
namespace PPFormulaPreprocessor {

// size x size values in row order.
Expected<QList<float>, RecognitionError> prepare(const QImage& image, int size);

} // namespace PPFormulaPreprocessor
