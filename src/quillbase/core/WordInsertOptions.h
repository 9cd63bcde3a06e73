#pragma once

#include <QList>
#include <QString>

#include <optional>

// How a formula goes into Word.
enum class WordInsertFormat { svg, png, native };

namespace WordInsertFormats {
QList<WordInsertFormat> allCases();                               // svg, png, native
QString rawValue(WordInsertFormat format);                        // "svg", "png", "native"
std::optional<WordInsertFormat> fromRawValue(const QString& raw); // exact match only
QString title(WordInsertFormat format);                           // through L()
QString detail(WordInsertFormat format);                          // through L()
bool isImage(WordInsertFormat format);                            // svg and png
} // namespace WordInsertFormats

// Where an inserted formula sits in Word.
enum class WordInsertLayout { inlineText, display, numberRight, numberLeft };

namespace WordInsertLayouts {
QList<WordInsertLayout> allCases();                               // inline, display, numberRight, numberLeft
QString rawValue(WordInsertLayout layout);                        // "inline", "display", "numberRight", "numberLeft"
std::optional<WordInsertLayout> fromRawValue(const QString& raw); // exact match only
QString title(WordInsertLayout layout);                           // through L()
QString detail(WordInsertLayout layout);                          // through L()
// The layout's number in the files shared with the Word add-in: inline 0, display 1,
// numberLeft 2, numberRight 3.
int code(WordInsertLayout layout);
bool isDisplay(WordInsertLayout layout);
} // namespace WordInsertLayouts
