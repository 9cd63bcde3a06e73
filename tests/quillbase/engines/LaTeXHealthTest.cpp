#include "engines/LaTeXHealth.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// 24 characters, no run, balanced, every 12-character window distinct.
const QString unit = QStringLiteral("\\frac{a}{b}+\\sqrt{c^2}=d");

// Letters in an order without runs or repeated windows to speak of.
QString scrambled(qsizetype length)
{
    QString s;
    quint32 state = 12345;
    while (s.size() < length) {
        state = state * 1103515245u + 12345u;
        s += QChar(u'a' + (state >> 16) % 26);
    }
    return s;
}

} // namespace

TEST(LaTeXHealth, ScoresAndIssues)
{
    ASSERT_EQ(unit.size(), 24);
    struct Case
    {
        QString latex;
        int score;
        QStringList issues;
    };
    const Case cases[] = {
        {QStringLiteral("   "), 0, {QStringLiteral("空结果")}},
        {QStringLiteral(" \n\t"), 0, {QStringLiteral("空结果")}},
        {QStringLiteral("x^{2}"), 100, {}},
        {QStringLiteral("  x^{2}\n"), 100, {}},
        {QString(12, u'a'), 100, {}},
        {QString(13, u'a'), 45, {QStringLiteral("连续重复 13 个字符")}},
        {QStringLiteral("x") + QString(20, u'1'), 45, {QStringLiteral("连续重复 20 个字符")}},
        {QStringLiteral("a~b"), 55, {QStringLiteral("窄空格占 33%")}},
        // 3 of 100 is not above the limit; 4 of 100 is.
        {scrambled(97) + QStringLiteral("~~~"), 100, {}},
        {scrambled(96) + QStringLiteral("~~~~"), 55, {QStringLiteral("窄空格占 4%")}},
        {unit + unit, 50, {QStringLiteral("整段公式重复")}},
        {unit + unit + unit, 50, {QStringLiteral("整段公式重复")}},
        // One character between the copies: no tandem repeat, but 13 of 38 windows repeat.
        {unit + QStringLiteral("x") + unit, 88, {QStringLiteral("34% 的内容重复")}},
        {QStringLiteral("\\leftarrow"), 85, {QStringLiteral("\\left / \\right 不配对")}},
        {QStringLiteral("\\left( x \\right)"), 100, {}},
        {QStringLiteral("\\{"), 100, {}},
        {QStringLiteral("\\\\{"), 80, {QStringLiteral("花括号不配对")}},
        {QStringLiteral("}{"), 80, {QStringLiteral("花括号不配对")}},
        {QStringLiteral("\\frac{a}{b"), 80, {QStringLiteral("花括号不配对")}},
        {QStringLiteral("\\begin{matrix}a"), 80, {QStringLiteral("\\begin / \\end 不配对")}},
        {QStringLiteral("\\begin{matrix}a\\end{matrix}"), 100, {}},
        {scrambled(1400), 100, {}},
        {scrambled(1401), 75, {QStringLiteral("长度 1401 异常")}},
    };
    for (const Case& c : cases) {
        const LaTeXHealth health = LaTeXHealth::evaluate(c.latex);
        EXPECT_EQ(health.score, c.score) << c.latex.left(60).toStdString();
        EXPECT_EQ(health.issues, c.issues) << c.latex.left(60).toStdString();
    }
}

TEST(LaTeXHealth, ShortTextsNeverCountRepeatedWindows)
{
    // 47 characters made of one 12-character piece: far above the ratio, but too short.
    const QString piece = QStringLiteral("abcdefghijkl");
    const QString text = (piece + piece + piece + piece).left(47);
    EXPECT_EQ(LaTeXHealth::evaluate(text), (LaTeXHealth{100, {}}));
}

TEST(LaTeXHealth, EveryPenaltyAtOnceStopsAtZero)
{
    const QString text = QString(1500, u'~') + QStringLiteral("}\\left\\begin{");
    const LaTeXHealth health = LaTeXHealth::evaluate(text);
    EXPECT_EQ(health.score, 0);
    EXPECT_EQ(health.issues,
              (QStringList{QStringLiteral("连续重复 1500 个字符"), QStringLiteral("窄空格占 99%"),
                           QStringLiteral("99% 的内容重复"), QStringLiteral("花括号不配对"),
                           QStringLiteral("\\left / \\right 不配对"), QStringLiteral("\\begin / \\end 不配对"),
                           QStringLiteral("长度 1513 异常")}));
    EXPECT_FALSE(health.isAcceptable());
}

TEST(LaTeXHealth, AcceptableFromSeventy)
{
    EXPECT_EQ(LaTeXHealth::acceptableScore, 70);
    EXPECT_TRUE((LaTeXHealth{70, {}}).isAcceptable());
    EXPECT_FALSE((LaTeXHealth{69, {}}).isAcceptable());
}

TEST(LaTeXHealth, CountsUserPerceivedCharacters)
{
    // é precomposed and as e + combining acute are one character each, and the same one.
    const QString precomposed = QStringLiteral("\u00E9");
    const QString combined = QStringLiteral("e\u0301");
    QString run;
    for (int i = 0; i < 13; ++i)
        run += i % 2 ? precomposed : combined;
    EXPECT_EQ(LaTeXHealth::evaluate(run).issues, QStringList{QStringLiteral("连续重复 13 个字符")});

    // Twelve of them are fine although they take 24 UTF-16 units.
    QString twelve;
    for (int i = 0; i < 12; ++i)
        twelve += combined;
    EXPECT_EQ(LaTeXHealth::evaluate(twelve).score, 100);

    // CR LF is one character, so it does not split the line into a run of two.
    EXPECT_EQ(LaTeXHealth::evaluate(QStringLiteral("a\r\nb")).score, 100);

    // A flag of two regional indicators, 1,400 times: 1,400 characters, no length penalty.
    QString flags;
    for (int i = 0; i < 1400; ++i)
        flags += i % 2 ? QStringLiteral("\U0001F1E8\U0001F1F3") : QStringLiteral("\U0001F1EB\U0001F1F7");
    EXPECT_FALSE(LaTeXHealth::evaluate(flags).issues.join(u'|').contains(QStringLiteral("长度")));
}

TEST(LaTeXHealth, TandemRepeatFillsTheWholeText)
{
    struct Case
    {
        QString text;
        int minUnit;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("abcabc"), 3, true},
        {QStringLiteral("abcabcabc"), 3, true},
        {QStringLiteral("abcabc"), 4, false},     // shorter than two units
        {QStringLiteral("abcabcab"), 3, false},   // not filled exactly
        {QStringLiteral("abcabd"), 3, false},
        {QStringLiteral("abab"), 2, true},
        {QStringLiteral("ababab"), 3, false},     // thirds of 2 are below the minimum, halves differ
        {QStringLiteral(" abc abc"), 4, true},    // not trimmed
        {unit + unit, 24, true},
        {unit + QStringLiteral("x") + unit, 24, false},
        {QString(), 1, false},
        {QStringLiteral("e\u0301\u00E9"), 1, true}, // canonically equal halves
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaTeXHealth::hasTandemRepeat(c.text, c.minUnit), c.expected) << c.text.toStdString();
}

TEST(LaTeXHealth, HugeTextsAreScoredInOnePass)
{
    const QString text = scrambled(100000);
    const LaTeXHealth health = LaTeXHealth::evaluate(text);
    EXPECT_EQ(health.issues.last(), QStringLiteral("长度 100000 异常"));

    const QString looping = QString(100000, u'x');
    EXPECT_EQ(LaTeXHealth::evaluate(looping).score, 0);
}
