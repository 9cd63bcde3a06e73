#include "web/StandardWebLayer.h"

#include "web/FormulaRenderer.h"
#include "web/MathPreviewView.h"

QWidget* StandardWebLayer::makePreviewView(PreviewController& controller, QWidget* parent) const
{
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
