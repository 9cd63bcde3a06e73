/*
 * Answers questions about characters from ICU's property tables, one code point at a time.
 */
#include "core/UnicodeProperties.h"

#include "core/Graphemes.h"

#include <unicode/uchar.h>

#include <cmath>

namespace UnicodeProperties {

std::optional<long long> wholeNumberValue(QStringView character)
{
    if (character.isEmpty())
        return std::nullopt;
    const char32_t cp = Graphemes::firstCodePoint(character);
    // A code point above U+FFFF fills two UTF-16 units; a view longer than its first code point,
    // such as a digit with a combining mark, is refused.
    if ((QChar::requiresSurrogates(cp) ? 2 : 1) != character.size())
        return std::nullopt;
    const double value = u_getNumericValue(UChar32(cp));
    // The bound keeps the cast in range, and doubles hold whole numbers up to it exactly.
    if (value == U_NO_NUMERIC_VALUE || value != std::floor(value) || std::abs(value) > 1e15)
        return std::nullopt;
    return static_cast<long long>(value);
}

bool isAlphabetic(char32_t codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t codePoint)
{
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace UnicodeProperties
