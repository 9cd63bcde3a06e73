#pragma once

#include "core/Models.h"
#include "engines/RecognitionEngine.h"

#include <memory>

// Picks the recognition engine for the user's engine choice. Checks nothing, never fails;
// pure, callable from any thread.
namespace EngineFactory {

// texo: TexoEngine(autoEnhance); ppformula: PPFormulaEngine (autoEnhance ignored); ai:
// AIEngine(ai) with the default system prompt (autoEnhance ignored). A missing key is
// reported by the engine when it runs.
std::unique_ptr<RecognitionEngine> make(EngineKind kind, const AIConfiguration& ai, bool autoEnhance);

} // namespace EngineFactory
