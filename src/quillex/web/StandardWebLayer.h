#pragma once

#include "render/WebLayer.h"

// The web layer the program loads: the live preview's MathPreviewView and the shared
// FormulaRenderer.
class StandardWebLayer final : public WebLayer
{
public:
    QWidget* makePreviewView(PreviewController& controller, QWidget* parent) const override;
    QFuture<Rendered> render(const QString& latex, double timeout, const QString& typed) const override;

    static const StandardWebLayer& instance();
};
