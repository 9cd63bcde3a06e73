/*
 * Checks the text and picture clean-up in bulk instead of by single examples. One test computes
 * results on one thread and then demands the same from a pool, for texts and for pixel buffers,
 * which would expose hidden shared state. The other feeds thousands of random texts to the health
 * check, the repairs and the conversion, and asserts only rules that hold for whatever text comes
 * up. The random sequence has a fixed start, so a failing round comes back on the next run.
 */
#include "engines/ImageQuality.h"
#include "engines/LaTeXHealth.h"
#include "engines/LaTeXHeuristics.h"
#include "engines/LaTeXRepair.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Everything one recognition's clean-up does, as one text.
QString cleanUp(const QString& text)
{
    // Merged commands are split before they are normalized, and the health check judges the
    // repaired text, while the conversion at the end takes the raw input. All the results go into
    // one string, so a single comparison covers them.
    const QString repaired = LaTeXRepair::normalizeCommands(
        LaTeXRepair::splitMergedCommands(text, {u"\\alpha"_s, u"\\sin"_s}));
    const LaTeXHealth health = LaTeXHealth::evaluate(repaired);
    return repaired + u'|' + QString::number(health.score) + u'|' + health.issues.join(u';') + u'|'
        + LaTeXHeuristics::toLaTeX(text);
}

} // namespace

TEST(QualityConcurrency, ManyThreadsGetTheResultsOfOne)
{
    const QStringList seeds = {u"sin θ = x²"_s, u"\\alphax\\rarr \\o"_s, u"\\leftarrow"_s,
                               u"arcsin x = y\nb = 2"_s, QString(30, u'~'), u"√(a+b) ≤ π/2"_s};
    QStringList inputs;
    // The appended index makes the 400 inputs distinct, so a result delivered to the wrong place
    // would differ from the expected one.
    for (int i = 0; i < 400; ++i)
        inputs << seeds[i % seeds.size()] + QString::number(i);
    // Worked out on this thread before the pool starts; blockingMapped keeps the input order, so
    // the two lists can be compared item by item.
    QStringList expected;
    for (const QString& input : inputs)
        expected << cleanUp(input);

    QThreadPool pool;
    pool.setMaxThreadCount(8);
    const QStringList parallel = QtConcurrent::blockingMapped(&pool, inputs, cleanUp);
    EXPECT_EQ(parallel, expected);

    // Pictures: each thread measures and enhances its own copy.
    std::vector<quint8> bytes(64 * 64);
    // Draws bands 5 columns wide and 7 rows high whose numbers are added: a sum divisible by 3
    // gives 90, the others 180. In the top row, columns 0 to 4 are dark, 5 to 14 bright, and 15
    // dark again.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = quint8((i % 64 / 5 + i / 64 / 7) % 3 ? 180 : 90);
    const QRectF all(0, 0, 64, 64);
    const auto enhanced = [&](int) {
        std::vector<quint8> copy = bytes;
        ImageQuality q = ImageQuality::measure(copy, 64, 64, all);
        // Sets the verdict by hand, so that what enhance is given does not hang on how measure
        // judges this pattern.
        q.verdict = ImageQuality::Verdict::blurry;
        ImageQuality::enhance(copy, 64, 64, all, q);
        return copy;
    };
    const std::vector<quint8> one = enhanced(0);
    // The numbers themselves are ignored by the lambda; the list only sets how many times it runs.
    const QList<int> runs(32, 0);
    for (const std::vector<quint8>& result : QtConcurrent::blockingMapped(&pool, runs, enhanced))
        EXPECT_EQ(result, one);
}

TEST(QualityRobustness, ArbitraryTextsKeepTheInvariants)
{
    // Pieces that stress the scanners: escapes, braces, scripts, combining marks, CR LF,
    // flags, astral letters and lone surrogates.
    const QStringList pieces = {u"\\"_s, u"{"_s, u"}"_s, u"\\\\"_s, u"\\o"_s, u"\\left"_s, u"\\begin{"_s,
                                u"~"_s, u"²"_s, u"₁"_s, u"√"_s, u"^"_s, u"_"_s, u"("_s, u")"_s, u"\u0301"_s,
                                u"\r\n"_s, u"\n"_s, u"\U0001F1EB\U0001F1F7"_s, u"\U0001D400"_s,
                                QString(QChar(0xD800)), QString(QChar(0xDC00)), u"sin"_s, u"a"_s, u" "_s,
                                u"="_s, u"≠"_s, u"\t"_s};
    quint32 state = 7;
    // A linear congruential generator that wraps at 32 bits. The shift drops the low bits, which
    // repeat after short periods and would make the remainders below regular. From 7 the first
    // value is 4006077, so the first text has 4006077 % 40 = 37 pieces.
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int n = int(next() % 40);
        for (int i = 0; i < n; ++i)
            text += pieces[next() % pieces.size()];

        const LaTeXHealth health = LaTeXHealth::evaluate(text);
        ASSERT_GE(health.score, 0);
        ASSERT_LE(health.score, 100);
        // Holds in both directions: a full score with an issue listed is as wrong as a lower score
        // without a reason.
        ASSERT_EQ(health.score == 100, health.issues.isEmpty()) << text.toStdString();

        const QString normalized = LaTeXRepair::normalizeCommands(text);
        if (!text.contains(u'\\')) {
            ASSERT_EQ(normalized, text);
        }
        // Splitting may add spaces but must not lose, change or reorder anything else, so both
        // sides are compared with their spaces removed.
        ASSERT_EQ(LaTeXRepair::splitMergedCommands(text, {u"\\a"_s}).remove(u' '), QString(text).remove(u' '));

        const QString latex = LaTeXHeuristics::toLaTeX(text);
        ASSERT_FALSE(latex.contains(u"\\\\\\"_s)); // backslash runs collapse; row ends add two
    }
}
