// The LaTeX writer behind OMMLImport: one function per OMML element, four tables.
#include "formats/OMMLImportWriter.h"

#include "core/Graphemes.h"

#include <QHash>

#include <algorithm>

namespace {

using Table = QHash<QString, QString>;

// Tables are function-local statics: built once, on first use, from any thread.

const Table& functionCommands()
{
    // Keys are lower case because roman(), function() and limit() lower-case a name before looking
    // it up; a key with a capital in it would not be found. The loop turns "sin" into "\sin"; mod
    // is added by itself because its command has a different name.
    static const Table table = [] {
        Table t;
        for (const char* name : {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh",
                                 "cosh", "tanh", "coth", "log", "ln", "lg", "exp", "lim", "max", "min", "sup",
                                 "inf", "det", "dim", "ker", "deg", "gcd", "hom", "arg"})
            t.insert(QLatin1String(name), QLatin1Char('\\') + QLatin1String(name));
        t.insert(QStringLiteral("mod"), QStringLiteral("\\bmod"));
        return t;
    }();
    return table;
}

// Keyed by the operator character in the chr property. nary() writes \int for a character that has
// no entry, so a new operator needs a row here to keep its own sign.
const Table& naryCommands()
{
    static const Table table = {
        {QStringLiteral("∑"), QStringLiteral("\\sum")},     {QStringLiteral("∏"), QStringLiteral("\\prod")},
        {QStringLiteral("∐"), QStringLiteral("\\coprod")},  {QStringLiteral("∫"), QStringLiteral("\\int")},
        {QStringLiteral("∬"), QStringLiteral("\\iint")},    {QStringLiteral("∭"), QStringLiteral("\\iiint")},
        {QStringLiteral("∮"), QStringLiteral("\\oint")},    {QStringLiteral("⋃"), QStringLiteral("\\bigcup")},
        {QStringLiteral("⋂"), QStringLiteral("\\bigcap")},  {QStringLiteral("⋁"), QStringLiteral("\\bigvee")},
        {QStringLiteral("⋀"), QStringLiteral("\\bigwedge")},
    };
    return table;
}

// Keyed by the combining mark as a one-unit string. accent() falls back to \hat for a mark that
// has no entry.
const Table& accentCommands()
{
    static const Table table = {
        {QString(QChar(0x0302)), QStringLiteral("\\hat")},      {QString(QChar(0x0304)), QStringLiteral("\\bar")},
        {QString(QChar(0x20D7)), QStringLiteral("\\vec")},      {QString(QChar(0x0303)), QStringLiteral("\\tilde")},
        {QString(QChar(0x0307)), QStringLiteral("\\dot")},      {QString(QChar(0x0308)), QStringLiteral("\\ddot")},
        {QString(QChar(0x0305)), QStringLiteral("\\overline")}, {QString(QChar(0x0332)), QStringLiteral("\\underline")},
        {QString(QChar(0x030C)), QStringLiteral("\\check")},    {QString(QChar(0x0301)), QStringLiteral("\\acute")},
        {QString(QChar(0x0300)), QStringLiteral("\\grave")},    {QString(QChar(0x0306)), QStringLiteral("\\breve")},
    };
    return table;
}

// By the one UTF-16 unit every symbol is, so that looking one up builds no string.
const QHash<char16_t, QString>& symbols()
{
    // The values are finished LaTeX that math() appends as they stand, so a special character in a
    // value must already be in its LaTeX form, as in "^{\circ}". An empty value drops the
    // character from the output.
    static const QHash<char16_t, QString> table = [] {
        static const char* const pairs[][2] = {
            {"α", "\\alpha"}, {"β", "\\beta"}, {"γ", "\\gamma"}, {"δ", "\\delta"},
            {"\u03B5", "\\varepsilon"}, {"\u03F5", "\\epsilon"}, {"ζ", "\\zeta"}, {"η", "\\eta"},
            {"θ", "\\theta"}, {"ϑ", "\\vartheta"}, {"ι", "\\iota"}, {"κ", "\\kappa"}, {"λ", "\\lambda"},
            {"μ", "\\mu"}, {"ν", "\\nu"}, {"ξ", "\\xi"}, {"\u03BF", "o"}, {"π", "\\pi"}, {"ϖ", "\\varpi"},
            {"ρ", "\\rho"}, {"ϱ", "\\varrho"}, {"σ", "\\sigma"}, {"ς", "\\varsigma"}, {"τ", "\\tau"},
            {"υ", "\\upsilon"}, {"\u03C6", "\\varphi"}, {"\u03D5", "\\phi"}, {"χ", "\\chi"}, {"ψ", "\\psi"},
            {"ω", "\\omega"}, {"Γ", "\\Gamma"}, {"Δ", "\\Delta"}, {"Θ", "\\Theta"}, {"Λ", "\\Lambda"},
            {"Ξ", "\\Xi"}, {"Π", "\\Pi"}, {"Σ", "\\Sigma"}, {"Υ", "\\Upsilon"}, {"Φ", "\\Phi"},
            {"Ψ", "\\Psi"}, {"Ω", "\\Omega"}, {"\u2212", "-"}, {"±", "\\pm"}, {"∓", "\\mp"},
            {"×", "\\times"}, {"÷", "\\div"}, {"\u22C5", "\\cdot"}, {"\u2217", "\\ast"}, {"∘", "\\circ"},
            {"\u2219", "\\bullet"}, {"⊗", "\\otimes"}, {"⊕", "\\oplus"}, {"⊖", "\\ominus"}, {"⊙", "\\odot"},
            {"≤", "\\le"}, {"≥", "\\ge"}, {"≠", "\\ne"}, {"≈", "\\approx"}, {"≡", "\\equiv"},
            {"\u223C", "\\sim"}, {"≃", "\\simeq"}, {"≅", "\\cong"}, {"≪", "\\ll"}, {"≫", "\\gg"},
            {"∝", "\\propto"}, {"⊂", "\\subset"}, {"⊃", "\\supset"}, {"⊆", "\\subseteq"},
            {"⊇", "\\supseteq"}, {"∈", "\\in"}, {"∉", "\\notin"}, {"∋", "\\ni"}, {"∪", "\\cup"},
            {"∩", "\\cap"}, {"\u2216", "\\setminus"}, {"\u22A5", "\\perp"}, {"\u2225", "\\parallel"},
            {"\u2223", "\\mid"}, {"∀", "\\forall"}, {"∃", "\\exists"}, {"∄", "\\nexists"}, {"¬", "\\neg"},
            {"∧", "\\wedge"}, {"∨", "\\vee"}, {"∅", "\\emptyset"}, {"ℝ", "\\mathbb{R}"},
            {"ℕ", "\\mathbb{N}"}, {"ℤ", "\\mathbb{Z}"}, {"ℚ", "\\mathbb{Q}"}, {"ℂ", "\\mathbb{C}"},
            {"ℙ", "\\mathbb{P}"}, {"→", "\\to"}, {"←", "\\leftarrow"}, {"↑", "\\uparrow"},
            {"↓", "\\downarrow"}, {"↔", "\\leftrightarrow"}, {"⇒", "\\Rightarrow"}, {"⇐", "\\Leftarrow"},
            {"⇔", "\\Leftrightarrow"}, {"↦", "\\mapsto"}, {"⟶", "\\longrightarrow"},
            {"⟹", "\\Longrightarrow"}, {"∞", "\\infty"}, {"∂", "\\partial"}, {"∇", "\\nabla"},
            {"√", "\\surd"}, {"∠", "\\angle"}, {"°", "^{\\circ}"}, {"\u2032", "'"}, {"\u2033", "''"},
            {"…", "\\ldots"}, {"⋯", "\\cdots"}, {"⋮", "\\vdots"}, {"⋱", "\\ddots"}, {"ℓ", "\\ell"},
            {"ℏ", "\\hbar"}, {"ℜ", "\\Re"}, {"ℑ", "\\Im"}, {"†", "\\dagger"}, {"‡", "\\ddagger"},
            {"§", "\\S"}, {"¶", "\\P"}, {"\u00A0", " "}, {"\u200B", ""}, {"\u2061", ""}, {"\u2062", ""},
            {"\u2063", ""},
        };
        QHash<char16_t, QString> t;
        for (const auto& p : pairs) {
            const QString key = QString::fromUtf8(p[0]);
            // Only the first unit of a key is stored. A key of two units, such as a character
            // beyond U+FFFF, would be filed under its first surrogate, so debug builds check the
            // length.
            Q_ASSERT(key.size() == 1);
            t.insert(key[0].unicode(), QString::fromUtf8(p[1]));
        }
        return t;
    }();
    return table;
}

// --- characters -------------------------------------------------------------------------

// The code point that ends just before index i, and its length in UTF-16 units.
char32_t codePointBefore(QStringView s, qsizetype i, qsizetype* length)
{
    // Needs i to be 1 or more. An unpaired surrogate comes back as itself with length 1, so a
    // caller stepping back by the length always moves and does not split a pair.
    if (i >= 2 && s[i - 2].isHighSurrogate() && s[i - 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    }
    *length = 1;
    return s[i - 1].unicode();
}

// The code point that starts at index i, and its length in UTF-16 units.
char32_t codePointAt(QStringView s, qsizetype i, qsizetype* length)
{
    // Needs i to be inside the text. The bound on i + 1 makes a high surrogate at the very end
    // count as a single unit.
    if (i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    *length = 1;
    return s[i].unicode();
}

// A letter in the sense of a user-perceived character: judged by its first code point,
// counting letter numbers (Ⅻ) and circled letters as letters too.
bool isLetter(char32_t c)
{
    // ASCII is decided without the Unicode tables, since most of what is tested is plain LaTeX.
    // Above it, the range U+24B6 to U+24E9 holds the circled letters, which Unicode classes as
    // symbols and QChar::isLetter() therefore refuses.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter || (c >= 0x24B6 && c <= 0x24E9);
}

bool isMark(char32_t c)
{
    // No combining mark lies below U+0300, so the comparison spares the table lookup for ASCII and
    // Latin text without changing the answer.
    return c >= 0x300 && QChar::isMark(c);
}

bool startsWithLetter(QStringView s)
{
    // The emptiness test comes first because an empty text has no first code point to judge.
    return !s.isEmpty() && isLetter(Graphemes::firstCodePoint(s));
}

// Tab and the Unicode space separators; line breaks are not horizontal.
bool isHorizontalSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Strips horizontal space from both ends and leaves line breaks alone, which also stop the
// trimming: " sin\t" gives "sin", while a line feed at the end stays together with the spaces
// before it. Text made only of spaces gives an empty string.
QString trimHorizontal(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isHorizontalSpace(Graphemes::firstCodePoint(QStringView(s).mid(begin))))
        begin += QChar::requiresSurrogates(Graphemes::firstCodePoint(QStringView(s).mid(begin))) ? 2 : 1;
    // Stops at begin, so a text of spaces that the first loop has used up is not trimmed a second
    // time past its start.
    while (end > begin) {
        qsizetype len = 1;
        if (!isHorizontalSpace(codePointBefore(s, end, &len)))
            break;
        end -= len;
    }
    return s.mid(begin, end - begin);
}

// True for a backslash followed by nothing but letters. "\alpha" passes; "\mathbb{R}", "^{\circ}"
// and a lone backslash do not, since a letter written after those cannot become part of a command
// name.
bool isControlWord(QStringView s)
{
    if (s.size() < 2 || s[0] != QLatin1Char('\\'))
        return false;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (!s[i].isLetter())
            return false;
    }
    return true;
}

// The result is either a view of a string literal or the argument itself, so it stays valid only
// as long as the text behind the argument. Clusters of two or more units pass through unchanged.
QStringView escape(QStringView c)
{
    if (c.size() == 1) {
        switch (c[0].unicode()) {
        // The space ends the command name; without it "\backslash" followed by "x" would read as
        // one unknown command.
        case '\\': return u"\\backslash ";
        case '{': return u"\\{";
        case '}': return u"\\}";
        case '%': return u"\\%";
        case '$': return u"\\$";
        case '#': return u"\\#";
        case '&': return u"\\&";
        case '_': return u"\\_";
        // \^ is an accent command that takes an argument. The empty group gives it one, so that it
        // does not take the next character instead.
        case '^': return u"\\^{}";
        case '~': return u"\\sim ";
        default: break;
        }
    }
    return c;
}

// The user-perceived characters of a text, so that a letter with a combining mark is looked
// up and escaped as one. Simple text is taken unit by unit without a boundary search: only
// CR LF would join there, and neither unit is escaped or looked up.
class Characters
{
public:
    explicit Characters(const QString& text) : m_text(text)
    {
        if (!Graphemes::isSimple(text))
            m_graphemes.emplace(text);
    }

    // Positions and counts are in characters, which are grapheme clusters or, for simple text,
    // UTF-16 units. They must not be used as offsets into the original string.
    qsizetype count() const { return m_graphemes ? m_graphemes->count() : m_text.size(); }
    QStringView at(qsizetype i) const { return mid(i, 1); }
    QStringView mid(qsizetype first, qsizetype n) const
    {
        return m_graphemes ? m_graphemes->mid(first, n) : QStringView(m_text).mid(first, n);
    }

private:
    // A reference, not a copy: the text must outlive this object and every view taken from it, so
    // do not construct it from a temporary.
    const QString& m_text;
    std::optional<Graphemes> m_graphemes;
};

QString escapeText(const QString& text)
{
    const Characters chars(text);
    QString out;
    // A lower bound that is exact when nothing needs escaping; the string grows when something
    // does.
    out.reserve(text.size());
    for (qsizetype i = 0; i < chars.count(); ++i)
        out += escape(chars.at(i));
    return out;
}

// Pieces one after another, in a string allocated once.
QString concat(std::initializer_list<QStringView> pieces)
{
    qsizetype size = 0;
    for (const QStringView piece : pieces)
        size += piece.size();
    QString out;
    out.reserve(size);
    for (const QStringView piece : pieces)
        out += piece;
    return out;
}

// Reads a switch property without regard to case. An absent value and any text other than these
// three count as off.
bool isOn(const std::optional<QString>& value)
{
    if (!value)
        return false;
    const QString v = value->toLower();
    return v == QLatin1String("1") || v == QLatin1String("on") || v == QLatin1String("true");
}

// --- elements ---------------------------------------------------------------------------

using MathWriter::Collected;
using MathWriter::Latex;

// An absent slot and an empty one look the same in the result. Where the difference matters, as in
// appendScript(), the slot itself has to be tested. The view points into the slot's own text, so
// the slot must not change while it is in use.
QStringView textOf(const std::optional<Latex>& slot)
{
    return slot ? QStringView(slot->text()) : QStringView();
}

// "_{x}" for a script that is there (with its mark), nothing for one that is not.
void appendScript(QString& out, QStringView mark, const std::optional<Latex>& script)
{
    // Only an absent script is skipped; one that is present but empty still writes "_{}". nary()
    // tests for empty text first because it wants neither.
    if (!script)
        return;
    out += mark;
    out += u'{';
    out += script->text();
    out += u'}';
}

// Goes through Latex::append(), so a part that ends in a command gets a space before a part that
// starts with a letter: "\sin" and "x" give "\sin x". concat() does no such spacing and suits
// pieces that are held apart by braces.
Latex joined(std::initializer_list<const Latex*> parts)
{
    Latex out;
    for (const Latex* p : parts)
        out.append(*p);
    return out;
}

// Upright text: " Sin " becomes "\sin" because the lookup ignores case and outer spaces, "kg"
// becomes "\mathrm{kg}", and text of horizontal spaces alone becomes nothing.
QString roman(const QString& text)
{
    const QString t = trimHorizontal(text);
    // No function name is a single character, so such text skips the lookup.
    if (Graphemes(t).count() > 1) {
        const auto it = functionCommands().constFind(t.toLower());
        if (it != functionCommands().constEnd())
            return *it;
    }
    if (t.isEmpty())
        return QString();
    // Uses the untrimmed text, so spaces at the ends stay inside the braces.
    return QStringLiteral("\\mathrm{") + escapeText(text) + QLatin1Char('}');
}

// Translates text character by character, with symbols replaced and special characters escaped.
// "αx" gives "\alpha x": α is written as its command, a space follows because x is a letter, and x
// is added by the last appendPlain().
Latex math(const QString& text)
{
    const Characters chars(text);
    Latex result;
    result.reserve(text.size() + text.size() / 4);
    // ASCII characters that stand for themselves go in together: appending them one by one
    // would only ever space them from a control word before the first.
    qsizetype plainFrom = 0;
    // Writes the pending stretch from plainFrom up to end. It does not move plainFrom; the loop
    // does that after each character it handles by itself.
    auto appendPlain = [&](qsizetype end) {
        if (end > plainFrom)
            result.append(chars.mid(plainFrom, end - plainFrom));
    };
    const qsizetype count = chars.count();
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView c = chars.at(i);
        const bool ascii = c.size() == 1 && c[0].unicode() < 0x80;
        if (ascii && escape(c) == c)
            continue;
        // The pending characters come before this one in the text, so they must be written first
        // to keep the order.
        appendPlain(i);
        plainFrom = i + 1;
        // Every symbol is one unit beyond ASCII.
        const auto it = c.size() != 1 || ascii ? symbols().constEnd() : symbols().constFind(c[0].unicode());
        if (it != symbols().constEnd()) {
            // Characters that write nothing (invisible times and the like) must not let a
            // control word run into the next letter either: append() sees to that.
            result.append(*it);
            // Looks at the source character, not at what it will turn into, so "αβ" gives "\alpha
            // \beta" although the backslash alone would keep the two apart. When a plain letter
            // follows, append() then finds the space already there and adds no second one.
            if (i + 1 < count && startsWithLetter(chars.at(i + 1)) && isControlWord(*it))
                result.appendRaw(u" ");
        } else {
            result.append(escape(c));
        }
    }
    // Writes the stretch after the last special character, or the whole text if there was none.
    appendPlain(count);
    return result;
}

// Puts the text pieces of a run in order, joins them and writes them upright or as mathematics.
// The single piece is moved out, so c.text must not be read again afterwards.
Latex run(Collected& c)
{
    if (c.text.empty())
        return Latex();
    // An element's own text comes before its children's; pieces of one element keep their order.
    auto byHolder = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The sort must be stable, since pieces of the same holder compare equal and have to keep the
    // order they were collected in. The check before it skips the sort for the usual case of
    // ordered pieces.
    if (!std::is_sorted(c.text.begin(), c.text.end(), byHolder))
        std::stable_sort(c.text.begin(), c.text.end(), byHolder);
    QString text;
    if (c.text.size() == 1) {
        text = std::move(c.text.front().second);
    } else {
        qsizetype size = 0;
        for (const auto& piece : c.text)
            size += piece.second.size();
        text.reserve(size);
        for (const auto& piece : c.text)
            text += piece.second;
    }
    if (text.isEmpty())
        return Latex();
    // Index 0 is the place propertyIndex() gives to sty. An absent style compares unequal, so it
    // leads to math(), as do all styles other than "p".
    if (c.properties[0] == QStringLiteral("p"))
        return Latex(roman(text));
    return math(text);
}

Latex fraction(Collected& c)
{
    // A missing part reads as empty text and leaves an empty pair of braces, so the command still
    // has both of its arguments.
    const QStringView num = textOf(c.named[0]);
    const QStringView den = textOf(c.named[1]);
    // The linear form keeps each part in a group: a+b over c becomes "{a+b}/{c}". Every other type
    // is written with \frac.
    if (c.properties[0] == QStringLiteral("lin"))
        return Latex(concat({u"{", num, u"}/{", den, u"}"}));
    return Latex(concat({u"\\frac{", num, u"}{", den, u"}"}));
}

// Slots of the scripts and the large operators: base, below, above.
Latex script(Collected& c, bool sub, bool sup)
{
    QString out;
    // The 8 is the most that is added around the three texts: "{}" takes 2 characters, "_{}" and
    // "^{}" take 3 each.
    out.reserve(textOf(c.named[0]).size() + textOf(c.named[1]).size() + textOf(c.named[2]).size() + 8);
    // The braces make the base one unit. A base that already carries a script, such as "{x}^{2}",
    // can then take another without a double script error.
    out += u'{';
    out += textOf(c.named[0]);
    out += u'}';
    // The flags come from the kind of element, so a script that does not belong to it is left out
    // even if it was collected.
    if (sub)
        appendScript(out, u"_", c.named[1]);
    if (sup)
        appendScript(out, u"^", c.named[2]);
    return Latex(std::move(out));
}

// The scripts go before the base: 6 below, 14 above and base C give "_{6}^{14}C". An absent base
// leaves the scripts alone.
Latex preScript(Collected& c)
{
    QString pre;
    appendScript(pre, u"_", c.named[1]);
    appendScript(pre, u"^", c.named[2]);
    const Latex head(std::move(pre));
    const Latex base = c.named[0].value_or(Latex());
    return joined({&head, &base});
}

Latex radical(Collected& c)
{
    const bool hidden = isOn(c.properties[0]);
    const QStringView deg = textOf(c.named[1]);
    const QStringView e = textOf(c.named[0]);
    // The degree is written only when it is not hidden and has text, so an empty one gives
    // "\sqrt{x}" and not "\sqrt[]{x}".
    if (!hidden && !deg.isEmpty())
        return Latex(concat({u"\\sqrt[", deg, u"]{", e, u"}"}));
    return Latex(concat({u"\\sqrt{", e, u"}"}));
}

// Gives the text that may follow \left or \right. An empty delimiter becomes ".", which LaTeX
// takes as an invisible one; leaving it out would make the command use the next character of the
// content.
QString delimiterCommand(const QString& c)
{
    const QString t = trimHorizontal(c);
    if (t.isEmpty() || t == QLatin1String("."))
        return QStringLiteral(".");
    if (t.size() == 1) {
        switch (t[0].unicode()) {
        case '(': case ')': case '[': case ']': case '|': return t;
        case '{': return QStringLiteral("\\{");
        case '}': return QStringLiteral("\\}");
        case 0x27E8: case 0x3008: return QStringLiteral("\\langle");
        case 0x27E9: case 0x3009: return QStringLiteral("\\rangle");
        case 0x2016: case 0x2225: return QStringLiteral("\\|");
        case 0x230A: return QStringLiteral("\\lfloor");
        case 0x230B: return QStringLiteral("\\rfloor");
        case 0x2308: return QStringLiteral("\\lceil");
        case 0x2309: return QStringLiteral("\\rceil");
        default: break;
        }
    }
    // A delimiter without a case above goes out as it was given, spaces included.
    return c;
}

Latex delimiter(Collected& c)
{
    // An absent property takes the default, while one that is present but empty stays empty and
    // becomes an invisible delimiter. With all three absent, cells a and b give
    // "\left(a,b\right)".
    const QString open = c.properties[0].value_or(QStringLiteral("("));
    const QString close = c.properties[1].value_or(QStringLiteral(")"));
    const QString sep = c.properties[2].value_or(QStringLiteral(","));

    // The content joins the opening command like any other part, so "\left\langle" is
    // kept apart from a letter after it; so are cells around an empty separator.
    Latex out(QStringLiteral("\\left") + delimiterCommand(open));
    bool first = true;
    for (const Latex& e : std::as_const(c.list)) {
        if (!first)
            out.append(sep);
        out.append(e);
        first = false;
    }
    // Needs no spacing: the text starts with a backslash, which by itself ends any command before
    // it.
    out.appendRaw(QString(QStringLiteral("\\right") + delimiterCommand(close)));
    return out;
}

// Writes the operator with its limits, then the body. ∑ with limits i=1 and n and body x gives
// "\sum_{i=1}^{n}x"; without limits joined() has to add a space, as in "\sum x".
Latex nary(Collected& c)
{
    const QString chr = c.properties[0].value_or(QStringLiteral("∫"));
    const bool subHidden = isOn(c.properties[1]);
    const bool supHidden = isOn(c.properties[2]);
    QString head = naryCommands().value(chr, QStringLiteral("\\int"));
    // A limit is left out when it is hidden, absent or empty, so an unused box leaves no "_{}"
    // behind.
    if (!subHidden && !textOf(c.named[1]).isEmpty())
        appendScript(head, u"_", c.named[1]);
    if (!supHidden && !textOf(c.named[2]).isEmpty())
        appendScript(head, u"^", c.named[2]);
    const Latex operatorPart(std::move(head));
    const Latex body = c.named[0].value_or(Latex());
    return joined({&operatorPart, &body});
}

// Slots: argument, name.
Latex function(Collected& c)
{
    const Latex name = c.named[1].value_or(Latex());
    const Latex arg = c.named[0].value_or(Latex());
    const QString& n = name.text();
    const QString prefix = QStringLiteral("\\mathrm{");
    // This is the form roman() gives to a name it does not know. The size test keeps the length
    // computed below from going negative.
    if (n.startsWith(prefix) && n.endsWith(QLatin1Char('}')) && n.size() > prefix.size()) {
        // Cuts the name out of its wrapper: "\mathrm{erf}" has 12 characters, the prefix 8 and the
        // brace 1, which leaves the 3 of "erf". It is then written as "\operatorname{erf}".
        const QString inner = n.mid(prefix.size(), n.size() - prefix.size() - 1);
        const auto it = functionCommands().constFind(inner.toLower());
        const Latex head(it != functionCommands().constEnd() ? *it
                                                             : QStringLiteral("\\operatorname{") + inner + QLatin1Char('}'));
        return joined({&head, &arg});
    }
    return joined({&name, &arg});
}

Latex accent(Collected& c)
{
    const QString chr = c.properties[0].value_or(QString(QChar(0x0302)));
    // value() returns a temporary string that the first view points into. It lives until the end
    // of the whole expression, by which time concat() has copied it.
    return Latex(concat({accentCommands().value(chr, QStringLiteral("\\hat")), u"{", textOf(c.named[0]), u"}"}));
}

Latex bar(Collected& c)
{
    // Only "bot" draws the line below; an absent position or any other value draws it above.
    const bool bottom = c.properties[0] == QStringLiteral("bot");
    return Latex(concat({bottom ? QStringView(u"\\underline{") : QStringView(u"\\overline{"), textOf(c.named[0]), u"}"}));
}

// Slots: base, limit.
Latex limit(Collected& c, bool above)
{
    if (!c.named[0])
        return Latex();
    const QString& base = c.named[0]->text();
    const QStringView lim = textOf(c.named[1]);
    // A stripped copy that serves the lookup alone. The base is written below with its wrapper and
    // braces untouched.
    QString name = base;
    name.remove(QStringLiteral("\\mathrm{"));
    name.remove(QLatin1Char('}'));
    name = trimHorizontal(name);
    if (!above) {
        const auto it = functionCommands().constFind(name.toLower());
        if (it != functionCommands().constEnd())
            return Latex(concat({*it, u"_{", lim, u"}"}));
    }
    return Latex(concat({above ? QStringView(u"\\overset{") : QStringView(u"\\underset{"), lim, u"}{", base, u"}"}));
}

// Adds no spaces of its own to protect commands, so the separator must do it. The ones in use
// begin and end with a space, so no command at the end of one entry can run into the next.
QString joinedTexts(const QList<Latex>& list, QStringView separator)
{
    qsizetype size = 0;
    for (const Latex& l : list)
        size += l.text().size() + separator.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += separator;
        out += list.at(i).text();
    }
    return out;
}

Latex matrix(Collected& c)
{
    if (c.list.isEmpty())
        return Latex();
    return Latex(concat({u"\\begin{matrix}", joinedTexts(c.list, u" \\\\ "), u"\\end{matrix}"}));
}

Latex equationArray(Collected& c)
{
    if (c.list.isEmpty())
        return Latex();
    return Latex(concat({u"\\begin{aligned}", joinedTexts(c.list, u" \\\\ "), u"\\end{aligned}"}));
}

Latex groupCharacter(Collected& c)
{
    const QString chr = c.properties[0].value_or(QString(QChar(0x23DF)));
    const std::optional<QString>& pos = c.properties[1];
    // The character outweighs the position: U+23DF and U+0332 give a brace below even if pos says
    // otherwise. For other characters pos decides, and the brace goes above unless it is "bot".
    const bool under = chr == QString(QChar(0x23DF)) || chr == QString(QChar(0x0332)) || pos == QStringLiteral("bot");
    return Latex(concat({under ? QStringView(u"\\underbrace{") : QStringView(u"\\overbrace{"), textOf(c.named[0]), u"}"}));
}

using MathWriter::ChildUse;
using MathWriter::Element;

// Names are compared for every element read: lengths known when compiling, and the
// comparison inline (most names differ in length).
bool sameName(QStringView a, QStringView b)
{
    // The sizes must be compared first, as std::equal() is given no end for b and would read past
    // a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

struct Name
{
    QStringView local;
    Element element;
};

// mr is missing on purpose: it counts as a row only directly inside a matrix, which element()
// checks before it searches this table.
constexpr Name elementNames[] = {
    {u"r", Element::run},          {u"f", Element::fraction},         {u"sSup", Element::superscript},
    {u"sSub", Element::subscript}, {u"sSubSup", Element::subSuperscript}, {u"sPre", Element::preScript},
    {u"rad", Element::radical},    {u"d", Element::delimiter},        {u"nary", Element::nary},
    {u"func", Element::function},  {u"acc", Element::accent},         {u"bar", Element::bar},
    {u"limLow", Element::limitLower}, {u"limUpp", Element::limitUpper}, {u"m", Element::matrix},
    {u"eqArr", Element::equationArray}, {u"groupChr", Element::groupCharacter},
};

struct Use
{
    QStringView local;
    ChildUse use;
};

// The number is an index into Collected::named and has to agree with the index that the writing
// function of the same element reads.
constexpr ChildUse slot(int i) { return {ChildUse::Kind::slot, i}; }
constexpr ChildUse listEntry{ChildUse::Kind::list, 0};
constexpr ChildUse container{ChildUse::Kind::properties, 0};

template <size_t N>
ChildUse lookUp(const Use (&uses)[N], QStringView local)
{
    for (const Use& u : uses) {
        if (sameName(local, u.local))
            return u.use;
    }
    return {};
}

// The position in the array is the result, so the order of the names carries meaning. -1 stands
// for a name that is not there.
template <size_t N>
int indexIn(const QStringView (&names)[N], QStringView local)
{
    for (size_t i = 0; i < N; ++i) {
        if (sameName(local, names[i]))
            return int(i);
    }
    return -1;
}

} // namespace

namespace MathWriter {

// Sets the state that append() relies on by reading only the two ends of the text. It has to agree
// with what advance() would find by reading the whole text forwards.
Latex::Latex(QString text) : m_text(std::move(text))
{
    const QStringView s = m_text;
    const qsizetype n = s.size();
    if (n > 0 && s[n - 1].isHighSurrogate()) {
        // A low surrogate appended later would pair with it: read forwards, which keeps
        // the state before it.
        advance(0);
        return;
    }
    // The trailing word, read backwards: letters, each with the marks riding on it.
    qsizetype i = n;
    for (;;) {
        // j steps back over marks before a letter is looked for. If there is none under them, i
        // stays put and the marks are not part of the word: "+" followed by an accent has an empty
        // trailing word.
        qsizetype j = i;
        qsizetype len = 1;
        while (j > 0 && isMark(codePointBefore(s, j, &len)))
            j -= len;
        if (j > 0 && isLetter(codePointBefore(s, j, &len))) {
            i = j - len;
            continue;
        }
        break;
    }
    // For "2\alpha" this is 2, right behind the backslash. For a text that ends in anything but a
    // letter and its marks it equals the length, which means an empty word.
    m_wordStart = i;
    qsizetype k = 0;
    qsizetype len = 1;
    while (k < n && isMark(codePointAt(s, k, &len)))
        k += len;
    // Marks at the start belong to whatever this text is later appended to, so their extent is
    // kept for append().
    m_leadingMarksEnd = k;
    m_onlyMarks = k == n;
}

bool Latex::endsWithControlWord() const
{
    // A bare trailing backslash counts too: anything appended to it would join it.
    return m_wordStart > 0 && m_text[m_wordStart - 1] == QLatin1Char('\\');
}

// Adds a part with its state already known, so the joined text is not read again as formulas are
// nested. A space goes in between when a command would otherwise swallow the first letter of the
// part.
void Latex::append(const Latex& part)
{
    if (part.isEmpty())
        return;
    if (!isEmpty() && endsWithControlWord() && startsWithLetter(part.m_text))
        appendRaw(u" ");
    // Must be taken after the space may have been added, because the offsets of the part are
    // counted from where it really starts.
    const qsizetype before = m_text.size();
    const bool pairAcross = before > 0 && m_text[before - 1].isHighSurrogate() && part.m_text[0].isLowSurrogate();
    m_text += part.m_text;
    if (pairAcross || part.m_text.back().isHighSurrogate()) {
        advance(before); // rare enough to read again
        return;
    }
    // The part's own ends, moved behind what is here: its leading marks ride on a letter
    // that ends this text, and a part of letters only continues this text's trailing word.
    const qsizetype lead = part.m_leadingMarksEnd;
    // Appending "x+y" to "ab" puts the word start at 2 + 2 = 4. Appending "cd" matches neither
    // branch, so the word keeps starting at 0 and now covers "abcd".
    if (part.m_wordStart > lead)
        m_wordStart = before + part.m_wordStart;
    else if (lead > 0 && m_wordStart == before)
        m_wordStart = before + lead;
    // The leading marks of the whole can only grow while everything before the part was marks too.
    if (m_onlyMarks) {
        m_leadingMarksEnd = before + lead;
        m_onlyMarks = part.m_onlyMarks;
    }
}

// For text that carries no state of its own: the same spacing rule applies, and appendRaw() then
// reads the new characters.
void Latex::append(QStringView part)
{
    if (part.isEmpty())
        return;
    if (!isEmpty() && endsWithControlWord() && startsWithLetter(part))
        appendRaw(u" ");
    appendRaw(part);
}

// Adds no space but still brings the state up to date. Changing m_text without advance() would
// leave the word start stale, and later spacing would go wrong.
void Latex::appendRaw(QStringView text)
{
    const qsizetype before = m_text.size();
    m_text += text;
    advance(before);
}

// Reads the text from the given index to its end and carries the state forward. All before that
// index must already be accounted for.
void Latex::advance(qsizetype from)
{
    const QStringView s = m_text;
    const qsizetype n = s.size();
    qsizetype i = from;
    // The high surrogate alone was taken as a non-letter and ended the word. For "a" plus a split
    // letter the word start had moved to 2; it goes back to 0 before the pair is judged whole.
    if (i > 0 && i < n && s[i - 1].isHighSurrogate() && s[i].isLowSurrogate()) {
        // The new text completes a pair: read the pair again whole.
        m_wordStart = m_wordStartBeforeHigh;
        --i;
    }
    while (i < n) {
        qsizetype len = 1;
        const char32_t c = codePointAt(s, i, &len);
        // Must be saved before the branches below move the word start past this unit, or there
        // would be nothing to go back to.
        if (len == 1 && s[i].isHighSurrogate())
            m_wordStartBeforeHigh = m_wordStart;
        const bool mark = isMark(c);
        if (m_onlyMarks) {
            if (mark)
                m_leadingMarksEnd = i + len;
            else
                m_onlyMarks = false;
        }
        // A letter continues the trailing word (or starts one where it is empty); a mark
        // rides on a letter before it; anything else ends the word.
        if (mark) {
            // Equal means there is no letter for the mark to ride on, so the empty word moves
            // along behind it. Otherwise the mark is inside the word and nothing changes.
            if (m_wordStart == i)
                m_wordStart = i + len;
        } else if (!isLetter(c)) {
            m_wordStart = i + len;
        }
        i += len;
    }
}

// Names with no entry, among them argument holders such as e and num, become wrappers, whose
// content finish() passes on unchanged.
Element element(QStringView local, Element parent)
{
    if (parent == Element::matrix && sameName(local, u"mr"))
        return Element::matrixRow;
    for (const Name& n : elementNames) {
        if (sameName(local, n.local))
            return n.element;
    }
    return Element::wrapper;
}

// Tells what a parent does with a child of the given name. A name missing from the parent's table
// gets a default ChildUse, while a wrapper takes every child as content.
ChildUse use(Element parent, QStringView local)
{
    static constexpr Use runChildren[] = {{u"t", {ChildUse::Kind::text, 0}}, {u"rPr", container}};
    static constexpr Use fractionChildren[] = {{u"num", slot(0)}, {u"den", slot(1)}, {u"fPr", container}};
    // Shared by four elements, so both scripts are accepted for each of them; script() later picks
    // the ones that apply.
    static constexpr Use scriptChildren[] = {{u"e", slot(0)}, {u"sub", slot(1)}, {u"sup", slot(2)}};
    static constexpr Use radicalChildren[] = {{u"e", slot(0)}, {u"deg", slot(1)}, {u"radPr", container}};
    static constexpr Use delimiterChildren[] = {{u"e", listEntry}, {u"dPr", container}};
    static constexpr Use naryChildren[] = {{u"e", slot(0)}, {u"sub", slot(1)}, {u"sup", slot(2)}, {u"naryPr", container}};
    static constexpr Use functionChildren[] = {{u"e", slot(0)}, {u"fName", slot(1)}};
    static constexpr Use accentChildren[] = {{u"e", slot(0)}, {u"accPr", container}};
    static constexpr Use barChildren[] = {{u"e", slot(0)}, {u"barPr", container}};
    static constexpr Use limitChildren[] = {{u"e", slot(0)}, {u"lim", slot(1)}};
    static constexpr Use matrixChildren[] = {{u"mr", listEntry}};
    static constexpr Use lineChildren[] = {{u"e", listEntry}};
    static constexpr Use groupChildren[] = {{u"e", slot(0)}, {u"groupChrPr", container}};
    switch (parent) {
    case Element::wrapper:
        return {ChildUse::Kind::content, 0};
    case Element::run:
        return lookUp(runChildren, local);
    case Element::fraction:
        return lookUp(fractionChildren, local);
    case Element::superscript:
    case Element::subscript:
    case Element::subSuperscript:
    case Element::preScript:
        return lookUp(scriptChildren, local);
    case Element::radical:
        return lookUp(radicalChildren, local);
    case Element::delimiter:
        return lookUp(delimiterChildren, local);
    case Element::nary:
        return lookUp(naryChildren, local);
    case Element::function:
        return lookUp(functionChildren, local);
    case Element::accent:
        return lookUp(accentChildren, local);
    case Element::bar:
        return lookUp(barChildren, local);
    case Element::limitLower:
    case Element::limitUpper:
        return lookUp(limitChildren, local);
    case Element::matrix:
        return lookUp(matrixChildren, local);
    case Element::matrixRow:
    case Element::equationArray:
        return lookUp(lineChildren, local);
    case Element::groupCharacter:
        return lookUp(groupChildren, local);
    }
    return {};
}

// Gives the index at which the writing functions read a property from Collected::properties, or -1
// for one they do not use. The same name can differ by parent: pos is 0 for a bar but 1 for a
// group character.
int propertyIndex(Element parent, QStringView local)
{
    static constexpr QStringView runProperties[] = {u"sty"};
    static constexpr QStringView fractionProperties[] = {u"type"};
    static constexpr QStringView radicalProperties[] = {u"degHide"};
    // delimiter() reads these as opening, closing and separator, in this order; reordering them
    // here would swap the characters in the output.
    static constexpr QStringView delimiterProperties[] = {u"begChr", u"endChr", u"sepChr"};
    static constexpr QStringView naryProperties[] = {u"chr", u"subHide", u"supHide"};
    static constexpr QStringView accentProperties[] = {u"chr"};
    static constexpr QStringView barProperties[] = {u"pos"};
    static constexpr QStringView groupProperties[] = {u"chr", u"pos"};
    switch (parent) {
    case Element::run: return indexIn(runProperties, local);
    case Element::fraction: return indexIn(fractionProperties, local);
    case Element::radical: return indexIn(radicalProperties, local);
    case Element::delimiter: return indexIn(delimiterProperties, local);
    case Element::nary: return indexIn(naryProperties, local);
    case Element::accent: return indexIn(accentProperties, local);
    case Element::bar: return indexIn(barProperties, local);
    case Element::groupCharacter: return indexIn(groupProperties, local);
    default: return -1;
    }
}

// Turns what was collected for an element into its LaTeX. It may move content or text out of c, so
// call it once for each Collected and do not use c afterwards.
Latex finish(Element element, Collected& c)
{
    switch (element) {
    case Element::wrapper: return std::move(c.content); // wrappers and unknown elements are transparent
    case Element::run: return run(c);
    case Element::fraction: return fraction(c);
    case Element::superscript: return script(c, false, true);
    case Element::subscript: return script(c, true, false);
    case Element::subSuperscript: return script(c, true, true);
    case Element::preScript: return preScript(c);
    case Element::radical: return radical(c);
    case Element::delimiter: return delimiter(c);
    case Element::nary: return nary(c);
    case Element::function: return function(c);
    case Element::accent: return accent(c);
    case Element::bar: return bar(c);
    case Element::limitLower: return limit(c, false);
    case Element::limitUpper: return limit(c, true);
    case Element::matrix: return matrix(c);
    // The cells of one row; the breaks between rows are added by matrix() when the matrix itself
    // is finished.
    case Element::matrixRow: return Latex(joinedTexts(c.list, u" & "));
    case Element::equationArray: return equationArray(c);
    case Element::groupCharacter: return groupCharacter(c);
    }
    return Latex();
}

} // namespace MathWriter
