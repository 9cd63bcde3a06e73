// Linked into programs that carry the web layer themselves (tests, benchmarks, the tool):
// it is in place before main() runs, and no module is loaded.
#include "web/StandardWebLayer.h"

namespace {

const bool installed = [] {
    WebLayer::install(&StandardWebLayer::instance());
    return true;
}();

} // namespace
