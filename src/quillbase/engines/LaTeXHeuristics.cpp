/*
 * Turns typed mathematics into LaTeX line by line. toLaTeX splits and trims the lines and hands
 * each non-blank one to convertLine, which decides for the line as a whole: without a mathematical
 * character it becomes escaped text, otherwise convert rewrites it character by character from the
 * tables and normalize finishes the result. convert calls itself once for the operand of a root,
 * "^" or "_", and no deeper. The tables are built on first use and not changed afterwards; they
 * serve both the decision and the conversion, so a new row affects both.
 */
#include "engines/LaTeXHeuristics.h"

#include "core/Graphemes.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;

namespace LaTeXHeuristics {

namespace {

using Table = QHash<QString, QString>;

// Table lookup of one character. Characters compare by canonical equivalence, so "≠"
// typed as "=" + U+0338 or "Ω" as the ohm sign find their rows too.
const QString* find(const Table& table, QStringView character)
{
    // The text is looked up as it stands first, and composed only when that misses and the
    // character is not simple, which spares ordinary characters the normalisation. The pointer
    // refers into the table, so it stays valid only while the table is unchanged.
    auto it = table.constFind(character.toString());
    if (it == table.constEnd() && !Graphemes::isSimple(character))
        it = table.constFind(character.toString().normalized(QString::NormalizationForm_C));
    return it == table.constEnd() ? nullptr : &*it;
}

// Used as a set: containsMath asks only whether a key is present and does not read the values.
// "=", "+", "√", "^" and "_" have no row in the other tables, so without this one "a = b" would be
// taken for prose.
const Table& mathCharacters()
{
    static const Table table = [] {
        Table t;
        for (const QChar c : QStringView(u"=+×÷≤≥≠√∫∑^_"))
            t.insert(QString(c), QString());
        return t;
    }();
    return table;
}

// One hit in any of the four tables makes the line mathematics. Letters, digits, "-" and "/" are
// not in them, so "a-b" or "sin x" alone stays text.
bool containsMath(const Graphemes& g)
{
    for (qsizetype i = 0; i < g.count(); ++i) {
        const QStringView c = g.at(i);
        if (find(symbolMap(), c) || find(superscripts(), c) || find(subscripts(), c)
            || find(mathCharacters(), c))
            return true;
    }
    return false;
}

bool isLetterOrDigit(QStringView character)
{
    // Decodes surrogate pairs and judges by the first code point, so a letter with a combining
    // mark is still a letter. Numbers include characters such as "²", which lets "√x²" take "x²"
    // as its operand and become \sqrt{x^{2}}.
    const QList<uint> scalars = character.toUcs4();
    return !scalars.isEmpty() && QChar::isLetterOrNumber(char32_t(scalars.first()));
}

struct Operand
{
    qsizetype from; // first character of the operand
    qsizetype to;   // one past its last character
    qsizetype next; // where reading goes on
};

// The operand of "√", "^" or "_" at `pos`: a bracketed group without its brackets, or
// a run of letters and digits, or one other character.
Operand absorb(const Graphemes& g, qsizetype pos, qsizetype end)
{
    // Nothing follows the operator: the operand is empty, and convert writes an empty group such
    // as \sqrt{}.
    if (pos >= end)
        return {pos, pos, pos};
    for (const auto& [open, close] : {std::pair{u'(', u')'}, std::pair{u'{', u'}'}}) {
        if (!g.is(pos, open))
            continue;
        // Only brackets of the kind that opened the group are counted. For "√((a+b)c)d" the depth
        // goes 1, 2, 1, 0, so the operand is "(a+b)c" and reading goes on at "d".
        qsizetype depth = 1;
        for (qsizetype j = pos + 1; j < end; ++j) {
            if (g.is(j, open)) {
                ++depth;
            } else if (g.is(j, close) && --depth == 0) {
                return {pos + 1, j, j + 1};
            }
        }
        // The group is never closed, so everything up to `end` belongs to the operand.
        return {pos + 1, end, end};
    }
    if (!isLetterOrDigit(g.at(pos)))
        return {pos, pos + 1, pos + 1};
    qsizetype j = pos + 1;
    while (j < end && isLetterOrDigit(g.at(j)))
        ++j;
    return {pos, j, j};
}

// Puts neighbouring script characters into one group: "x¹²" becomes x^{12}, whereas x^{1}^{2}
// would be a double superscript error in TeX. The caller has already found the character at `i` in
// `table`, so at least one is consumed and `i` moves on, which the loop in convert relies on. `i`
// ends at the first character outside the table.
void appendScriptRun(const Graphemes& g, qsizetype& i, qsizetype end, const Table& table,
                     QStringView opener, QString& out)
{
    out += opener;
    while (i < end) {
        const QString* value = find(table, g.at(i));
        if (!value)
            break;
        out += *value;
        ++i;
    }
    out += u'}';
}

// Declared ahead because convert finishes each operand with it.
QString normalize(const QString& text);

// Converts characters [from, to). With `operands` false (inside an operand) "√", "^" and
// "_" are copied as they are.
QString convert(const Graphemes& g, qsizetype from, qsizetype to, bool operands)
{
    QString out;
    qsizetype i = from;
    while (i < to) {
        const QStringView c = g.at(i);
        if (find(superscripts(), c)) {
            appendScriptRun(g, i, to, superscripts(), u"^{", out);
        } else if (find(subscripts(), c)) {
            appendScriptRun(g, i, to, subscripts(), u"_{", out);
        } else if (operands && (g.is(i, u'√') || g.is(i, u'^') || g.is(i, u'_'))) {
            // `to` bounds the search, so an operand cannot reach past the range being converted.
            const Operand operand = absorb(g, i + 1, to);
            out += g.is(i, u'√') ? QStringView(u"\\sqrt{") : g.is(i, u'^') ? QStringView(u"^{") : QStringView(u"_{");
            // The operand is normalised here and again with the whole line. The second pass adds
            // nothing to function names, since they already have their backslash: "√(sin x)" gives
            // \sqrt{\sin x} both times.
            out += normalize(convert(g, operand.from, operand.to, false));
            out += u'}';
            // `next` is at least i + 1, even for an empty operand, so the loop always advances.
            i = operand.next;
        } else {
            const QString* symbol = find(symbolMap(), c);
            out += symbol ? QStringView(*symbol) : c;
            ++i;
        }
    }
    return out;
}

// Escapes characters that are special in LaTeX text: "50% & more" becomes "50\% \& more". Working
// on UTF-16 units is enough, because all characters handled here are ASCII and cannot be half of a
// surrogate pair.
QString escapeText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            // The empty group ends the command name; without it, letters that follow would be read
            // as part of it.
            out += u"\\textbackslash{}"_s;
            break;
        case u'&': case u'%': case u'$': case u'#': case u'_': case u'{': case u'}':
            out += u'\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Returns a view into the caller's text, which must outlive it. Other white space, such as a
// no-break space, is kept.
QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

// Compares with the input rather than the output, so a run of backslashes of any length shrinks to
// one. It must therefore run before toLaTeX adds the "\\" row separators, which would otherwise be
// broken.
QString collapseBackslashes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i > 0 && text[i - 1] == u'\\')
            continue;
        out += text[i];
    }
    return out;
}

// A function name standing alone (no backslash or ASCII letter before it, no ASCII letter
// after it) gets its backslash. One alternation does what one pass per name would: two
// names can never both match at one place, since the shorter must then be followed by a
// letter. One compiled pattern per thread, so no two threads ever share one.
const QRegularExpression& functionPattern()
{
    thread_local const QRegularExpression pattern = [] {
        // In "2sinh x" the alternative "sin" fails because "h" follows, then "sinh" matches,
        // giving "2\sinh x". A digit before the name does not prevent a match; a letter does, so
        // "using" stays whole.
        QRegularExpression re(QStringLiteral("(?<![\\\\A-Za-z])(") + functions().join(u'|')
                                  + QStringLiteral(")(?![A-Za-z])"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// Finishes converted mathematics: copies the stretches between matches, putting a backslash before
// each function name, then reduces spaces and backslashes and trims the ends.
QString normalize(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype copied = 0;
    for (auto it = functionPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += u'\\';
        out += m.capturedView();
        copied = m.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    // A single pass from left to right, so four spaces become two. Math mode ignores the extra
    // ones.
    out.replace(QStringLiteral("  "), QStringLiteral(" "));
    // The trimmed view points into a temporary string, which lives until the end of this
    // statement; toString copies the text before it goes.
    return trimSpacesAndTabs(collapseBackslashes(out)).toString();
}

} // namespace

const QHash<QString, QString>& superscripts()
{
    static const Table table = {
        {u"⁰"_s, u"0"_s}, {u"¹"_s, u"1"_s}, {u"²"_s, u"2"_s}, {u"³"_s, u"3"_s},
        {u"⁴"_s, u"4"_s}, {u"⁵"_s, u"5"_s}, {u"⁶"_s, u"6"_s}, {u"⁷"_s, u"7"_s},
        {u"⁸"_s, u"8"_s}, {u"⁹"_s, u"9"_s}, {u"⁺"_s, u"+"_s}, {u"⁻"_s, u"-"_s},
        {u"⁼"_s, u"="_s}, {u"⁽"_s, u"("_s}, {u"⁾"_s, u")"_s}, {u"ⁿ"_s, u"n"_s},
        {u"ⁱ"_s, u"i"_s}, {u"ᵀ"_s, u"T"_s}, {u"ᵃ"_s, u"a"_s}, {u"ᵇ"_s, u"b"_s},
        {u"ˣ"_s, u"x"_s}, {u"ʸ"_s, u"y"_s}, {u"ᵏ"_s, u"k"_s}, {u"ᵐ"_s, u"m"_s},
        {u"ᵖ"_s, u"p"_s}, {u"ᵗ"_s, u"t"_s},
    };
    return table;
}

const QHash<QString, QString>& subscripts()
{
    static const Table table = {
        {u"₀"_s, u"0"_s}, {u"₁"_s, u"1"_s}, {u"₂"_s, u"2"_s}, {u"₃"_s, u"3"_s},
        {u"₄"_s, u"4"_s}, {u"₅"_s, u"5"_s}, {u"₆"_s, u"6"_s}, {u"₇"_s, u"7"_s},
        {u"₈"_s, u"8"_s}, {u"₉"_s, u"9"_s}, {u"₊"_s, u"+"_s}, {u"₋"_s, u"-"_s},
        {u"₌"_s, u"="_s}, {u"₍"_s, u"("_s}, {u"₎"_s, u")"_s}, {u"ₐ"_s, u"a"_s},
        {u"ₑ"_s, u"e"_s}, {u"ₒ"_s, u"o"_s}, {u"ₓ"_s, u"x"_s}, {u"ₕ"_s, u"h"_s},
        {u"ₖ"_s, u"k"_s}, {u"ₗ"_s, u"l"_s}, {u"ₘ"_s, u"m"_s}, {u"ₙ"_s, u"n"_s},
        {u"ₚ"_s, u"p"_s}, {u"ₛ"_s, u"s"_s}, {u"ₜ"_s, u"t"_s},
    };
    return table;
}

// Keys must be single characters in composed form, since find falls back to that form. Several
// keys may share a replacement, as "ε" and "ϵ" do, so the table cannot simply be inverted. Some
// values bring their own "^": "90°" becomes 90^\circ.
const QHash<QString, QString>& symbolMap()
{
    static const Table table = {
        {u"α"_s, u"\\alpha"_s}, {u"β"_s, u"\\beta"_s}, {u"γ"_s, u"\\gamma"_s},
        {u"δ"_s, u"\\delta"_s}, {u"ε"_s, u"\\epsilon"_s}, {u"ϵ"_s, u"\\epsilon"_s},
        {u"ζ"_s, u"\\zeta"_s}, {u"η"_s, u"\\eta"_s}, {u"θ"_s, u"\\theta"_s},
        {u"ϑ"_s, u"\\vartheta"_s}, {u"ι"_s, u"\\iota"_s}, {u"κ"_s, u"\\kappa"_s},
        {u"λ"_s, u"\\lambda"_s}, {u"μ"_s, u"\\mu"_s}, {u"ν"_s, u"\\nu"_s},
        {u"ξ"_s, u"\\xi"_s}, {u"π"_s, u"\\pi"_s}, {u"ρ"_s, u"\\rho"_s},
        {u"σ"_s, u"\\sigma"_s}, {u"ς"_s, u"\\varsigma"_s}, {u"τ"_s, u"\\tau"_s},
        {u"υ"_s, u"\\upsilon"_s}, {u"φ"_s, u"\\phi"_s}, {u"ϕ"_s, u"\\phi"_s},
        {u"χ"_s, u"\\chi"_s}, {u"ψ"_s, u"\\psi"_s}, {u"ω"_s, u"\\omega"_s},
        {u"Γ"_s, u"\\Gamma"_s}, {u"Δ"_s, u"\\Delta"_s}, {u"Θ"_s, u"\\Theta"_s},
        {u"Λ"_s, u"\\Lambda"_s}, {u"Ξ"_s, u"\\Xi"_s}, {u"Π"_s, u"\\Pi"_s},
        {u"Σ"_s, u"\\Sigma"_s}, {u"Υ"_s, u"\\Upsilon"_s}, {u"Φ"_s, u"\\Phi"_s},
        {u"Ψ"_s, u"\\Psi"_s}, {u"Ω"_s, u"\\Omega"_s},
        {u"×"_s, u"\\times"_s}, {u"÷"_s, u"\\div"_s}, {u"\u00B7"_s, u"\\cdot"_s},
        {u"∗"_s, u"\\ast"_s}, {u"±"_s, u"\\pm"_s}, {u"∓"_s, u"\\mp"_s},
        {u"≤"_s, u"\\leq"_s}, {u"≥"_s, u"\\geq"_s}, {u"≠"_s, u"\\neq"_s},
        {u"≈"_s, u"\\approx"_s}, {u"≡"_s, u"\\equiv"_s}, {u"∼"_s, u"\\sim"_s},
        {u"≃"_s, u"\\simeq"_s}, {u"≅"_s, u"\\cong"_s}, {u"∝"_s, u"\\propto"_s},
        {u"∞"_s, u"\\infty"_s}, {u"∂"_s, u"\\partial"_s}, {u"∇"_s, u"\\nabla"_s},
        {u"∑"_s, u"\\sum"_s}, {u"∏"_s, u"\\prod"_s}, {u"∫"_s, u"\\int"_s},
        {u"∬"_s, u"\\iint"_s}, {u"∭"_s, u"\\iiint"_s}, {u"∮"_s, u"\\oint"_s},
        {u"∈"_s, u"\\in"_s}, {u"∉"_s, u"\\notin"_s}, {u"∋"_s, u"\\ni"_s},
        {u"⊂"_s, u"\\subset"_s}, {u"⊃"_s, u"\\supset"_s}, {u"⊆"_s, u"\\subseteq"_s},
        {u"⊇"_s, u"\\supseteq"_s}, {u"∪"_s, u"\\cup"_s}, {u"∩"_s, u"\\cap"_s},
        {u"∅"_s, u"\\emptyset"_s}, {u"∀"_s, u"\\forall"_s}, {u"∃"_s, u"\\exists"_s},
        {u"¬"_s, u"\\neg"_s}, {u"∧"_s, u"\\wedge"_s}, {u"∨"_s, u"\\vee"_s},
        {u"→"_s, u"\\to"_s}, {u"←"_s, u"\\leftarrow"_s}, {u"↔"_s, u"\\leftrightarrow"_s},
        {u"⇒"_s, u"\\Rightarrow"_s}, {u"⇐"_s, u"\\Leftarrow"_s},
        {u"⇔"_s, u"\\Leftrightarrow"_s}, {u"↦"_s, u"\\mapsto"_s}, {u"⊥"_s, u"\\perp"_s},
        {u"∥"_s, u"\\parallel"_s}, {u"∠"_s, u"\\angle"_s}, {u"△"_s, u"\\triangle"_s},
        {u"°"_s, u"^\\circ"_s}, {u"′"_s, u"'"_s}, {u"″"_s, u"''"_s},
        {u"…"_s, u"\\ldots"_s}, {u"⋯"_s, u"\\cdots"_s}, {u"⋮"_s, u"\\vdots"_s},
        {u"⋱"_s, u"\\ddots"_s}, {u"∛"_s, u"\\sqrt[3]"_s}, {u"⌈"_s, u"\\lceil"_s},
        {u"⌉"_s, u"\\rceil"_s}, {u"⌊"_s, u"\\lfloor"_s}, {u"⌋"_s, u"\\rfloor"_s},
        {u"⟨"_s, u"\\langle"_s}, {u"⟩"_s, u"\\rangle"_s}, {u"\u22C5"_s, u"\\cdot"_s},
        {u"ℏ"_s, u"\\hbar"_s}, {u"ℓ"_s, u"\\ell"_s}, {u"ℝ"_s, u"\\mathbb{R}"_s},
        {u"ℕ"_s, u"\\mathbb{N}"_s}, {u"ℤ"_s, u"\\mathbb{Z}"_s}, {u"ℚ"_s, u"\\mathbb{Q}"_s},
        {u"ℂ"_s, u"\\mathbb{C}"_s}, {u"∘"_s, u"\\circ"_s}, {u"†"_s, u"^\\dagger"_s},
        {u"‡"_s, u"^\\ddagger"_s},
    };
    return table;
}

// The names go into the regular expression unescaped, so they must be free of pattern characters.
// Names hidden in commands, such as "inf" in \infty, are left alone because of the backslash
// before them.
const QStringList& functions()
{
    static const QStringList names = {
        u"sin"_s, u"cos"_s, u"tan"_s, u"cot"_s, u"sec"_s, u"csc"_s, u"arcsin"_s,
        u"arccos"_s, u"arctan"_s, u"sinh"_s, u"cosh"_s, u"tanh"_s, u"log"_s, u"ln"_s,
        u"lg"_s, u"lim"_s, u"max"_s, u"min"_s, u"sup"_s, u"inf"_s, u"det"_s, u"dim"_s,
        u"ker"_s, u"gcd"_s, u"exp"_s, u"arg"_s, u"deg"_s,
    };
    return names;
}

// "√(a+b) ≤ π/2" becomes \sqrt{a+b} \leq \pi/2. A text line skips normalize, so its function names
// get no backslash and its double spaces remain.
QString convertLine(const QString& line)
{
    const Graphemes g(line);
    if (!containsMath(g))
        return QStringLiteral("\\text{") + escapeText(line) + u'}';
    return normalize(convert(g, 0, g.count(), true));
}

QString toLaTeX(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList converted;
    // The pieces are views into `unified`, which has to stay unchanged during the loop.
    for (const QStringView line : QStringView(unified).split(u'\n')) {
        const QStringView trimmed = trimSpacesAndTabs(line);
        if (!trimmed.isEmpty())
            converted.append(convertLine(trimmed.toString()));
    }
    // No environment for a single line; with no lines at all, value(0) yields an empty string
    // instead of reading out of range.
    if (converted.size() <= 1)
        return converted.value(0);
    QString out = QStringLiteral("\\begin{aligned}\n");
    for (qsizetype i = 0; i < converted.size(); ++i) {
        out += u"  "_s + converted[i];
        // The last row gets no "\\", which would start another, empty row.
        out += i + 1 < converted.size() ? u" \\\\\n"_s : u"\n"_s;
    }
    out += u"\\end{aligned}"_s;
    return out;
}

} // namespace LaTeXHeuristics
