#pragma once

#include <QString>

// Where a wrapping label may break a text. Chinese breaks between any two characters, so a
// quoted name ("「截图 / 上传」") can be split with its last character alone on a line.
namespace LineBreaks {

// `text` with every name quoted in 「」 kept on one line: word joiners between its
// characters, its spaces made no-break. Shown the same; only the line breaks change.
QString keepingQuotesWhole(const QString& text);

} // namespace LineBreaks
