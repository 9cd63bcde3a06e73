#pragma once

#include "render/FormulaImage.h"

#include <QFuture>
#include <QString>

#include <optional>

class PreviewController;
class QWidget;

// The web engine's share of the program: the live preview's view and the offscreen
// renderer. Its code lives in web/, a library of its own beside the program
// (libquillex_web.so), loaded the first time it is asked for, so that the window paints
// before the web engine's libraries are mapped; this interface lives in render/, below the
// views that ask for it. What the web engine starts with (graphics API, Chromium flags, the
// handling of its start-up messages) is settled by the launcher before the application
// object exists (Launcher::settleProcess); loading the layer only loads it.
class WebLayer
{
public:
    using Rendered = std::optional<FormulaImage::Rendered>;

    virtual ~WebLayer() = default;

    // The live preview's web view, attached to `controller`.
    virtual QWidget* makePreviewView(PreviewController& controller, QWidget* parent) const = 0;
    // MathJax's SVG of `latex`, rendered offscreen (see FormulaRenderer::render).
    virtual QFuture<Rendered> render(const QString& latex, double timeout, const QString& typed) const = 0;

    // The layer, loaded on the first call; main thread only. Nothing when it cannot be
    // loaded: loadError() says why.
    static const WebLayer* get();
    static QString loadError();
    // As render() on the loaded layer, from any thread; nothing when there is no layer.
    static QFuture<Rendered> renderSVG(const QString& latex, double timeout, const QString& typed = QString());
    // A program that links the layer in (tests, benchmarks, quillex-tool) gives it here
    // before get(), and settles the process as the program does before its application
    // object (Launcher::settleProcess).
    static void install(const WebLayer* layer);

    // The module's file, beside the program, and its one entry point.
    static constexpr const char* moduleFile = "libquillex_web.so";
    static constexpr const char* entryPoint = "quillex_web_layer";
};
