// LaTeX -> Word equation -> LaTeX -> Word equation: the second equation must equal the
// first. The corpus is the built-in formula library and the symbol palette's templates
// (caret stops filled with x, y, z, w).
#include "formats/LaTeXParser.h"
#include "formats/OMML.h"
#include "formats/OMMLImport.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString toOMML(const QString& latex)
{
    LaTeXParser parser;
    return OMML::element(parser.parse(latex));
}

QStringList corpus()
{
    QFile f(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/formats/fixtures/roundtrip-corpus.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// Known losses, each for a reason outside the reader's control or kept on purpose:
// - an upright "lim" base reads back as \underset{..}{\lim}, as the reader is meant to;
// - \binom has no equation form yet, so the first equation already lost it;
// - the thin space \, splits runs in the first equation but is not written, so the
//   runs on either side read back as one.
const QSet<QString> knownLosses = {
    QStringLiteral("\\lim_{x}"),
    QStringLiteral("f'(x) = \\lim_{\\Delta x\\to 0}\\frac{f(x+\\Delta x)-f(x)}{\\Delta x}"),
    QStringLiteral("\\binom{x}{y}"),
    QStringLiteral("\\int u\\,dv = uv-\\int v\\,du"),
    QStringLiteral("y = e^{-\\int P\\,dx}\\left(\\int Q\\,e^{\\int P\\,dx}dx + C\\right)"),
};

} // namespace

TEST(OMMLRoundTrip, LibraryAndSymbolsComeBackUnchanged)
{
    const QStringList formulas = corpus();
    ASSERT_GT(formulas.size(), 250);

    int same = 0;
    QStringList lost;
    QStringList empty;
    for (const QString& latex : formulas) {
        const QString first = toOMML(latex);
        // An empty equation reads back as no formula, which is the empty LaTeX again.
        const std::optional<QString> back = OMMLImport::latex(first);
        const QString second = toOMML(back.value_or(QString()));
        if (LaTeXParser parser; OMML::body(parser.parse(latex)).isEmpty())
            empty.append(latex);
        if (second == first) {
            ++same;
            continue;
        }
        lost.append(latex + QStringLiteral("  ->  ") + back.value_or(QStringLiteral("(nothing)")));
        EXPECT_TRUE(knownLosses.contains(latex)) << "new round-trip loss: " << latex.toStdString() << "\n  read back as "
                                                 << back.value_or(QStringLiteral("(nothing)")).toStdString()
                                                 << "\n  first:  " << first.toStdString()
                                                 << "\n  second: " << second.toStdString();
    }
    const QString share = QStringLiteral("%1 of %2 (%3%)")
                              .arg(same)
                              .arg(formulas.size())
                              .arg(100.0 * same / formulas.size(), 0, 'f', 1);
    RecordProperty("round_trips", share.toStdString());
    std::printf("round trip: %s\n", qPrintable(share));
    for (const QString& l : lost)
        std::printf("  not unchanged: %s\n", qPrintable(l));
    std::printf("  counted unchanged, but empty as equations already: %s\n", qPrintable(empty.join(QStringLiteral("  "))));
}

// Whatever the reader writes for one character or an upright operator name, the parser
// knows: an equation read from Word loses nothing when it goes back in.
TEST(OMMLRoundTrip, EverythingTheReaderWritesParsesBack)
{
    const QString open = QStringLiteral("<m:oMath xmlns:m=\"m\"><m:r>");
    const QString upright = QStringLiteral("<m:rPr><m:sty m:val=\"p\"/></m:rPr>");
    QStringList texts;
    for (char32_t c = 0x20; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)
            continue;
        texts.append(QString::fromUcs4(&c, 1));
    }
    for (const char* name : {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh",
                             "tanh", "coth", "log", "ln", "lg", "exp", "lim", "max", "min", "sup", "inf", "det", "dim",
                             "ker", "deg", "gcd", "hom", "arg", "mod"})
        texts.append(QString::fromLatin1(name));

    QStringList unknown;
    for (const QString& text : texts) {
        for (bool roman : {false, true}) {
            const QString xml = open + (roman ? upright : QString()) + QStringLiteral("<m:t>") + OMML::escape(text)
                                + QStringLiteral("</m:t></m:r></m:oMath>");
            const std::optional<QString> tex = OMMLImport::latex(xml);
            if (!tex)
                continue;
            LaTeXParser parser;
            parser.parse(*tex);
            if (!parser.warnings().isEmpty())
                unknown.append(text + QStringLiteral(" -> ") + *tex);
        }
    }
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QStringLiteral(", ")).toStdString();
}
