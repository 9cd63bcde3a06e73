#pragma once

#include <QString>
#include <QStringView>

// Text helpers of the handwriting pad. Pure functions.
namespace HandwritingText {

// A recognition result cleaned for insertion: Markdown fences and outer maths delimiters
// removed as for the remote engine's replies, then one "\(" ... "\)" pair around more than
// four characters dropped, then trimmed. An empty result means nothing was recognised.
QString normalize(const QString& text);

// A recognised text spaced for insertion between `leftContext` and `rightContext`: trimmed,
// with one blank before it when the character before ends a term (a letter, a number, "}"
// or ")") and the text starts one, and one blank after it in the mirrored case. Empty when
// nothing is left to insert.
QString decorated(const QString& text, QStringView leftContext, QStringView rightContext);

// The character (one user-perceived character) can start a term: a letter, a number, "\",
// "{" or "(".
bool needsSpaceBefore(QStringView character);

} // namespace HandwritingText
