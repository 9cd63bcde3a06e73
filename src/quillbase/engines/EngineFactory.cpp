/*
 * Maps an engine kind to a newly built engine that the caller owns.
 */
#include "engines/EngineFactory.h"

#include "engines/AIEngine.h"
#include "engines/PPFormulaEngine.h"
#include "engines/TexoEngine.h"

namespace EngineFactory {

std::unique_ptr<RecognitionEngine> make(EngineKind kind, const AIConfiguration& ai, bool autoEnhance)
{
    switch (kind) {
    case EngineKind::texo:
        return std::make_unique<TexoEngine>(autoEnhance);
    case EngineKind::ppformula:
        return std::make_unique<PPFormulaEngine>();
    case EngineKind::ai:
        return std::make_unique<AIEngine>(ai);
    }
    // Reached only if `kind` holds a value outside the enumerators above; the caller still gets an
    // engine, not null.
    return std::make_unique<TexoEngine>(autoEnhance);
}

} // namespace EngineFactory
