#pragma once

#include "core/Models.h"
#include "engines/ImageQuality.h"
#include "engines/RecognitionEngine.h"
#include "render/FormulaImage.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FileDialogs;
class Scheduler;
class WordFacade;

// What the application model and its collaborators reach outside the program. Members left
// empty take the standard ones (filledIn()); tests give fakes.
struct ModelServices
{
    // A new engine for one recognition.
    using EngineMaker = std::function<std::unique_ptr<RecognitionEngine>(
        EngineKind kind, const AIConfiguration& ai, bool autoEnhance)>;
    // The quality of a picture as the fast engine sees it; none when it cannot tell.
    // Runs on the thread pool.
    using QualityInspector = std::function<std::optional<ImageQuality>(const QImage& image)>;
    // Starts an interactive region capture; the completion receives the picture, or a
    // null image when the capture was cancelled or failed.
    using RegionCapture = std::function<void(std::function<void(const QImage&)> completion)>;
    // The offscreen MathJax rendering of LaTeX, waiting at most `timeout` seconds; `typed`
    // is the text `latex` was restyled from, rendered where `latex` fails (empty: none).
    using SVGRenderer = std::function<QFuture<std::optional<FormulaImage::Rendered>>(
        const QString& latex, double timeout, const QString& typed)>;

    EngineMaker makeEngine;
    QualityInspector inspectImage;
    RegionCapture beginCapture;
    SVGRenderer renderSVG;
    std::shared_ptr<FileDialogs> dialogs;
    std::shared_ptr<WordFacade> word;
    // The clock of the timed waits and retries (the standard one is not owned).
    std::shared_ptr<Scheduler> scheduler;

    static ModelServices standard();
    // These services, each one left empty taking the standard one.
    ModelServices filledIn() const;
};
