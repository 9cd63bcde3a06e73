// The LaTeX writer behind OMMLImport: one function per OMML element, four tables.
#include "formats/OMMLImport.h"

#include "core/Graphemes.h"

#include <QHash>

#include <initializer_list>

namespace {

using Table = QHash<QString, QString>;

// Tables are function-local statics: built once, on first use, from any thread.

const Table& functionCommands()
{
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

const Table& symbols()
{
    static const Table table = [] {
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
        Table t;
        for (const auto& p : pairs)
            t.insert(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]));
        return t;
    }();
    return table;
}

// --- characters -------------------------------------------------------------------------

// The code point that ends just before index i, and its length in UTF-16 units.
char32_t codePointBefore(QStringView s, qsizetype i, qsizetype* length)
{
    if (i >= 2 && s[i - 2].isHighSurrogate() && s[i - 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    }
    *length = 1;
    return s[i - 1].unicode();
}

// A letter in the sense of a user-perceived character: judged by its first code point,
// counting letter numbers (Ⅻ) and circled letters as letters too.
bool isLetter(char32_t c)
{
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter || (c >= 0x24B6 && c <= 0x24E9);
}

bool startsWithLetter(QStringView s)
{
    return !s.isEmpty() && isLetter(Graphemes::firstCodePoint(s));
}

// Tab and the Unicode space separators; line breaks are not horizontal.
bool isHorizontalSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimHorizontal(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isHorizontalSpace(Graphemes::firstCodePoint(QStringView(s).mid(begin))))
        begin += QChar::requiresSurrogates(Graphemes::firstCodePoint(QStringView(s).mid(begin))) ? 2 : 1;
    while (end > begin) {
        qsizetype len = 1;
        if (!isHorizontalSpace(codePointBefore(s, end, &len)))
            break;
        end -= len;
    }
    return s.mid(begin, end - begin);
}

// True when s ends with a control word such as "\alpha": a backslash, then letters.
// (A bare trailing backslash counts too: anything appended to it would join it.)
bool endsWithControlWord(QStringView s)
{
    qsizetype i = s.size();
    for (;;) {
        qsizetype j = i;
        qsizetype len = 1;
        // A letter may carry combining marks; they belong to it.
        while (j > 0 && QChar::isMark(codePointBefore(s, j, &len)))
            j -= len;
        if (j > 0 && isLetter(codePointBefore(s, j, &len))) {
            i = j - len;
            continue;
        }
        break;
    }
    return i > 0 && s[i - 1] == QLatin1Char('\\');
}

bool isControlWord(const QString& s)
{
    if (s.size() < 2 || s[0] != QLatin1Char('\\'))
        return false;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (!s[i].isLetter())
            return false;
    }
    return true;
}

// Joins parts, keeping a control word apart from a letter that follows it
// ("\alpha" then "x" is "\alpha x", not the unknown "\alphax").
void appendPart(QString& result, const QString& part)
{
    if (part.isEmpty())
        return;
    if (!result.isEmpty() && endsWithControlWord(result) && startsWithLetter(part))
        result += QLatin1Char(' ');
    result += part;
}

QString concat(std::initializer_list<QString> parts)
{
    QString result;
    for (const QString& p : parts)
        appendPart(result, p);
    return result;
}

QString escape(QStringView c)
{
    if (c.size() == 1) {
        switch (c[0].unicode()) {
        case '\\': return QStringLiteral("\\backslash ");
        case '{': return QStringLiteral("\\{");
        case '}': return QStringLiteral("\\}");
        case '%': return QStringLiteral("\\%");
        case '$': return QStringLiteral("\\$");
        case '#': return QStringLiteral("\\#");
        case '&': return QStringLiteral("\\&");
        case '_': return QStringLiteral("\\_");
        case '^': return QStringLiteral("\\^{}");
        case '~': return QStringLiteral("\\sim ");
        default: break;
        }
    }
    return c.toString();
}

// Character by character (user-perceived), so that a letter with a combining mark is
// looked up and escaped as one character.
QString escapeText(const QString& text)
{
    const Graphemes chars(text);
    QString out;
    for (qsizetype i = 0; i < chars.count(); ++i)
        out += escape(chars.at(i));
    return out;
}

bool isOn(const std::optional<QString>& value)
{
    if (!value)
        return false;
    const QString v = value->toLower();
    return v == QLatin1String("1") || v == QLatin1String("on") || v == QLatin1String("true");
}

// The val attribute of parent › name, when both are there.
std::optional<QString> propertyValue(const XMLNode* parent, const char* name)
{
    if (!parent)
        return std::nullopt;
    const XMLNode* prop = parent->child(QLatin1String(name));
    return prop ? prop->attr(QStringLiteral("val")) : std::nullopt;
}

// --- elements ---------------------------------------------------------------------------

QString latexFor(const XMLNode& node);

QString concatChildren(const XMLNode& node)
{
    QString result;
    for (const XMLNode& c : node.children)
        appendPart(result, latexFor(c));
    return result;
}

QString body(const XMLNode* node)
{
    return node ? concatChildren(*node) : QString();
}

QString bodyOf(const XMLNode& node, const char* childName)
{
    return body(node.child(QLatin1String(childName)));
}

QString roman(const QString& text)
{
    const QString t = trimHorizontal(text);
    if (Graphemes(t).count() > 1) {
        const auto it = functionCommands().constFind(t.toLower());
        if (it != functionCommands().constEnd())
            return *it;
    }
    if (t.isEmpty())
        return QString();
    return QStringLiteral("\\mathrm{") + escapeText(text) + QLatin1Char('}');
}

QString math(const QString& text)
{
    const Graphemes chars(text);
    QString result;
    for (qsizetype i = 0; i < chars.count(); ++i) {
        const QStringView c = chars.at(i);
        const auto it = symbols().constFind(c.toString());
        if (it != symbols().constEnd()) {
            // Characters that write nothing (invisible times and the like) must not let a
            // control word run into the next letter either: appendPart sees to that.
            appendPart(result, *it);
            if (i + 1 < chars.count() && startsWithLetter(chars.at(i + 1)) && isControlWord(*it))
                result += QLatin1Char(' ');
        } else {
            appendPart(result, escape(c));
        }
    }
    return result;
}

QString run(const XMLNode& node)
{
    QString text;
    for (const XMLNode* t : node.childrenNamed(QStringLiteral("t")))
        text += t->plainText();
    if (text.isEmpty())
        return QString();
    const XMLNode* rPr = node.child(QStringLiteral("rPr"));
    if (propertyValue(rPr, "sty") == QStringLiteral("p"))
        return roman(text);
    return math(text);
}

QString fraction(const XMLNode& node)
{
    const QString num = bodyOf(node, "num");
    const QString den = bodyOf(node, "den");
    if (propertyValue(node.child(QStringLiteral("fPr")), "type") == QStringLiteral("lin"))
        return QLatin1Char('{') + num + QStringLiteral("}/{") + den + QLatin1Char('}');
    return QStringLiteral("\\frac{") + num + QStringLiteral("}{") + den + QLatin1Char('}');
}

QString script(const XMLNode& node, bool sub, bool sup)
{
    QString out = QLatin1Char('{') + bodyOf(node, "e") + QLatin1Char('}');
    if (sub) {
        if (const XMLNode* s = node.child(QStringLiteral("sub")))
            out += QStringLiteral("_{") + body(s) + QLatin1Char('}');
    }
    if (sup) {
        if (const XMLNode* s = node.child(QStringLiteral("sup")))
            out += QStringLiteral("^{") + body(s) + QLatin1Char('}');
    }
    return out;
}

QString preScript(const XMLNode& node)
{
    QString pre;
    if (const XMLNode* s = node.child(QStringLiteral("sub")))
        pre += QStringLiteral("_{") + body(s) + QLatin1Char('}');
    if (const XMLNode* s = node.child(QStringLiteral("sup")))
        pre += QStringLiteral("^{") + body(s) + QLatin1Char('}');
    return concat({pre, bodyOf(node, "e")});
}

QString radical(const XMLNode& node)
{
    const bool hidden = isOn(propertyValue(node.child(QStringLiteral("radPr")), "degHide"));
    const QString deg = bodyOf(node, "deg");
    const QString e = bodyOf(node, "e");
    if (!hidden && !deg.isEmpty())
        return QStringLiteral("\\sqrt[") + deg + QStringLiteral("]{") + e + QLatin1Char('}');
    return QStringLiteral("\\sqrt{") + e + QLatin1Char('}');
}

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
    return c;
}

QString delimiter(const XMLNode& node)
{
    const XMLNode* dPr = node.child(QStringLiteral("dPr"));
    const QString open = propertyValue(dPr, "begChr").value_or(QStringLiteral("("));
    const QString close = propertyValue(dPr, "endChr").value_or(QStringLiteral(")"));
    const QString sep = propertyValue(dPr, "sepChr").value_or(QStringLiteral(","));

    // The content joins the opening command like any other part, so "\left\langle" is
    // kept apart from a letter after it; so are cells around an empty separator.
    QString out = QStringLiteral("\\left") + delimiterCommand(open);
    bool first = true;
    for (const XMLNode* e : node.childrenNamed(QStringLiteral("e"))) {
        if (!first)
            appendPart(out, sep);
        appendPart(out, concatChildren(*e));
        first = false;
    }
    return out + QStringLiteral("\\right") + delimiterCommand(close);
}

QString nary(const XMLNode& node)
{
    const XMLNode* pr = node.child(QStringLiteral("naryPr"));
    const QString chr = propertyValue(pr, "chr").value_or(QStringLiteral("∫"));
    const bool subHidden = isOn(propertyValue(pr, "subHide"));
    const bool supHidden = isOn(propertyValue(pr, "supHide"));
    QString head = naryCommands().value(chr, QStringLiteral("\\int"));
    const QString sub = bodyOf(node, "sub");
    const QString sup = bodyOf(node, "sup");
    if (!subHidden && !sub.isEmpty())
        head += QStringLiteral("_{") + sub + QLatin1Char('}');
    if (!supHidden && !sup.isEmpty())
        head += QStringLiteral("^{") + sup + QLatin1Char('}');
    return concat({head, bodyOf(node, "e")});
}

QString function(const XMLNode& node)
{
    const QString name = bodyOf(node, "fName");
    const QString arg = bodyOf(node, "e");
    const QString prefix = QStringLiteral("\\mathrm{");
    if (name.startsWith(prefix) && name.endsWith(QLatin1Char('}')) && name.size() > prefix.size()) {
        const QString inner = name.mid(prefix.size(), name.size() - prefix.size() - 1);
        const auto it = functionCommands().constFind(inner.toLower());
        if (it != functionCommands().constEnd())
            return concat({*it, arg});
        return concat({QStringLiteral("\\operatorname{") + inner + QLatin1Char('}'), arg});
    }
    return concat({name, arg});
}

QString accent(const XMLNode& node)
{
    const QString chr = propertyValue(node.child(QStringLiteral("accPr")), "chr").value_or(QString(QChar(0x0302)));
    return accentCommands().value(chr, QStringLiteral("\\hat")) + QLatin1Char('{') + bodyOf(node, "e") + QLatin1Char('}');
}

QString bar(const XMLNode& node)
{
    const bool bottom = propertyValue(node.child(QStringLiteral("barPr")), "pos") == QStringLiteral("bot");
    return (bottom ? QStringLiteral("\\underline{") : QStringLiteral("\\overline{")) + bodyOf(node, "e")
           + QLatin1Char('}');
}

QString limit(const XMLNode& node, bool above)
{
    const XMLNode* e = node.child(QStringLiteral("e"));
    if (!e)
        return QString();
    const QString base = body(e);
    const QString lim = bodyOf(node, "lim");
    QString name = base;
    name.remove(QStringLiteral("\\mathrm{"));
    name.remove(QLatin1Char('}'));
    name = trimHorizontal(name);
    if (!above) {
        const auto it = functionCommands().constFind(name.toLower());
        if (it != functionCommands().constEnd())
            return *it + QStringLiteral("_{") + lim + QLatin1Char('}');
    }
    return (above ? QStringLiteral("\\overset{") : QStringLiteral("\\underset{")) + lim + QStringLiteral("}{") + base
           + QLatin1Char('}');
}

QString matrix(const XMLNode& node)
{
    const std::vector<const XMLNode*> rows = node.childrenNamed(QStringLiteral("mr"));
    if (rows.empty())
        return QString();
    QStringList lines;
    for (const XMLNode* row : rows) {
        QStringList cells;
        for (const XMLNode* e : row->childrenNamed(QStringLiteral("e")))
            cells.append(concatChildren(*e));
        lines.append(cells.join(QStringLiteral(" & ")));
    }
    return QStringLiteral("\\begin{matrix}") + lines.join(QStringLiteral(" \\\\ ")) + QStringLiteral("\\end{matrix}");
}

QString equationArray(const XMLNode& node)
{
    QStringList lines;
    for (const XMLNode* e : node.childrenNamed(QStringLiteral("e")))
        lines.append(concatChildren(*e));
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("\\begin{aligned}") + lines.join(QStringLiteral(" \\\\ ")) + QStringLiteral("\\end{aligned}");
}

QString groupCharacter(const XMLNode& node)
{
    const XMLNode* pr = node.child(QStringLiteral("groupChrPr"));
    const QString chr = propertyValue(pr, "chr").value_or(QString(QChar(0x23DF)));
    const std::optional<QString> pos = propertyValue(pr, "pos");
    const bool under = chr == QString(QChar(0x23DF)) || chr == QString(QChar(0x0332)) || pos == QStringLiteral("bot");
    return (under ? QStringLiteral("\\underbrace{") : QStringLiteral("\\overbrace{")) + bodyOf(node, "e")
           + QLatin1Char('}');
}

enum class Kind { run, fraction, sup, sub, subSup, preScript, radical, delimiter, nary, function, accent, bar,
                  limLow, limUpp, matrix, equationArray, groupCharacter };

const QHash<QString, Kind>& dispatch()
{
    static const QHash<QString, Kind> table = {
        {QStringLiteral("r"), Kind::run},          {QStringLiteral("f"), Kind::fraction},
        {QStringLiteral("sSup"), Kind::sup},       {QStringLiteral("sSub"), Kind::sub},
        {QStringLiteral("sSubSup"), Kind::subSup}, {QStringLiteral("sPre"), Kind::preScript},
        {QStringLiteral("rad"), Kind::radical},    {QStringLiteral("d"), Kind::delimiter},
        {QStringLiteral("nary"), Kind::nary},      {QStringLiteral("func"), Kind::function},
        {QStringLiteral("acc"), Kind::accent},     {QStringLiteral("bar"), Kind::bar},
        {QStringLiteral("limLow"), Kind::limLow},  {QStringLiteral("limUpp"), Kind::limUpp},
        {QStringLiteral("m"), Kind::matrix},       {QStringLiteral("eqArr"), Kind::equationArray},
        {QStringLiteral("groupChr"), Kind::groupCharacter},
    };
    return table;
}

QString latexFor(const XMLNode& node)
{
    const auto it = dispatch().constFind(node.local());
    if (it == dispatch().constEnd())
        return concatChildren(node); // wrappers and unknown elements are transparent
    switch (*it) {
    case Kind::run: return run(node);
    case Kind::fraction: return fraction(node);
    case Kind::sup: return script(node, false, true);
    case Kind::sub: return script(node, true, false);
    case Kind::subSup: return script(node, true, true);
    case Kind::preScript: return preScript(node);
    case Kind::radical: return radical(node);
    case Kind::delimiter: return delimiter(node);
    case Kind::nary: return nary(node);
    case Kind::function: return function(node);
    case Kind::accent: return accent(node);
    case Kind::bar: return bar(node);
    case Kind::limLow: return limit(node, false);
    case Kind::limUpp: return limit(node, true);
    case Kind::matrix: return matrix(node);
    case Kind::equationArray: return equationArray(node);
    case Kind::groupCharacter: return groupCharacter(node);
    }
    return QString();
}

} // namespace

namespace MathWriter {

QString latex(const XMLNode& node)
{
    return latexFor(node);
}

} // namespace MathWriter
