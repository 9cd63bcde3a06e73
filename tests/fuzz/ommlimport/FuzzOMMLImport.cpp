// Feeds arbitrary bytes to the OMML reader: it must never crash, hang or break its own
// promises (an outcome implies math; a formula count of at least one).
#include "formats/OMMLImport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<OMMLImport::Outcome> outcome = OMMLImport::outcome(xml);
    const bool hasMath = OMMLImport::containsMath(xml);
    if (outcome && (!hasMath || outcome->formulaCount < 1 || outcome->latex.trimmed().isEmpty()))
        __builtin_trap();
    return 0;
}
