#pragma once

#include <QString>
#include <QStringList>

// How trustworthy a local recogniser's LaTeX looks: a score from 0 to 100 and short
// localised texts naming what is wrong, in the order the checks run. Lengths count
// user-perceived characters. Pure; safe on any thread.
struct LaTeXHealth
{
    static constexpr int acceptableScore = 70;

    int score = 0;
    QStringList issues;

    bool isAcceptable() const { return score >= acceptableScore; }

    // Never fails; the text is trimmed of whitespace and line breaks first.
    static LaTeXHealth evaluate(const QString& latex);

    // True when the whole (untrimmed) text is one piece of at least `minUnit` characters
    // written exactly twice or exactly three times. The decoder uses it to stop a loop.
    static bool hasTandemRepeat(const QString& text, int minUnit);

    bool operator==(const LaTeXHealth&) const = default;
};
