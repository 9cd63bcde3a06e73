#pragma once

#include <QList>
#include <QString>

#include <optional>

// The side of the equation on which its number stands. Raw values "R" and "L".
enum class NumberSide { right, left };

namespace NumberSides {
QList<NumberSide> allCases(); // right, left
QString rawValue(NumberSide side);
std::optional<NumberSide> fromRawValue(const QString& raw);
} // namespace NumberSides

// How one number is written; the raw value is also the style digit of a template token.
enum class NumberStyle { arabic = 1, lowerAlpha = 2, upperAlpha = 3, lowerRoman = 4, upperRoman = 5 };

namespace NumberStyles {
QList<NumberStyle> allCases(); // in raw-value order
int rawValue(NumberStyle style);
std::optional<NumberStyle> fromRawValue(int raw);
} // namespace NumberStyles

// An equation-number format and its template text, e.g. "({C1}.{E1})": tokens {C<n>}, {S<n>}
// and {E<n>} stand for the chapter, section and equation number written in style n.
struct NumberingFormat
{
    bool hasChapter = true;
    NumberStyle chapterStyle = NumberStyle::arabic;
    bool hasSection = false;
    NumberStyle sectionStyle = NumberStyle::arabic;
    bool hasEquation = true;
    NumberStyle equationStyle = NumberStyle::arabic;
    int bracket = 1;                 // 0 none, 1 ( ), 2 [ ], 3 { }
    QString separator = QStringLiteral(".");
    bool simple = true;              // false: the number is the free template `advanced`
    QString advanced = QStringLiteral("({C1}.{E1})");

    bool operator==(const NumberingFormat&) const = default;

    QString templateText() const; // the template of this format
    QString render(int chapter, int section, int equation) const;

    // The simple format whose template is text; nothing when text is not such a template.
    static std::optional<NumberingFormat> parse(const QString& text);

    // Letters in bijective base 26 (1 a, 27 aa); numbers below 1 stay decimal.
    static QString alpha(int n, bool upper);
    // Subtractive Roman numerals for 1 to 3999; other numbers stay decimal.
    static QString roman(int n, bool upper);

    // The report printed by the numbering self-test: render samples and parse round trips.
    static QString selfTest();
};
