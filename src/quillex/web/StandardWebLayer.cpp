#include "web/StandardWebLayer.h"

#include "web/FormulaRenderer.h"
#include "web/MathPreviewView.h"

QWidget* StandardWebLayer::makePreviewView(PreviewController& controller, QWidget* parent) const
{
    // The preview and the offscreen renderer typeset in one render process: a formula one
    // of them gave up, the other does not try.
    FormulaRenderer& renderer = FormulaRenderer::shared();
    QObject::connect(&controller, &PreviewController::gaveUp, &renderer, &FormulaRenderer::refuse);
    QObject::connect(&renderer, &FormulaRenderer::gaveUp, &controller, &PreviewController::refuse);
    return new MathPreviewView(&controller, parent);
}

QFuture<WebLayer::Rendered> StandardWebLayer::render(const QString& latex, double timeout, const QString& typed) const
{
    return FormulaRenderer::shared().render(latex, timeout, typed);
}

const StandardWebLayer& StandardWebLayer::instance()
{
    static const StandardWebLayer layer;
    return layer;
}
