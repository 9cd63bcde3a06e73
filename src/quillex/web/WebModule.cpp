// The entry point of the web layer's module, which the program loads after its window has
// painted (WebLayer::get).
#include "web/StandardWebLayer.h"

extern "C" Q_DECL_EXPORT const WebLayer* quillex_web_layer()
{
    return &StandardWebLayer::instance();
}
