#pragma once

#include "engines/ImageQuality.h"
#include "engines/RecognitionEngine.h"

#include <optional>

// The fast local engine ("快速识别"): the Texo model through the process-wide TexoRunner, on
// the thread pool.
class TexoEngine final : public RecognitionEngine
{
public:
    explicit TexoEngine(bool autoEnhance) : m_autoEnhance(autoEnhance) {}

    // Whether the picture may be enhanced before recognition.
    bool autoEnhance() const { return m_autoEnhance; }

    // "快速识别", never translated.
    QString displayName() const override;
    QFuture<RecognitionResult> recognize(const QImage& image) const override;

    // The quality of the picture as the engine sees it at the first canvas size (no
    // enhancement, no lock); nothing when the picture cannot be prepared.
    static std::optional<ImageQuality> inspect(const QImage& image);

private:
    bool m_autoEnhance = false;
};
