/*
 * Assembles the set of services the model works with. The standard set binds each service to the
 * application's own implementation, and a caller's partial set is completed from it, keeping
 * whatever the caller supplied.
 */
#include "model/ModelServices.h"

#include "core/Scheduler.h"
#include "engines/EngineFactory.h"
#include "engines/TexoEngine.h"
#include "platform/FileDialogs.h"
#include "platform/RegionCaptureController.h"
#include "render/WebLayer.h"
#include "word/WordFacade.h"

namespace {

// A service the caller left empty takes the standard one.
template <typename T>
void fillIn(T& service, const T& standard)
{
    if (!service)
        service = standard;
}

} // namespace

ModelServices ModelServices::standard()
{
    ModelServices s;
    s.makeEngine = EngineFactory::make;
    s.inspectImage = TexoEngine::inspect;
    s.beginCapture = [](std::function<void(const QImage&)> completion) {
        RegionCaptureController::shared().begin(std::move(completion));
    };
    s.renderSVG = [](const QString& latex, double timeout, const QString& typed) {
        return WebLayer::renderSVG(latex, timeout, typed);
    };
    s.dialogs = std::make_shared<FileDialogs>();
    s.word = WordFacade::shared();
    // The aliasing constructor with an empty owner gives a pointer that never deletes the
    // scheduler, which is only borrowed here. It is still non-null, so fillIn counts it as
    // present.
    s.scheduler = std::shared_ptr<Scheduler>(std::shared_ptr<void>(), &Scheduler::standard());
    return s;
}

ModelServices ModelServices::filledIn() const
{
    // Works on a copy, so the caller's set keeps its gaps.
    ModelServices s = *this;
    const ModelServices standard = ModelServices::standard();
    fillIn(s.makeEngine, standard.makeEngine);
    fillIn(s.inspectImage, standard.inspectImage);
    fillIn(s.beginCapture, standard.beginCapture);
    fillIn(s.renderSVG, standard.renderSVG);
    fillIn(s.dialogs, standard.dialogs);
    fillIn(s.word, standard.word);
    fillIn(s.scheduler, standard.scheduler);
    return s;
}
