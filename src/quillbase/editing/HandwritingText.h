#pragma once

#include <QString>

// Text helpers of the handwriting pad. Pure functions.
namespace HandwritingText {

// A recognition result cleaned for insertion: Markdown fences and outer maths delimiters
// removed as for the remote engine's replies, then one "\(" ... "\)" pair around more than
// four characters dropped, then trimmed. An empty result means nothing was recognised.
QString normalize(const QString& text);

} // namespace HandwritingText
