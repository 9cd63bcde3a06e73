#pragma once

#include <QStringView>

#include <optional>

// Unicode character properties that Qt's own tables do not answer (ICU).
namespace UnicodeProperties {

// The whole-number value of one user-perceived character: a single code point whose
// numeric value is an integer ("7", fullwidth "７", "①", "三" and "Ⅻ" alike); none for
// fractions such as "½", for characters without a value and for a character made of
// several code points.
std::optional<long long> wholeNumberValue(QStringView character);

// The Alphabetic property (Latin, Greek and CJK letters alike).
bool isAlphabetic(char32_t codePoint);

// Any numeric type: decimal digits and other numeric characters such as "½" or "①".
bool isNumeric(char32_t codePoint);

} // namespace UnicodeProperties
