#pragma once

#include <QPointer>
#include <QWebEngineView>

class PreviewController;

// The live preview's web view: a guarded page on a transparent background, attached to
// its controller at creation.
class MathPreviewView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit MathPreviewView(PreviewController* controller, QWidget* parent = nullptr);

    PreviewController* controller() const { return controller_.data(); }

private:
    QPointer<PreviewController> controller_;
};
