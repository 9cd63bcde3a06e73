// Converts a large, reproducible set of inputs both ways and prints one digest per input, so
// that two builds of the converters (an older tree and the current one) can be compared
// output for output; compare-outputs builds both and runs them. Only the converters' public
// interface is used, so that the same driver builds against either tree.
//
// LaTeX inputs: the seed files' formulas, random soups of tokens, mutations of the seeds,
// long sums and nestings around the parser's depth bound. Word equation inputs: the
// equations of those formulas, alone or several in a document, random trees of Office Math
// elements (slots missing, repeated or misnamed, properties anywhere), and mutations of both
// that reach every corner of the XML reader: entities, references, comments, CDATA,
// processing instructions, declarations, odd names, characters and attributes.
//
//   formats_differential [--count=N] [--seed=S] [--show=ID] [seed files...]
// prints "L<i> <digest>" for LaTeX input i and "X<i> <digest>" for XML input i; --show=L12
// prints that input and everything converted from it instead.
#include "formats/LaTeXLexer.h"
#include "formats/LaTeXParser.h"
#include "formats/OMML.h"
#include "formats/OMMLImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// Portable and fixed: the same inputs whatever the standard library.
class Random
{
public:
    // The seed is stored unmixed. next() adds its constant before it mixes, so a seed of 0 or two
    // neighbouring seeds still give unrelated-looking first values.
    explicit Random(uint64_t seed) : m_state(seed) {}
    // A splitmix64 step. The state moves on by a fixed odd constant, with unsigned wraparound
    // intended, and the shifts and multiplications scramble a copy of it. What comes out depends
    // on how many draws went before, so adding, dropping or moving a draw in a generator changes
    // the rest of that input for the same seed.
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Answers 0 to n - 1. For n of 0 or less it answers 0 without drawing, which also avoids a
    // modulo by zero; the sequence then does not advance.
    qsizetype below(qsizetype n) { return n <= 0 ? 0 : qsizetype(next() % uint64_t(n)); }
    // Both ends are included: between(1, 12) is 1 + below(12), so 1 to 12. With high below low it
    // answers low and draws nothing.
    qsizetype between(qsizetype low, qsizetype high) { return low + below(high - low + 1); }
    // below(100) gives 0 to 99, so chance(30) is true for the 30 values 0 to 29. It uses up one
    // draw whichever way it falls.
    bool chance(int percent) { return below(100) < percent; }
    // Works for Qt lists and for plain arrays such as the shapes table, through std::size. The
    // list must not be empty, as index 0 is read even then, and it must outlive the returned
    // reference.
    template <typename List>
    const auto& pick(const List& list) { return list[below(qsizetype(std::size(list)))]; }

private:
    // The whole state of the generator. latex() and xml() each start a fresh one per input, so no
    // input depends on those made before it.
    uint64_t m_state;
};

// Reads each literal as UTF-8 up to its terminating null. Characters beyond U+FFFF become
// surrogate pairs in the QString. UTF-8 cannot hold a lone surrogate, so the lists that want one
// add it as a QChar instead.
QStringList strings(std::initializer_list<const char*> utf8)
{
    QStringList out;
    for (const char* s : utf8)
        out << QString::fromUtf8(s);
    return out;
}

// Built once and returned by reference, so references from pick() stay valid. Words are picked by
// position: inserting, removing or reordering one changes the inputs of a given seed, and digests
// compare only between runs that share the same list. Open-ended entries such as "\text{" or a
// bare "\left" are what leaves soups unbalanced, and the braces stand in the list twice to come up
// twice as often as other words.
const QStringList& latexVocabulary()
{
    static const QStringList words = [] {
        QStringList w = strings({
            "\\frac", "\\dfrac", "\\cfrac", "\\sqrt", "\\sqrt[3]", "\\left(", "\\right)", "\\left\\{", "\\right.",
            "\\left\\langle", "\\right\\rangle", "\\left|", "\\right\\|", "\\left\\lfloor", "\\right\\rceil", "\\left",
            "\\right", "\\left\\foo", "\\begin{matrix}", "\\begin{pmatrix}", "\\begin{bmatrix}", "\\begin{Bmatrix}",
            "\\begin{vmatrix}", "\\begin{Vmatrix}", "\\begin{cases}", "\\begin{aligned}", "\\begin{align*}",
            "\\begin{gathered}", "\\begin{split}", "\\begin{eqnarray}", "\\begin{array}{cc}", "\\begin{alignat*}{2}",
            "\\begin{tabular}[t]{l}", "\\begin{CD}", "\\end{matrix}", "\\end{pmatrix}", "\\end{cases}",
            "\\end{aligned}", "\\end{array}", "\\end", "\\begin", "\\text{", "\\text{a b}", "\\text{ x~y %c\n z}",
            "\\textbf{B}", "\\mbox{m}", "\\mathrm{", "\\mathrm{d}", "\\mathrm{d x}", "\\operatorname{sgn}",
            "\\operatorname*{arg\\,max}", "\\mathbb{R}", "\\mathbb{RX}", "\\mathbb{", "\\mathbf{", "\\mathcal{",
            "\\mathit{ab}", "\\boldsymbol{\\nabla}", "\\bm{\\alpha}", "\\hat", "\\widehat", "\\vec", "\\tilde",
            "\\dot", "\\ddot", "\\check", "\\breve", "\\acute", "\\grave", "\\bar", "\\overline", "\\underline",
            "\\overrightarrow", "\\sum", "\\prod", "\\coprod", "\\int", "\\iint", "\\iiint", "\\oint", "\\bigcup",
            "\\bigcap", "\\bigoplus", "\\lim", "\\limsup", "\\liminf", "\\max", "\\min", "\\sup", "\\gcd", "\\sin",
            "\\cos", "\\arctan", "\\log", "\\ln", "\\lg", "\\exp", "\\det", "\\limits", "\\nolimits", "\\quad",
            "\\qquad", "\\enspace", "\\,", "\\;", "\\:", "\\!", "\\ ", "\\/", "\\@", "\\hspace{1em}", "\\vspace{2pt}",
            "\\displaystyle", "\\textstyle", "\\big", "\\Big", "\\bigl", "\\Bigr", "\\middle", "\\nonumber",
            "\\underbrace", "\\overbrace", "\\boxed", "\\cancel", "\\bcancel", "\\sout", "\\ce{H2O}", "\\pu{1 m}",
            "\\pmod", "\\bmod", "\\overset", "\\underset", "\\stackrel", "\\xrightarrow", "\\xleftarrow[",
            "\\color{red}", "\\textcolor{blue}", "\\colorbox{y}", "\\fcolorbox{a}{b}", "\\bbox[5px]", "\\tag{1}",
            "\\label{x}", "\\not", "\\not=", "\\not\\in", "\\not\\equiv", "\\not\\foo", "\\substack{", "\\unicode{x41}",
            "\\foo", "\\Alpha", "\\alpha", "\\beta", "\\Gamma", "\\varepsilon", "\\pi", "\\infty", "\\partial",
            "\\nabla", "\\leq", "\\le", "\\geq", "\\neq", "\\approx", "\\to", "\\rightarrow", "\\Rightarrow",
            "\\mapsto", "\\in", "\\notin", "\\subset", "\\cdot", "\\times", "\\div", "\\pm", "\\cdots", "\\ldots",
            "\\prime", "\\dagger", "\\lbrace", "\\rbrace", "\\vert", "\\Vert", "\\lfloor", "\\rceil", "\\langle",
            "\\backslash", "\\{", "\\}", "\\|", "\\%", "\\$", "\\&", "\\#", "\\_", "\\^", "\\\\", "\\", "\\caf\u00e9",
            "\\alpha\u03b2", "{", "}", "{", "}", "^", "_", "&", " ", "  ", "\n", "\t", "\r\n", "\r", "~", "%c\n", "%",
            "+", "-", "=", "<", ">", "(", ")", "[", "]", "|", ",", ".", ";", ":", "!", "?", "'", "\"", "/", "*", "@",
            "`", "é", "e\u0301", "α", "ℝ", "∑", "∫", "→", "≤", "公式", "\U0001D465", "\U0001F44D\U0001F3FD",
            "\u00A0", "\u2009", "\u0301", "\uFFFD", "\x01", "Ⅻ", "½", "٣", "2x", "x12", "3.14", "ab", "dx",
        });
        // Every third letter, a, d, g and so on to y: nine single-letter words.
        for (char c = 'a'; c <= 'z'; c += 3)
            w << QString(QLatin1Char(c));
        for (char c = '0'; c <= '9'; c += 2)
            w << QString(QLatin1Char(c));
        // Lone surrogates, which only reach us from broken clipboard text.
        w << QString(QChar(0xD835)) << QString(QChar(0xDC65));
        // The two lone surrogates are the halves of U+1D465, which the list also holds whole. A
        // soup that draws them in that order, side by side, contains the valid character again.
        return w;
    }();
    return words;
}

// Constructs nested past the parser's bound, each opening one level.
const QStringList& nestingOpeners()
{
    static const QStringList openers = strings({
        "{", "x^{", "a_{", "\\frac{", "\\frac", "\\sqrt{", "\\sqrt[", "\\left(", "\\begin{matrix}", "\\sum ",
        "\\sin", "\\lim_{", "\\xrightarrow[", "\\text{", "\\hat{", "\\overset{a}{", "\\mathbf{", "\\not", "\\substack{",
    });
    return openers;
}

// Works on its own copy and applies the operations one after another, each to the result of the
// last. Positions and lengths count UTF-16 units, so an edit may cut a command name or a surrogate
// pair in two.
QString mutateText(QString text, Random& random, const QStringList& vocabulary, int operations)
{
    for (int op = 0; op < operations; ++op) {
        // The + 1 lets the position be the very end, where insertion still works. Position and
        // length are drawn before the kind of edit and for each of them, including edits that
        // ignore one or both.
        const qsizetype at = random.below(text.size() + 1);
        const qsizetype length = random.between(1, 12);
        switch (random.below(7)) {
        case 0: text.insert(at, random.pick(vocabulary)); break;
        case 1: text.remove(at, length); break;
        // Doubles a stretch of 1 to 12 units in place. mid() clips at the end of the text, so at
        // the very end nothing is added.
        case 2: text.insert(at, text.mid(at, length)); break;
        // Exchanges a single unit for a whole word. At the very end there is no unit to exchange,
        // hence the test.
        case 3:
            if (at < text.size())
                text.replace(at, 1, random.pick(vocabulary));
            break;
        // Moves a stretch elsewhere. The removal shortens the text after the target was drawn, so
        // the target is clamped: with 10 units, at 9, other 2 and length 5, 5 units remain and the
        // piece goes in at 5. QString would otherwise pad the gap with blanks.
        case 4: {
            const qsizetype other = random.below(text.size() + 1);
            const QString piece = text.mid(other, length);
            text.remove(other, length);
            text.insert(std::min(at, text.size()), piece);
            break;
        }
        // Cuts off the tail, but in 30 of 100 cases only; otherwise this operation does nothing. A
        // cut discards what earlier operations did behind it, so it is kept rare, about 3 in 70
        // operations.
        case 5:
            if (random.chance(30))
                text.truncate(at);
            break;
        default: text.insert(at, random.pick(vocabulary) + random.pick(vocabulary)); break;
        }
    }
    return text;
}

// Turns an index into an input text. The seeds and the seed number are fixed at construction and
// the methods are const, so input i can be built again alone, which --show relies on.
class Inputs
{
public:
    // An empty seed list gets one small stand-by formula or equation, because pick() needs at
    // least one entry.
    Inputs(QStringList latexSeeds, QStringList xmlSeeds, uint64_t seed)
        : m_latexSeeds(std::move(latexSeeds)), m_xmlSeeds(std::move(xmlSeeds)), m_seed(seed)
    {
        if (m_latexSeeds.isEmpty())
            m_latexSeeds << QStringLiteral("\\frac{a}{b}+\\sqrt{x}");
        if (m_xmlSeeds.isEmpty())
            m_xmlSeeds << QStringLiteral("<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>");
    }

    // The remainder of i by 6 chooses the family of input, and the generator's start value is
    // derived from seed and index. With seed 1, inputs 0 and 1 start from 32 and 34, while xml()
    // starts from 37 and 39. The two differ in parity for the same seed, so a LaTeX and an XML
    // input never start from the same state.
    QString latex(qsizetype i) const
    {
        Random random(m_seed * 31 + uint64_t(i) * 2 + 1);
        const QStringList& words = latexVocabulary();
        switch (i % 6) {
        case 0:
            // Indexes 0, 6, 12 and so on first hand out the seeds unchanged and in order; after
            // the last one, lightly mutated seeds follow. With 100 seeds the last unchanged one is
            // input 594, so a count below 595 leaves some out.
            if (i / 6 < m_latexSeeds.size())
                return m_latexSeeds.at(i / 6);
            return mutateText(random.pick(m_latexSeeds), random, words, int(random.between(1, 3)));
        case 1:
            return soup(random, random.between(1, 40));
        case 2:
            return mutateText(random.pick(m_latexSeeds), random, words, int(random.between(1, 8)));
        // Joins 2 to 30 seeds with "+" and mutates half of these sums. sum is still empty at the
        // first seed, which therefore gets no leading "+".
        case 3: {
            QString sum;
            for (qsizetype n = random.between(2, 30); n > 0; --n)
                sum += (sum.isEmpty() ? QString() : QStringLiteral("+")) + random.pick(m_latexSeeds);
            return random.chance(50) ? mutateText(sum, random, words, int(random.between(1, 20))) : sum;
        }
        case 4:
            return soup(random, random.between(40, 600));
        default:
            // The rarer test has to come first, since an index with i % 60 == 5 also has i % 12 ==
            // 5. Of the ten indexes in each 60 that get here, 5 gives a long formula, 17, 29, 41
            // and 53 give nestings, and the other five give mutated seeds.
            if (i % 60 == 5)
                return longFormula(random);
            if (i % 12 == 5)
                return nesting(random);
            return mutateText(random.pick(m_latexSeeds), random, words, int(random.between(1, 4)));
        }
    }

    // Like latex(), with seven families: equations, random trees, edited forms of both, the XML
    // seeds, and whole documents plain or edited. The edited ones lean towards stretchXml, since a
    // reader that rejects a broken document early shows little of its later stages.
    QString xml(qsizetype i) const
    {
        Random random(m_seed * 37 + uint64_t(i) * 2);
        switch (i % 7) {
        case 0:
            return equationOf(random);
        case 1:
            return randomEquation(random);
        case 2:
            return random.chance(70) ? stretchXml(equationOf(random), random, int(random.between(1, 6)))
                                     : mutateXml(equationOf(random), random, int(random.between(1, 4)));
        case 3:
            return random.chance(70) ? stretchXml(randomEquation(random), random, int(random.between(1, 6)))
                                     : mutateXml(randomEquation(random), random, int(random.between(1, 4)));
        case 4:
            // Seeds come out unchanged at indexes 4, 11, 18 and so on, as i / 7 counts 0, 1, 2;
            // after the last of them mutated seeds follow.
            if (i / 7 < m_xmlSeeds.size())
                return m_xmlSeeds.at(i / 7);
            return mutateXml(random.pick(m_xmlSeeds), random, int(random.between(1, 6)));
        case 5:
            return document(random);
        default:
            return random.chance(60) ? stretchXml(document(random), random, int(random.between(1, 8)))
                                     : mutateXml(document(random), random, int(random.between(1, 3)));
        }
    }

private:
    // Words are joined without a separator, so neighbours can fuse: "\sin" followed by "ab" reads
    // as the one command "\sinab".
    QString soup(Random& random, qsizetype tokens) const
    {
        QString out;
        for (qsizetype t = 0; t < tokens; ++t)
            out += random.pick(latexVocabulary());
        return out;
    }

    // The drawn size, 2,000 to 100,000 units, is a lower bound that the last seed may overshoot.
    // The "+" after each seed makes the text grow in every round, so the loop ends whatever the
    // seeds hold, and it leaves a trailing operator.
    QString longFormula(Random& random) const
    {
        QString out;
        const qsizetype size = random.between(2000, 100000);
        while (out.size() < size)
            out += random.pick(m_latexSeeds) + QStringLiteral("+");
        return out;
    }

    // Repeats one opener, with "x" at the core. Four in five depths lie between 240 and 270, the
    // rest between 270 and 3000. The narrow band belongs to the parser's depth bound, so a change
    // of that bound calls for a look at these numbers.
    QString nesting(Random& random) const
    {
        const QString& opener = random.pick(nestingOpeners());
        const qsizetype depth = random.chance(80) ? random.between(240, 270) : random.between(270, 3000);
        QString out = opener.repeated(depth) + QStringLiteral("x");
        // Adds 0 to depth closing braces whatever the opener was, so most nestings stay unclosed,
        // and openers such as "\left(" or "\begin{matrix}" do not get their own closer.
        if (random.chance(50))
            out += QStringLiteral("}").repeated(random.between(0, depth));
        // A tail with a row break, so that the output also shows what the parser does with text
        // that follows the deep part.
        if (random.chance(50))
            out += QStringLiteral("+y\\\\z");
        return out;
    }

    // Seven in ten equations come from a seed, the others from a short soup. The XML is made by
    // the converter being compared: if two builds write different OMML for a formula, the inputs
    // of the X lines built on it differ too. A changed X line therefore need not mean a changed
    // import; the L lines tell.
    QString equationOf(Random& random) const
    {
        LaTeXParser parser;
        const QString latex = random.chance(70) ? random.pick(m_latexSeeds) : soup(random, random.between(1, 30));
        return OMML::element(parser.parse(latex));
    }

    // Declares the m prefix itself, so the equation can stand alone as a document. The tree starts
    // at depth 0 with 1 to 5 children.
    QString randomEquation(Random& random) const
    {
        return QStringLiteral("<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">")
               + randomChildren(random, int(random.between(1, 5)), 0) + QStringLiteral("</m:oMath>");
    }

    // A document as Word's selection files hold one: a declaration, paragraphs of text
    // and equations, an equation paragraph or a nested one here and there.
    QString document(Random& random) const
    {
        // Some of these openings are valid and some are not: the XML standard allows a declaration
        // at the very start only, and standalone must be yes or no. A generated document can thus
        // be malformed before any edit touches it.
        static const QStringList declarations = strings({
            "", "", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n",
            "<?xml version='1.0'?>", "<?xml version=\"1.0\" encoding=\"utf-16\"?>",
            "<?xml version = \"1.0\"  standalone='no' ?>", "<?xml version=\"1.1\"?>", "<?xml encoding=\"UTF-8\"?>",
            "<?xml version=\"1.0\" standalone=\"maybe\"?>", "<?xml version=\"1.0\" encoding=\"\"?>",
            " <?xml version=\"1.0\"?>", "<?XML version=\"1.0\"?>", "\uFEFF", "\uFEFF<?xml version=\"1.0\"?>",
            "<?xml version=\"1.0\"?><?mso-application progid=\"Word.Document\"?>",
            "<!-- saved -->\n", "<!DOCTYPE w:document>", "<?xml-stylesheet href=\"a\"?>",
        });
        // One to six blocks in random order, so a document may hold several equations or none.
        QString body;
        for (qsizetype n = random.between(1, 6); n > 0; --n) {
            switch (random.below(5)) {
            case 0: body += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Text &amp; more </w:t></w:r></w:p>"); break;
            case 1: body += QStringLiteral("<w:p><m:oMathPara>") + equationOf(random) + QStringLiteral("</m:oMathPara></w:p>"); break;
            case 2: body += QStringLiteral("<w:p>") + randomEquation(random) + QStringLiteral("</w:p>"); break;
            case 3: body += QStringLiteral("<w:p w:rsidR=\"00AB12CD\" w14:paraId='1A2B'>") + equationOf(random)
                            + QStringLiteral("<w:r><w:t>.</w:t></w:r></w:p>"); break;
            default: body += QStringLiteral("<w:p/>\n  "); break;
            }
        }
        // The root declares the prefixes the blocks use; w14 is there for the paraId attribute of
        // one paragraph kind. One document in five has a comment after the root element, where XML
        // still allows one.
        return random.pick(declarations)
               + QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
                                "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">\n<w:body>")
               + body + QStringLiteral("</w:body></w:document>") + (random.chance(20) ? QStringLiteral("\n<!-- end -->\n") : QString());
    }

    // Nine names in ten get the prefix m. Of the others, x and mm are declared neither by
    // randomEquation nor by document, which shows how the reader treats a prefix it cannot
    // resolve.
    QString name(Random& random, const QString& local) const
    {
        if (random.chance(90))
            return QStringLiteral("m:") + local;
        static const QStringList prefixes = strings({"", "w:", "x:", "mm:"});
        return random.pick(prefixes) + local;
    }

    // The name is drawn once and used for both tags, so they match even with an odd prefix. inner
    // goes in as it is and must already be escaped. Without content, 30 in 100 elements are
    // written as one self-closing tag, the others as an empty pair.
    QString element(Random& random, const QString& local, const QString& inner) const
    {
        const QString n = name(random, local);
        if (inner.isEmpty() && random.chance(30))
            return QLatin1Char('<') + n + QStringLiteral("/>");
        return QLatin1Char('<') + n + QLatin1Char('>') + inner + QStringLiteral("</") + n + QLatin1Char('>');
    }

    // Writes one self-closing property element. The values go in raw, so "<" and "&" appear in
    // them as references, and none holds a plain quote, so either kind of quote can enclose them.
    QString property(Random& random, const QString& local) const
    {
        static const QStringList values = strings({
            "p", "b", "bi", "lin", "skw", "noBar", "1", "0", "on", "off", "true", "TRUE", "bot", "top", "∑", "∏",
            "∫", "∮", "⋃", "★", "(", ")", "[", "]", "⟨", "〉", "", " ", "|", "‖", "⌋", "⌈", "{", "}", ".", "⏞",
            "⏟", "\u0302", "\u20D7", "\u0332", "*", "&lt;", "&amp;", "&quot;", "x y", "&#x2211;", "&#8747;",
        });
        static const QStringList attributes = strings({" m:val=", " val=", " w:val=", " m:val=", " m:other="});
        QString attrs;
        // Nine in ten properties get one attribute, the rest 0 to 3. With two or more, a name can
        // repeat, which XML forbids, so even an unedited random tree may be rejected.
        for (qsizetype n = random.chance(90) ? 1 : random.between(0, 3); n > 0; --n) {
            const QString quote = random.chance(80) ? QStringLiteral("\"") : QStringLiteral("'");
            attrs += random.pick(attributes) + quote + random.pick(values) + quote;
        }
        return QLatin1Char('<') + name(random, local) + attrs + QStringLiteral("/>");
    }

    // Joins 0 to 4 pieces, so a run's text may be empty. "&" and "<" occur as references, while a
    // plain ">" is legal in content. Some characters appear both literally and by number, such as
    // U+1D465, so both routes through the reader are taken.
    QString text(Random& random) const
    {
        static const QStringList pieces = strings({
            "x", "y", "ab", "2", "10", "+", "=", "α", "β", "Σ", "∞", "→", "≤", "×", "⋅", "−", "′", "°", "…", "ℝ",
            "\u2061", "\u2062", "\u00A0", "\u200B", " ", "  ", "\t", "\\", "{", "}", "%", "$", "#", "&amp;", "_",
            "^", "~", "&lt;", "&gt;", "&#945;", "&#x3B2;", "&#x1D465;", "&quot;&apos;", "\u0302", "e\u0301",
            "\U0001D465", "sin", "lim", "mod", "Max", "d", "if x", "公式", ">",
        });
        QString out;
        for (qsizetype n = random.between(0, 4); n > 0; --n)
            out += random.pick(pieces);
        return out;
    }

    // Properties, if present, go before the text, and one such element in ten is empty. One run in
    // ten has a second text element with a foreign child inside, so text stands on two levels.
    QString run(Random& random) const
    {
        QString inner;
        if (random.chance(30))
            inner += element(random, QStringLiteral("rPr"), random.chance(90) ? property(random, QStringLiteral("sty")) : QString());
        inner += element(random, QStringLiteral("t"), text(random));
        if (random.chance(10))
            inner += element(random, QStringLiteral("t"), text(random) + element(random, QStringLiteral("x"), text(random)));
        return element(random, QStringLiteral("r"), inner);
    }

    // The usual children of each element, with some dropped, repeated or renamed.
    QString randomChildren(Random& random, int count, int depth) const
    {
        // One kind of element with the children it usually has. The arrays are filled up with null
        // pointers where a row lists fewer names than they hold.
        struct Shape
        {
            const char* local;
            // Local name of the element that holds the properties; a row whose string is empty has
            // none, which the code tests by its first character.
            const char* container;
            // A row may fill all four places, as nary does, and then no null ends it. Loops must
            // go by the array's size and test each entry.
            const char* properties[4]; // up to the first null
            // Written in this order, which differs between kinds: sPre has its scripts before the
            // base, sSubSup after it. A name listed more than once gives several such children.
            const char* parts[3];
        };
        // Rows are picked by position with equal weight, so a new or moved row changes the inputs
        // of a given seed. The last row uses names foreign to Office Math, for the reader's
        // handling of unknown elements.
        static const Shape shapes[] = {
            {"f", "fPr", {"type"}, {"num", "den"}},
            {"sSub", "sSubPr", {}, {"e", "sub"}},
            {"sSup", "sSupPr", {}, {"e", "sup"}},
            {"sSubSup", "sSubSupPr", {}, {"e", "sub", "sup"}},
            {"sPre", "sPrePr", {}, {"sub", "sup", "e"}},
            {"rad", "radPr", {"degHide"}, {"deg", "e"}},
            {"d", "dPr", {"begChr", "sepChr", "endChr"}, {"e", "e", "e"}},
            {"nary", "naryPr", {"chr", "limLoc", "subHide", "supHide"}, {"sub", "sup", "e"}},
            {"func", "funcPr", {}, {"fName", "e"}},
            {"acc", "accPr", {"chr"}, {"e"}},
            {"bar", "barPr", {"pos"}, {"e"}},
            {"limLow", "limLowPr", {}, {"e", "lim"}},
            {"limUpp", "limUppPr", {}, {"e", "lim"}},
            {"eqArr", "eqArrPr", {}, {"e", "e", "e"}},
            {"groupChr", "groupChrPr", {"chr", "pos"}, {"e"}},
            {"box", "boxPr", {}, {"e"}},
            {"borderBox", "borderBoxPr", {}, {"e"}},
            {"oMath", "", {}, {"e"}},
            {"unknown", "", {}, {"e", "x"}},
        };
        QString out;
        for (int c = 0; c < count; ++c) {
            // Ends the recursion. Up to depth 6 about a third of the children are plain runs; at
            // depth 7 they are leaves without a draw, and neither run() nor text() calls back into
            // this method. One leaf in twenty is bare text outside a run.
            if (depth > 6 || random.chance(35)) {
                out += random.chance(95) ? run(random) : text(random);
                continue;
            }
            if (random.chance(8)) {
                // A matrix: rows of cells, some short.
                QString rows;
                // Zero to three rows, each with its own draw of zero to three cells, so rows of
                // one matrix can differ in length and a row or the whole matrix can be empty.
                for (qsizetype r = random.between(0, 3); r > 0; --r) {
                    QString cells;
                    for (qsizetype e = random.between(0, 3); e > 0; --e)
                        cells += element(random, QStringLiteral("e"), randomChildren(random, 1, depth + 1));
                    rows += element(random, QStringLiteral("mr"), cells);
                }
                out += element(random, QStringLiteral("m"), rows);
                continue;
            }
            const Shape& shape = random.pick(shapes);
            QString inner;
            if (*shape.container && random.chance(60)) {
                QString properties;
                // Skips the null entries without drawing and leaves out about three in ten of the
                // named properties, so the container can end up empty.
                for (const char* p : shape.properties) {
                    if (p && random.chance(70))
                        properties += property(random, QString::fromLatin1(p));
                }
                if (random.chance(10))
                    properties += property(random, QStringLiteral("ctrlPr"));
                inner += element(random, QString::fromLatin1(shape.container), properties);
            }
            for (const char* s : shape.parts) {
                // A tenth of the slots are left out, so the importer meets, say, a fraction
                // without a denominator.
                if (!s || random.chance(10))
                    continue;
                // One slot in twenty is written as "e" instead of its own name, and the repeat
                // further down uses the same name.
                const QString slot = random.chance(5) ? QStringLiteral("e") : QString::fromLatin1(s);
                // Each level of nesting adds one to depth, on which the recursion's end rests. A
                // count of 0 gives a slot that is present but empty.
                inner += element(random, slot, randomChildren(random, int(random.between(0, 2)), depth + 1));
                if (random.chance(5))
                    inner += element(random, slot, run(random));
            }
            // Places a property container behind the parts, as a second one or as the element's
            // first, to show whether the importer depends on properties coming first.
            if (random.chance(10) && *shape.container)
                inner += element(random, QString::fromLatin1(shape.container), property(random, QStringLiteral("chr")));
            out += element(random, QString::fromLatin1(shape.local), inner);
        }
        return out;
    }

    // Edits that keep the document well-formed: content where content may stand (between
    // tags), attributes in start tags, other quotes and prefixes, a declaration before it.
    QString stretchXml(QString xml, Random& random, int operations) const
    {
        static const QStringList content = strings({
            "<!-- c -->", "<!---->", "<?pi x?>", "<?pi?>", "<?mso-application progid=\"Word.Document\"?>",
            "<![CDATA[<&>]]>", "<![CDATA[]]>", "<![CDATA[x]y]]]>", "&lt;", "&gt;", "&amp;", "&quot;", "&apos;",
            "&#x3b1;", "&#x3B1;", "&#945;", "&#x1D465;", "&#9;", "&#10;", "&#13;", "&#32;", "&#00065;", "&#x000041;",
            "&#xFFFD;", "&#x10FFFF;", "&#xE000;", "\n", " ", "\t", "<m:r><m:t>q</m:t></m:r>", "<x/>", "<x></x>",
            "<x a='1'>y</x>", "é", "\U0001F600", "]", "]]", "]>", ">", "\u00A0", "\uFDD0", "\u0085", "\u2028",
            "<m:sty m:val=\"p\"/>", "<m:rPr/>", "<a.b-c_d/>", "<_a/>", "<a-1:b.2/>", "<xmlfoo/>", "<a\n/>",
            "<a\t></a >", "<m:e></m:e>",
        });
        static const QStringList attributes = strings({
            " a='1'", " m:val=\"x\"", " val='&lt;'", " val='&#x3b1;&amp;'", " xmlns:q=''", " xmlns='d'",
            " g = \"2\"", " h='\"'", " i=\"'\"", " k=''", " m:l='1' w:l='2'", " xml:space=\"preserve\"",
            " r='>'", " s=\"&apos;&quot;\"", " t='&#x20;'", " u='é'", "\n\tv='1'",
        });
        for (int op = 0; op < operations; ++op) {
            const qsizetype at = random.below(xml.size() + 1);
            switch (random.below(6)) {
            case 0:
            case 1: {
                // Content goes directly behind a ">". One that ends the text is passed over, since
                // nothing but comments, processing instructions and blanks may follow the root
                // element.
                const qsizetype after = xml.indexOf(QLatin1Char('>'), at);
                if (after >= 0 && after + 1 < xml.size())
                    xml.insert(after + 1, random.pick(content));
                break;
            }
            case 2:
            case 3: {
                const qsizetype tag = xml.indexOf(QLatin1Char('<'), at);
                // A letter behind "<" marks a start tag; end tags, comments, declarations and
                // processing instructions fail the test. The size test keeps the look at the next
                // character inside the text.
                if (tag < 0 || tag + 1 >= xml.size() || !xml[tag + 1].isLetter())
                    break;
                // Finds the end of the tag's name. The attributes to insert begin with white
                // space, so they do not run into the name.
                qsizetype end = tag + 1;
                while (end < xml.size() && xml[end] != u'>' && xml[end] != u'/' && xml[end] != u' ')
                    ++end;
                // Not twice into one tag: a repeated name is a different test.
                if (xml.mid(end, 40).startsWith(random.pick(attributes).left(3)))
                    break;
                xml.insert(end, random.pick(attributes));
                break;
            }
            case 4:
                xml.replace(QStringLiteral("\""), QStringLiteral("'"));
                break;
            // Changes start and end tags alike, so they still match. In "xmlns:m=" the colon
            // stands before the m, so the declaration keeps its prefix while the names move to
            // another one. A second round can turn "mm:" into "mmm:".
            default:
                xml.replace(QStringLiteral("m:"), random.chance(50) ? QStringLiteral("mm:") : QStringLiteral("w:"));
                break;
            }
        }
        return xml;
    }

    // Edits that keep most of the document and break or stretch one thing in it.
    QString mutateXml(QString xml, Random& random, int operations) const
    {
        // Valid and invalid pieces side by side: references to a surrogate or past U+10FFFF,
        // unknown entities, unfinished comments and CDATA, unpaired tags. The two lone surrogates
        // are put in front as QChars because strings() cannot produce them.
        static const QStringList snippets = QStringList{QString(QChar(0xD800)), QString(QChar(0xDC00))} + strings({
            "<!-- c -->", "<!---->", "<!-- a -- b -->", "<!-- a --->", "<!--->", "<?pi x?>", "<?pi?>", "<?xml x?>",
            "<?xml-stylesheet a?>", "<![CDATA[<&>]]>", "<![CDATA[]]>", "<![CDATA[x", "&lt;", "&gt;", "&amp;",
            "&quot;", "&apos;", "&#x3b1;", "&#945;", "&#X41;", "&#x1D465;", "&#0;", "&#xD800;", "&#x110000;",
            "&#xFFFE;", "&#9;", "&#10;", "&#13;", "&#00000000065;", "&#x;", "&#;", "&bogus;", "&nbsp;", "&AMP;",
            "&", "&amp", "\r\n", "\r", "\n", " ", "\t", "<m:r><m:t>q</m:t></m:r>", "<x/>", "<x>", "</x>", "</m:e>",
            "<m:e>", "]]>", "]]", "\uFFFE", "\uFFFF", "\U0001F600", "\uFEFF", "\x01", "\x1F",
            "é", "<é/>", "<m:sty m:val=\"p\"/>", "<m:rPr>", "</m:rPr>", "<m:t>", "</m:t>", "<m:oMath>",
            "</m:oMath>", "<a:b:c/>", "<:a/>", "<a:/>", "<1a/>", "<a.b-c_d/>", "< a/>", "<a >", "</a >",
            "<!DOCTYPE m [<!ENTITY e \"x\">]>", "&e;", "<?xml version=\"1.0\"?>", "<", ">", "/>", "=", "'", "\"",
            "<m:begChr m:val=\"&lt;\"/>", "<m:chr m:val='&#x2211;'/>", "<m:sty m:val='&#10;p'/>",
        });
        // Several of these break a rule of XML: a repeated name, a missing value or quote, a raw
        // "<" in a value. The entry without a leading blank fuses with the tag name, so "<m:t"
        // becomes "<m:tn='1'".
        static const QStringList attributes = strings({
            " a='1'", " m:val=\"x\"", " val='&lt;'", " xmlns:q=''", " xmlns='d'", " b='\t'", " c='&#10;'",
            " d='x\ny'", " e='a<b'", " f='&#13;'", " g = \"2\"", " h='\"'", " i=\"'\"", " j='&bogus;'", " k=''",
            " l='1' l='2'", " m:l='1' w:l='2'", "n='1'", " o", " p=q", " é='1'", " xml:space=\"preserve\"",
            " q='\r'", " s='&#9;'", " t='&#x1F600;'", " u='\U0001F600'",
        });
        static const QStringList locals = strings({
            "r", "t", "f", "num", "den", "e", "sub", "sup", "sSub", "sSup", "d", "dPr", "nary", "naryPr", "chr",
            "rPr", "sty", "m", "mr", "eqArr", "func", "fName", "lim", "limLow", "acc", "bar", "oMath", "zz",
        });
        for (int op = 0; op < operations; ++op) {
            // May fall inside a tag, a reference or a text; unlike stretchXml, the plain
            // insertions below do not move on to a fitting place.
            const qsizetype at = random.below(xml.size() + 1);
            switch (random.below(9)) {
            case 0:
            case 1:
                xml.insert(at, random.pick(snippets));
                break;
            case 2: {
                // An attribute into a start tag.
                const qsizetype tag = xml.indexOf(QLatin1Char('<'), at);
                // There is no test for a start tag here. At "</m:t>" the scan stops at once on the
                // slash and gives "< a='1'/m:t>", one more malformed form.
                if (tag < 0)
                    break;
                qsizetype end = tag + 1;
                while (end < xml.size() && xml[end] != u'>' && xml[end] != u'/' && xml[end] != u' ')
                    ++end;
                xml.insert(end, random.pick(attributes));
                break;
            }
            case 3: {
                // A tag's name replaced by another.
                const qsizetype tag = xml.indexOf(QLatin1Char(':'), at);
                if (tag < 0)
                    break;
                // Replaces the letters behind the next colon in this one place, so "<m:num>" may
                // become "<m:den>" while its end tag stays. The colon may also belong to an
                // attribute or a namespace address.
                qsizetype end = tag + 1;
                while (end < xml.size() && xml[end].isLetter())
                    ++end;
                xml.replace(tag + 1, end - tag - 1, random.pick(locals));
                break;
            }
            case 4: {
                // An element repeated or dropped whole, from one "<" to a later ">".
                const qsizetype open = xml.indexOf(QLatin1Char('<'), at);
                // The search for ">" starts 0 to 200 units behind the "<", so the piece can be a
                // single tag or reach across several elements, and its tags need not balance. A
                // start past the end finds nothing and leaves the text as it is.
                const qsizetype close = open < 0 ? -1 : xml.indexOf(QLatin1Char('>'), open + random.between(0, 200));
                if (close < 0)
                    break;
                const QString piece = xml.mid(open, close - open + 1);
                if (random.chance(50))
                    xml.insert(close + 1, piece);
                else
                    xml.remove(open, piece.size());
                break;
            }
            case 5:
                xml.remove(at, random.between(1, 8));
                break;
            case 6:
                if (random.chance(40))
                    xml.truncate(at);
                else
                    xml.replace(QStringLiteral("\""), QStringLiteral("'"));
                break;
            case 7:
                // Prefixes changed or dropped across the document.
                xml.replace(QStringLiteral("m:"), random.chance(50) ? QString() : QStringLiteral("w:"));
                break;
            default:
                // Overwrites one unit with a value from 0 to 127, which includes null, control
                // characters and markup signs. The test excludes the position behind the last
                // unit.
                if (at < xml.size())
                    xml[at] = QChar(char16_t(random.below(0x80)));
                break;
            }
        }
        return xml;
    }

    // One formula per entry, in the order of the files and lines, which latex() follows for its
    // unchanged inputs.
    QStringList m_latexSeeds;
    // One whole file per entry, not one line.
    QStringList m_xmlSeeds;
    uint64_t m_seed;
};

// FNV-1a with 64 bits, fed with whole UTF-16 units instead of bytes. The separator 0x10000 is
// larger than a unit can be, so {"ab", "c"} and {"a", "bc"} differ although their letters are the
// same. The order of the parts counts as well.
uint64_t digest(const QStringList& parts)
{
    uint64_t h = 14695981039346656037ull;
    for (const QString& part : parts) {
        for (const QChar c : part)
            h = (h ^ c.unicode()) * 1099511628211ull;
        h = (h ^ 0x10000u) * 1099511628211ull; // a separator no text holds
    }
    return h;
}

QString visible(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() >= 0xFFFE)
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out;
}

// Collects what the LaTeX side yields, stage by stage, so that --show tells whether a difference
// begins in the lexer, the parser or the OMML writer. Adding or reordering a part changes the
// digests, so two runs must use the same list.
QStringList latexOutputs(const QString& latex)
{
    QString tokens;
    // The token's range goes in with its text, so a shifted source position shows even when the
    // tokens are otherwise equal.
    for (const auto& t : LaTeXLexer::tokens(latex))
        tokens += t.debugText() + QStringLiteral("@%1-%2 ").arg(t.begin).arg(t.end);
    LaTeXParser parser;
    // Has to run before warnings() is read from the same parser, since the warnings belong to this
    // parse.
    const MathNode tree = parser.parse(latex);
    return {tokens, tree.debugText(), parser.warnings().join(QLatin1Char('\n')), OMML::element(tree),
            OMML::body(tree), OMML::canRepresentFaithfully(latex) ? QStringLiteral("faithful") : QStringLiteral("picture")};
}

QStringList xmlOutputs(const QString& xml)
{
    const std::optional<QStringList> formulas = OMMLImport::formulas(xml);
    const std::optional<OMMLImport::Outcome> outcome = OMMLImport::outcome(xml);
    return {formulas ? QStringLiteral("%1 formulas: ").arg(formulas->size()) + formulas->join(QChar(0x1E))
                     : QStringLiteral("no formulas"),
            outcome ? QStringLiteral("%1: ").arg(outcome->formulaCount) + outcome->latex : QStringLiteral("no outcome"),
            OMMLImport::containsMath(xml) ? QStringLiteral("math") : QStringLiteral("no math")};
}

// An XML file becomes one seed as a whole; a LaTeX file gives one per line that is not blank, with
// surrounding blanks kept. The order of the files sets the seeds' positions, so runs to be
// compared need the same files in the same order.
QStringList readSeeds(const QStringList& files, bool xml)
{
    QStringList out;
    for (const QString& path : files) {
        QFile f(path);
        // Stops with status 2 instead of going on, since a missing file would change the seed list
        // and with it nearly every input.
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "formats_differential: cannot read %s\n", qPrintable(path));
            std::exit(2);
        }
        const QString text = QString::fromUtf8(f.readAll());
        if (xml)
            out << text;
        else
            for (const QString& line : text.split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    out << line;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qsizetype count = 100000;
    uint64_t seed = 1;
    QString show;
    QStringList latexFiles;
    QStringList xmlFiles;
    for (const QString& arg : app.arguments().mid(1)) {
        // What matches no option is taken for a seed file, with the .xml suffix deciding its kind.
        // A mistyped option thus ends as a LaTeX file that cannot be read. A number that does not
        // parse becomes 0, and a count of 0 prints nothing.
        if (arg.startsWith(QLatin1String("--count=")))
            count = arg.mid(8).toLongLong();
        else if (arg.startsWith(QLatin1String("--seed=")))
            seed = arg.mid(7).toULongLong();
        else if (arg.startsWith(QLatin1String("--show=")))
            show = arg.mid(7);
        else if (arg.endsWith(QLatin1String(".xml")))
            xmlFiles << arg;
        else
            latexFiles << arg;
    }
    const Inputs inputs(readSeeds(latexFiles, false), readSeeds(xmlFiles, true), seed);

    // Rebuilds the one input from its index, so --count does not matter here, but --seed and the
    // seed files must be those of the run in question.
    if (!show.isEmpty()) {
        // An id that does not begin with "L" is taken for an XML input.
        const bool isLatex = show.startsWith(QLatin1Char('L'));
        const qsizetype i = show.mid(1).toLongLong();
        const QString input = isLatex ? inputs.latex(i) : inputs.xml(i);
        std::printf("input %s:\n%s\n", qPrintable(show), qPrintable(visible(input)));
        // Prints the same parts that the digest of this input covers, in the same order.
        for (const QString& output : isLatex ? latexOutputs(input) : xmlOutputs(input))
            std::printf("---\n%s\n", qPrintable(visible(output)));
        return 0;
    }
    // The count holds for both kinds, so 100,000 gives 200,000 lines. Their order is fixed and the
    // digests are padded to 16 digits, so two outputs can be compared line by line.
    for (qsizetype i = 0; i < count; ++i) {
        std::printf("L%lld %016llx\n", static_cast<long long>(i), static_cast<unsigned long long>(digest(latexOutputs(inputs.latex(i)))));
        std::printf("X%lld %016llx\n", static_cast<long long>(i), static_cast<unsigned long long>(digest(xmlOutputs(inputs.xml(i)))));
    }
    return 0;
}
