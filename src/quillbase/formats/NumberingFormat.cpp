/*
 * Turns a numbering template such as "({C1}.{E1})" into a formula's number, and converts between
 * such templates and a set of simple options. Templates are the common ground: render() takes its
 * text from templateText(), whether the format is simple or advanced, and replaces token after
 * token. parse() goes the other way and accepts only texts that the simple options can express.
 * Both read tokens through nextToken() and letterAndStyle(), so they agree on what a token means.
 * selfTest() checks fixed renderings and that templates survive parsing.
 */
#include "formats/NumberingFormat.h"

#include <QStringList>

#include <iterator>
#include <limits>
#include <utility>
#include <vector>

QList<NumberSide> NumberSides::allCases()
{
    return {NumberSide::right, NumberSide::left};
}

// Must stay the inverse of fromRawValue(), which accepts exactly these two upper-case letters and
// gives nothing for "r" or an empty string.
QString NumberSides::rawValue(NumberSide side)
{
    return side == NumberSide::right ? QStringLiteral("R") : QStringLiteral("L");
}

std::optional<NumberSide> NumberSides::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("R"))
        return NumberSide::right;
    if (raw == QLatin1String("L"))
        return NumberSide::left;
    return std::nullopt;
}

QList<NumberStyle> NumberStyles::allCases()
{
    return {NumberStyle::arabic, NumberStyle::lowerAlpha, NumberStyle::upperAlpha, NumberStyle::lowerRoman,
            NumberStyle::upperRoman};
}

// The enumerator's own number is the stored form, and also the digit written into tokens by
// templateText(), so renumbering the styles would change the meaning of existing templates.
int NumberStyles::rawValue(NumberStyle style)
{
    return int(style);
}

std::optional<NumberStyle> NumberStyles::fromRawValue(int raw)
{
    // Checked before the cast, so that no value outside the five styles becomes a NumberStyle.
    if (raw < 1 || raw > 5)
        return std::nullopt;
    return NumberStyle(raw);
}

namespace {

// A token of a template: "{", a letter C, S or E (either case), optional style digits, "}".
struct Token
{
    QString literalBefore;
    QString inner;       // between the braces
    // Stays 0 for an unclosed token, so callers must test `closed` before moving on; going on from
    // 0 would read the text from its start again.
    qsizetype next = 0;  // position after the closing brace
    bool closed = true;
};

// Needs i < s.size(). A lone surrogate is returned as it is, with length 1.
char32_t codePointAt(const QString& s, qsizetype i, qsizetype* length = nullptr)
{
    if (i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    if (length)
        *length = 1;
    return s[i].unicode();
}

char32_t tokenLetter(char32_t c)
{
    return QChar::toUpper(c); // one-to-one mapping: "c" and "ſ" count as C and S too
}

bool isTokenLetter(char32_t upper)
{
    return upper == U'C' || upper == U'S' || upper == U'E';
}

// The next token at or after `from`, or nothing when there is none.
std::optional<Token> nextToken(const QString& t, qsizetype from)
{
    for (qsizetype i = from; i < t.size(); ++i) {
        // A brace not followed by a token letter is plain text. This is how "{{E1}}" works: the
        // first brace is skipped and ends up in literalBefore, the second opens the token.
        if (t[i] != QLatin1Char('{') || i + 1 >= t.size() || !isTokenLetter(tokenLetter(codePointAt(t, i + 1))))
            continue;
        Token token;
        token.literalBefore = t.mid(from, i - from);
        // The first closing brace ends the token whatever stands before it, so "{Cat}" is a token
        // too. As the letter lies between the braces, `inner` is never empty.
        const qsizetype close = t.indexOf(QLatin1Char('}'), i + 1);
        // With no closing brace from here on, no later token could be closed either, so the search
        // can stop at this one.
        if (close < 0) {
            token.closed = false;
            return token;
        }
        token.inner = t.mid(i + 1, close - i - 1);
        token.next = close + 1;
        return token;
    }
    return std::nullopt;
}

// Decimal integer with an optional sign, ASCII digits only; nothing for anything else.
std::optional<long long> readInteger(QStringView s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= s.size())
        return std::nullopt;
    long long value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Tests the limit before multiplying, because signed overflow is undefined. The test holds
        // back exactly those values for which value * 10 + digit would exceed the maximum.
        if (value > (std::numeric_limits<long long>::max() - (c - u'0')) / 10)
            return std::nullopt; // too large to read: not an integer
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// The token's letter (upper case) and style; digits that do not name a style mean arabic.
std::pair<char32_t, NumberStyle> letterAndStyle(const Token& token)
{
    qsizetype len = 1;
    const char32_t letter = tokenLetter(codePointAt(token.inner, 0, &len));
    // Anything but a plain integer from 1 to 5 falls back to arabic: "{C}", "{C9}" and "{Cat}" all
    // read as "{C1}", while "{C+3}" reads as "{C3}".
    const std::optional<long long> n = readInteger(QStringView(token.inner).mid(len));
    NumberStyle style = NumberStyle::arabic;
    if (n && *n >= 1 && *n <= 5)
        style = NumberStyle(int(*n));
    return {letter, style};
}

QString written(int value, NumberStyle style)
{
    switch (style) {
    case NumberStyle::arabic: return QString::number(value);
    case NumberStyle::lowerAlpha: return NumberingFormat::alpha(value, false);
    case NumberStyle::upperAlpha: return NumberingFormat::alpha(value, true);
    case NumberStyle::lowerRoman: return NumberingFormat::roman(value, false);
    case NumberStyle::upperRoman: return NumberingFormat::roman(value, true);
    }
    // Reached only by a value outside the enumerators.
    return QString::number(value);
}

const QString& defaultTemplate()
{
    static const QString text = QStringLiteral("({C1}.{E1})");
    return text;
}

} // namespace

QString NumberingFormat::templateText() const
{
    // An advanced text is passed on unchecked; an empty one gives the default template, so the
    // result is never empty.
    if (!simple)
        return advanced.isEmpty() ? defaultTemplate() : advanced;
    QStringList parts;
    if (hasChapter)
        parts.append(QStringLiteral("{C%1}").arg(int(chapterStyle)));
    if (hasSection)
        parts.append(QStringLiteral("{S%1}").arg(int(sectionStyle)));
    if (hasEquation)
        parts.append(QStringLiteral("{E%1}").arg(int(equationStyle)));
    // With every part switched off the equation number still appears, so a simple format always
    // holds at least one token.
    if (parts.isEmpty())
        parts.append(QStringLiteral("{E1}"));
    const QString joined = parts.join(separator);
    switch (bracket) {
    case 1: return QLatin1Char('(') + joined + QLatin1Char(')');
    case 2: return QLatin1Char('[') + joined + QLatin1Char(']');
    // Gives "{{E1}}" for a lone equation number; nextToken() takes the outer braces for plain
    // text, so they appear in the rendered number.
    case 3: return QLatin1Char('{') + joined + QLatin1Char('}');
    default: return joined;
    }
}

QString NumberingFormat::render(int chapter, int section, int equation) const
{
    const QString t = templateText();
    QString result;
    qsizetype pos = 0;
    for (;;) {
        const std::optional<Token> token = nextToken(t, pos);
        // An unclosed token ends the replacing, and the rest is copied as written: "({C1}.{E" with
        // chapter 2 gives "(2.{E".
        if (!token || !token->closed)
            return result + t.mid(pos);
        result += token->literalBefore;
        const auto [letter, style] = letterAndStyle(*token);
        // nextToken() lets through only C, S and E, so the last case is always E.
        const int value = letter == U'C' ? chapter : letter == U'S' ? section : equation;
        result += written(value, style);
        pos = token->next;
    }
}

// Gives nothing for a text that the simple options can't reproduce; such a text can still be
// rendered as `advanced`, as selfTest() does. Style digits are normalised: "{C}" comes back from
// templateText() as "{C1}".
std::optional<NumberingFormat> NumberingFormat::parse(const QString& text)
{
    std::vector<Token> tokens;
    qsizetype pos = 0;
    while (const std::optional<Token> token = nextToken(text, pos)) {
        // There are only three parts to number, so a fourth token is refused at once.
        if (!token->closed || tokens.size() == 3)
            return std::nullopt;
        tokens.push_back(*token);
        pos = token->next;
    }
    if (tokens.empty())
        return std::nullopt;

    const QString prefix = tokens.front().literalBefore;
    const QString suffix = text.mid(pos);
    QString separator;
    // With a single token there is no separator to learn, and it stays empty.
    if (tokens.size() >= 2)
        separator = tokens[1].literalBefore;
    // One separator serves both gaps, so "{C}.{S}-{E}" is refused.
    if (tokens.size() == 3 && tokens[2].literalBefore != separator)
        return std::nullopt;

    // Prefix and suffix must form one of the three pairs or both be empty: "({E1}]" and "No. {E1}"
    // are refused.
    int bracket = 0;
    if (prefix == QLatin1String("(") && suffix == QLatin1String(")"))
        bracket = 1;
    else if (prefix == QLatin1String("[") && suffix == QLatin1String("]"))
        bracket = 2;
    else if (prefix == QLatin1String("{") && suffix == QLatin1String("}"))
        bracket = 3;
    else if (!prefix.isEmpty() || !suffix.isEmpty())
        return std::nullopt;

    NumberingFormat f;
    f.hasChapter = f.hasSection = f.hasEquation = false;
    f.chapterStyle = f.sectionStyle = f.equationStyle = NumberStyle::arabic;
    // The loop accepts each letter once and only in the order C, S, E, the order in which
    // templateText() writes them; any other order would come back rearranged.
    char32_t previous = 0;
    for (const Token& token : tokens) {
        const auto [letter, style] = letterAndStyle(token);
        if (letter == U'C') {
            // `previous` catches a chapter right after an equation, as in "{E}{C}", which the two
            // flags don't show.
            if (f.hasChapter || f.hasSection || previous == U'E')
                return std::nullopt;
            f.hasChapter = true;
            f.chapterStyle = style;
        } else if (letter == U'S') {
            if (f.hasSection || f.hasEquation)
                return std::nullopt;
            f.hasSection = true;
            f.sectionStyle = style;
        } else {
            if (f.hasEquation)
                return std::nullopt;
            f.hasEquation = true;
            f.equationStyle = style;
        }
        previous = letter;
    }
    f.bracket = bracket;
    f.separator = separator;
    f.simple = true;
    f.advanced = defaultTemplate();
    return f;
}

// Counts a to z, then aa, ab and so on. There is no zero digit, hence the n - 1 in both steps: 27
// gives "a", then 26 / 26 = 1 gives another "a", so "aa"; 53 gives "ba". Numbers below 1 are
// written in digits.
QString NumberingFormat::alpha(int n, bool upper)
{
    if (n < 1)
        return QString::number(n);
    QString result;
    for (;;) {
        result.prepend(QChar(u'a' + char16_t((n - 1) % 26)));
        if (n <= 26)
            break;
        n = (n - 1) / 26;
    }
    return upper ? result.toUpper() : result;
}

QString NumberingFormat::roman(int n, bool upper)
{
    // The table has no sign above M, so 0, negative numbers and those from 4000 up are written in
    // digits.
    if (n < 1 || n > 3999)
        return QString::number(n);
    // Must run from large to small with the subtractive pairs in their places: 9 has to meet "IX"
    // before "V", or it would come out as "VIIII".
    static const std::pair<int, const char*> table[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
    };
    QString result;
    for (const auto& [value, letters] : table) {
        while (n >= value) {
            result += QLatin1String(letters);
            n -= value;
        }
    }
    return upper ? result : result.toLower();
}

QString NumberingFormat::selfTest()
{
    struct Sample
    {
        const char* text;
        int chapter, section, equation;
        const char* expected;
    };
    static const Sample samples[] = {
        {"({C}.{E})", 1, 1, 1, "(1.1)"},
        {"({C1}.{S1}.{E1})", 1, 1, 1, "(1.1.1)"},
        {"[{C3}-{E4}]", 3, 2, 4, "[C-iv]"},
        {"{E1}", 0, 0, 7, "7"},
        {"({C5}.{E4})", 4, 0, 12, "(IV.xii)"},
        {"[{C2}.{S4}.{E1}]", 27, 3, 5, "[aa.iii.5]"},
        {"{{E1}}", 0, 0, 3, "{3}"},
    };

    QStringList failures;
    for (const Sample& s : samples) {
        const QString text = QString::fromUtf8(s.text);
        NumberingFormat format;
        if (const auto parsed = parse(text)) {
            format = *parsed;
        } else {
            // A sample that parse() refuses is rendered verbatim through the advanced path, so
            // both kinds can stand in the table.
            format.simple = false;
            format.advanced = text;
        }
        const QString got = format.render(s.chapter, s.section, s.equation);
        const QString want = QString::fromUtf8(s.expected);
        if (got != want)
            failures.append(QStringLiteral("render ") + text + QStringLiteral(" → ") + got + QStringLiteral(", want ")
                            + want);
    }

    struct Styles
    {
        NumberStyle chapter, section, equation;
    };
    static const Styles styleTriples[] = {
        {NumberStyle::arabic, NumberStyle::arabic, NumberStyle::arabic},
        {NumberStyle::upperAlpha, NumberStyle::arabic, NumberStyle::lowerRoman},
        {NumberStyle::upperRoman, NumberStyle::lowerAlpha, NumberStyle::upperAlpha},
    };
    const QString separators[] = {QString(), QStringLiteral("."), QStringLiteral("-"), QStringLiteral("·")};
    int roundTrips = 0;
    // Covers 8 choices of parts, 3 style triples, 4 brackets and 4 separators, 384 formats in all.
    for (const bool chapter : {false, true}) {
        for (const bool section : {false, true}) {
            for (const bool equation : {false, true}) {
                for (const Styles& styles : styleTriples) {
                    for (const int bracket : {0, 1, 2, 3}) {
                        for (const QString& separator : separators) {
                            NumberingFormat f;
                            f.hasChapter = chapter;
                            f.hasSection = section;
                            f.hasEquation = equation;
                            f.chapterStyle = styles.chapter;
                            f.sectionStyle = styles.section;
                            f.equationStyle = styles.equation;
                            f.bracket = bracket;
                            f.separator = separator;
                            const QString t = f.templateText();
                            const std::optional<NumberingFormat> p = parse(t);
                            if (!p) {
                                failures.append(QStringLiteral("parse ") + t);
                                continue;
                            }
                            // Counts every template that parsed, even if the comparison below then
                            // fails.
                            ++roundTrips;
                            // Compares texts, not fields, as parsing can't restore them all: a
                            // format with no parts comes back with its equation switched on, and
                            // one with a single part loses its separator.
                            if (p->templateText() != t)
                                failures.append(QStringLiteral("roundtrip ") + t + QStringLiteral(" → ")
                                                + p->templateText());
                        }
                    }
                }
            }
        }
    }

    QStringList lines;
    lines.append(QStringLiteral("numbering-selftest: %1 个渲染样例, %2 组往返")
                     .arg(std::size(samples))
                     .arg(roundTrips));
    // Lists at most ten failures to keep the report short; the last line gives their full number.
    lines.append(failures.mid(0, 10));
    if (failures.isEmpty())
        lines.append(QStringLiteral("✓ 全部一致"));
    else
        lines.append(QStringLiteral("✗ %1 处不一致").arg(failures.size()));
    return lines.join(QLatin1Char('\n'));
}
