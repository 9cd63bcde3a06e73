#pragma once

#include "render/PreviewSurface.h"

#include <QPointer>

class PreviewPage;
class QWebEngineView;

// The live preview's page in its web view, as the preview's controller drives it.
class WebPreviewSurface : public PreviewSurface
{
    Q_OBJECT

public:
    // Gives `view` a guarded PreviewPage on a transparent background, without scroll bars.
    explicit WebPreviewSurface(QWebEngineView* view);

    void loadPage(const QUrl& pageUrl) override;
    void runScript(const QString& script, std::function<void(const QVariant&)> done) override;
    bool isDead() const override;
    bool endRenderProcess() override;
    QImage picture() const override;

    PreviewPage* page() const;

private:
    QPointer<QWebEngineView> view_;
};
