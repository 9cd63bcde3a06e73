/*
 * Turns constant tables of LaTeX templates into groups of symbols and derives a sorted list of
 * command names from them. Written rows spell out template, glyph and name, while Command rows
 * give only glyph and command and leave the rest to the two-argument greek(). The constructor of
 * Catalog assembles the groups when catalog() is first called, and the group accessors return
 * references into that one instance. commands() then scans the templates of those groups, adds
 * extras() and sorts the result, also once. Each template in the tables ends in $0.
 */
#include "editing/FormulaCatalog.h"

#include "l10n/L10n.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// Templates are raw string literals: in ordinary ones "\t", "\f" and "\b" would turn
// "\times", "\frac" and "\beta" into control characters.

FormulaSymbol::FormulaSymbol(QString latex, QString glyph, QString name)
    : id(latex + u'|' + name)
    , latex(std::move(latex))
    , glyph(std::move(glyph))
    , name(std::move(name))
{
}

// Translates when asked: `name` stays as written in the tables, and the id built from it doesn't
// change with the language.
QString FormulaSymbol::displayName() const
{
    return L(name);
}

size_t qHash(const FormulaSymbol& symbol, size_t seed) noexcept
{
    return qHashMulti(seed, symbol.id, symbol.latex, symbol.glyph, symbol.name);
}

QString FormulaGroup::displayTitle() const
{
    return L(title);
}

// Folds the items one by one into the running hash, so their order counts. The fields per item are
// the same four that the hash of a single symbol uses; a field added there belongs here too.
size_t qHash(const FormulaGroup& group, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, group.id, group.title, group.items.size());
    for (const FormulaSymbol& item : group.items)
        h = qHashMulti(h, item.id, item.latex, item.glyph, item.name);
    return h;
}

namespace FormulaCatalog {

namespace {

// A row given in full. Plain pointers to literals let the tables be constexpr; the QStrings are
// made only when the catalog is built.
struct Written
{
    const char16_t* latex;
    const char16_t* glyph;
    const char16_t* name;
};

// A row for a plain command, without backslash or $0: "alpha" becomes the template "\alpha$0" with
// "alpha" as its name.
struct Command
{
    const char16_t* glyph;
    const char16_t* command;
};

// Reads up to the terminating zero, so `s` must be a terminated literal. Glyphs above U+FFFF, such
// as U+1D53C, arrive as two UTF-16 units and stay a pair.
QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

FormulaSymbol written(const Written& w)
{
    return FormulaSymbol(text(w.latex), text(w.glyph), text(w.name));
}

// Taking the array by reference lets N be deduced from the table, so rows can be added without a
// count to keep in step.
template <size_t N>
QList<FormulaSymbol> writtenOut(const Written (&table)[N])
{
    QList<FormulaSymbol> items;
    items.reserve(N);
    for (const Written& w : table)
        items.append(written(w));
    return items;
}

// Calls the greek() that builds a symbol, not the accessor of the same name. In spite of that name
// it serves operators, relations and arrows too.
template <size_t N>
QList<FormulaSymbol> byCommandRule(const Command (&table)[N])
{
    QList<FormulaSymbol> items;
    items.reserve(N);
    for (const Command& c : table)
        items.append(greek(text(c.glyph), text(c.command)));
    return items;
}

// Numbered places $1 to $4 stand in the order in which the parts are written, with $0 after the
// whole. In a raw string the row break of a matrix is two backslashes, exactly as LaTeX needs it.
// Glyphs may repeat, as for the three fractions, because a symbol's id is made from its template
// and name.
constexpr Written kStructure[] = {
    {uR"(\frac{$1}{$2}$0)", u"a\u2044b", u"分式"},
    {uR"(\dfrac{$1}{$2}$0)", u"a\u2044b", u"行间分式"},
    {uR"(\tfrac{$1}{$2}$0)", u"a\u2044b", u"行内分式"},
    {uR"(\sqrt{$1}$0)", u"√x", u"根号"},
    {uR"(\sqrt[$1]{$2}$0)", u"ⁿ√x", u"n 次根"},
    {uR"(^{$1}$0)", u"xⁿ", u"上标"},
    {uR"(_{$1}$0)", u"xₙ", u"下标"},
    {uR"(_{$1}^{$2}$0)", u"xₙⁿ", u"同时上下标"},
    {uR"(\sum_{$1}^{$2}$0)", u"∑", u"求和"},
    {uR"(\prod_{$1}^{$2}$0)", u"∏", u"连乘"},
    {uR"(\int_{$1}^{$2}$0)", u"∫", u"积分"},
    {uR"(\iint_{$1}$0)", u"∬", u"二重积分"},
    {uR"(\oint_{$1}$0)", u"∮", u"环路积分"},
    {uR"(\lim_{$1}$0)", u"lim", u"极限"},
    {uR"(\left($1\right)$0)", u"( )", u"括号"},
    {uR"(\left|$1\right|$0)", u"| |", u"绝对值"},
    {uR"(\left\|$1\right\|$0)", u"‖ ‖", u"范数"},
    {uR"(\left\lfloor $1 \right\rfloor$0)", u"⌊ ⌋", u"向下取整"},
    {uR"(\left\lceil $1 \right\rceil$0)", u"⌈ ⌉", u"向上取整"},
    {uR"(\left\{ $1 \mid $2 \right\}$0)", u"{x|y}", u"集合构造"},
    {uR"(\begin{pmatrix}$1 & $2 \\ $3 & $4\end{pmatrix}$0)", u"\u25A6", u"矩阵"},
    {uR"(\begin{vmatrix}$1 & $2 \\ $3 & $4\end{vmatrix}$0)", u"|\u25A6|", u"行列式"},
    {uR"(\begin{cases}$1, & $2 \\ $3, & $4\end{cases}$0)", u"{", u"分段函数"},
    {uR"(\begin{aligned}$1 &= $2 \\ $3 &= $4\end{aligned}$0)", u"≡", u"多行对齐"},
    {uR"(\binom{$1}{$2}$0)", u"(ⁿₖ)", u"二项式"},
    {uR"(\frac{d $1}{d $2}$0)", u"d/dx", u"导数"},
    {uR"(\frac{\partial $1}{\partial $2}$0)", u"∂/∂x", u"偏导"},
    {uR"(\hat{$1}$0)", u"x\u0302", u"帽子"},
    {uR"(\bar{$1}$0)", u"x\u0304", u"上横线"},
    {uR"(\overline{$1}$0)", u"x\u203E", u"长横线"},
    {uR"(\underline{$1}$0)", u"x\u0332", u"下划线"},
    {uR"(\vec{$1}$0)", u"x\u20D7", u"向量"},
    {uR"(\tilde{$1}$0)", u"x\u0303", u"波浪"},
    {uR"(\dot{$1}$0)", u"\u1E8B", u"一点"},
    {uR"(\ddot{$1}$0)", u"\u1E8D", u"两点"},
    {uR"(\overset{$1}{$2}$0)", u"x\u0302", u"顶标"},
    {uR"(\underset{$1}{$2}$0)", u"x\u208A", u"底标"},
    {uR"(\overbrace{$1}$0)", u"x\u2312", u"上花括号"},
    {uR"(\underbrace{$1}_{$2}$0)", u"x\u2304", u"下花括号"},
    {uR"(\xrightarrow{$1}$0)", u"→", u"带标签箭头"},
    {uR"(\text{$1}$0)", u"abc", u"正体文字"},
};

// Case is significant: "gamma" and "Gamma" are separate entries, and commands() keeps both.
constexpr Command kGreek[] = {
    {u"α", u"alpha"},   {u"β", u"beta"},      {u"γ", u"gamma"},   {u"δ", u"delta"},
    {u"\u03B5", u"epsilon"}, {u"\u03F5", u"varepsilon"}, {u"ζ", u"zeta"}, {u"η", u"eta"},
    {u"θ", u"theta"},   {u"\u03D1", u"vartheta"}, {u"ι", u"iota"}, {u"κ", u"kappa"},
    {u"λ", u"lambda"},  {u"μ", u"mu"},        {u"ν", u"nu"},      {u"ξ", u"xi"},
    {u"π", u"pi"},      {u"ρ", u"rho"},       {u"σ", u"sigma"},   {u"τ", u"tau"},
    {u"υ", u"upsilon"}, {u"\u03C6", u"phi"},  {u"\u03D5", u"varphi"}, {u"χ", u"chi"},
    {u"ψ", u"psi"},     {u"ω", u"omega"},     {u"Γ", u"Gamma"},   {u"Δ", u"Delta"},
    {u"Θ", u"Theta"},   {u"Λ", u"Lambda"},    {u"Ξ", u"Xi"},      {u"Π", u"Pi"},
    {u"Σ", u"Sigma"},   {u"Φ", u"Phi"},       {u"Ψ", u"Psi"},     {u"Ω", u"Omega"},
};

// Escapes mark glyphs that are easily taken for others: U+2217 for "ast" is not the ASCII
// asterisk, and U+2216 for "setminus" is not the backslash.
constexpr Command kOperators[] = {
    {u"×", u"times"},     {u"÷", u"div"},      {u"±", u"pm"},        {u"∓", u"mp"},
    {u"\u22C5", u"cdot"}, {u"\u2217", u"ast"}, {u"⋆", u"star"},      {u"∘", u"circ"},
    {u"\u2219", u"bullet"}, {u"⊕", u"oplus"},  {u"⊖", u"ominus"},    {u"⊗", u"otimes"},
    {u"⊙", u"odot"},      {u"\u2216", u"setminus"}, {u"∪", u"cup"},  {u"∩", u"cap"},
    {u"∧", u"land"},      {u"∨", u"lor"},      {u"¬", u"neg"},       {u"∀", u"forall"},
    {u"∃", u"exists"},    {u"∇", u"nabla"},    {u"∂", u"partial"},   {u"∞", u"infty"},
    {u"∅", u"emptyset"},  {u"ℏ", u"hbar"},     {u"ℓ", u"ell"},       {u"ℵ", u"aleph"},
    {u"∴", u"therefore"}, {u"∵", u"because"},
};

// These two are typed as themselves, without a backslash, so the command rule can't produce them.
// They hold no command name and add nothing to commands().
constexpr Written kRelationWritten[] = {
    {uR"(<$0)", u"<", u"小于"},
    {uR"(>$0)", u">", u"大于"},
};

// U+223C and U+2223 are escaped because they look like the ASCII tilde and vertical bar.
constexpr Command kRelations[] = {
    {u"≤", u"leq"},      {u"≥", u"geq"},      {u"≠", u"neq"},      {u"≈", u"approx"},
    {u"≡", u"equiv"},    {u"\u223C", u"sim"}, {u"≃", u"simeq"},    {u"≅", u"cong"},
    {u"∝", u"propto"},   {u"≪", u"ll"},       {u"≫", u"gg"},       {u"∈", u"in"},
    {u"∉", u"notin"},    {u"∋", u"ni"},       {u"⊂", u"subset"},   {u"⊃", u"supset"},
    {u"⊆", u"subseteq"}, {u"⊇", u"supseteq"}, {u"⊊", u"subsetneq"}, {u"⊥", u"perp"},
    {u"∥", u"parallel"}, {u"\u2223", u"mid"}, {u"∤", u"nmid"},     {u"⊢", u"vdash"},
    {u"⊨", u"models"},
};

// The capital picks the double arrow: "rightarrow" is single and "Rightarrow" double. The long
// forms have code points of their own, such as U+27F6, and don't reuse the glyph of the short
// ones.
constexpr Command kArrows[] = {
    {u"→", u"rightarrow"},      {u"←", u"leftarrow"},      {u"↔", u"leftrightarrow"},
    {u"⇒", u"Rightarrow"},      {u"⇐", u"Leftarrow"},      {u"⇔", u"Leftrightarrow"},
    {u"↦", u"mapsto"},          {u"↑", u"uparrow"},        {u"↓", u"downarrow"},
    {u"↕", u"updownarrow"},     {u"↗", u"nearrow"},        {u"↘", u"searrow"},
    {u"↙", u"swarrow"},         {u"↖", u"nwarrow"},        {u"\u27F6", u"longrightarrow"},
    {u"\u27F5", u"longleftarrow"}, {u"\u27F9", u"Longrightarrow"}, {u"\u27FA", u"Longleftrightarrow"},
    {u"↪", u"hookrightarrow"},  {u"↠", u"twoheadrightarrow"},
};

// Bare signs without places for limits: "\sum$0" here, "\sum_{$1}^{$2}$0" in kStructure. Template
// and name both differ, so the ids do too, while commands() lists "\sum" once.
constexpr Written kLarge[] = {
    {uR"(\sum$0)", u"∑", u"求和号"},
    {uR"(\prod$0)", u"∏", u"连乘号"},
    {uR"(\coprod$0)", u"∐", u"余积"},
    {uR"(\int$0)", u"∫", u"积分号"},
    {uR"(\iint$0)", u"∬", u"二重积分号"},
    {uR"(\iiint$0)", u"∭", u"三重积分号"},
    {uR"(\oint$0)", u"∮", u"环路积分号"},
    {uR"(\bigcup$0)", u"\u22C3", u"并集"},
    {uR"(\bigcap$0)", u"\u22C2", u"交集"},
    {uR"(\bigvee$0)", u"\u22C1", u"析取"},
    {uR"(\bigwedge$0)", u"\u22C0", u"合取"},
    {uR"(\bigoplus$0)", u"\u2A01", u"直和"},
    {uR"(\bigotimes$0)", u"\u2A02", u"张量积"},
};

// Names alone, because function() derives template, glyph and name from them. "lim" is the bare
// form of the limit in kStructure, which has a place for the subscript.
constexpr const char16_t* kFunctions[] = {
    u"sin", u"cos", u"tan", u"cot", u"sec", u"csc", u"arcsin", u"arccos", u"arctan",
    u"sinh", u"cosh", u"tanh", u"log", u"ln", u"lg", u"exp", u"max", u"min", u"sup",
    u"inf", u"det", u"gcd", u"dim", u"ker", u"lim",
};

// Written out because function() would make the same template from "bmod" but show "bmod" as the
// glyph and "\bmod" as the name.
constexpr Written kFunctionWritten[] = {
    {uR"(\bmod $0)", u"mod", u"取模"},
};

// The number sets and the expectation sign come with their letter filled in; \mathcal, \mathbf and
// \mathrm leave it open as $1. Spaces have nothing to show, so a word takes the place of their
// glyph.
constexpr Written kTypography[] = {
    {uR"(\mathbb{R}$0)", u"ℝ", u"实数集"},
    {uR"(\mathbb{N}$0)", u"ℕ", u"自然数集"},
    {uR"(\mathbb{Z}$0)", u"ℤ", u"整数集"},
    {uR"(\mathbb{Q}$0)", u"ℚ", u"有理数集"},
    {uR"(\mathbb{C}$0)", u"ℂ", u"复数集"},
    {uR"(\mathbb{E}$0)", u"\U0001D53C", u"期望"},
    {uR"(\mathcal{$1}$0)", u"\U0001D49C", u"花体"},
    {uR"(\mathbf{$1}$0)", u"\U0001D400", u"粗体"},
    {uR"(\mathrm{$1}$0)", u"A", u"正体"},
    {uR"(\quad$0)", u"空格", u"大空格"},
    {uR"(\qquad$0)", u"宽空格", u"更宽空格"},
    {uR"(\, $0)", u"细空格", u"细空格"},
    {uR"(\cdots$0)", u"⋯", u"居中省略号"},
    {uR"(\ldots$0)", u"…", u"省略号"},
    {uR"(\vdots$0)", u"⋮", u"竖向省略号"},
    {uR"(\ddots$0)", u"⋱", u"斜向省略号"},
};

// In "\$$0" the first dollar belongs to the LaTeX escape and the second begins $0. Rows such as
// "\#$0" have no letter after the backslash and give commands() nothing; those spelled with
// letters, such as "\textbar$0", do.
constexpr Written kEscapes[] = {
    {uR"(\#$0)", u"#", u"井号"},
    {uR"(\$$0)", u"$", u"美元符"},
    {uR"(\%$0)", u"%", u"百分号"},
    {uR"(\&$0)", u"&", u"与号"},
    {uR"(\_$0)", u"_", u"下划线"},
    {uR"(\{$0)", u"{", u"左花括号（字面）"},
    {uR"(\}$0)", u"}", u"右花括号（字面）"},
    {uR"(\backslash$0)", uR"(\)", u"反斜杠"},
    {uR"(\textasciitilde$0)", u"~", u"波浪号"},
    {uR"(\textasciicircum$0)", u"^", u"尖号（字面）"},
    {uR"(\textbar$0)", u"|", u"竖线"},
    {uR"(\textless$0)", u"<", u"小于号（文字）"},
    {uR"(\textgreater$0)", u">", u"大于号（文字）"},
};

// Command names and not templates: they carry the backslash but no $0. One that the tables hold
// too, such as "\frac", still appears once in commands(), which gathers names in a set.
constexpr const char16_t* kExtras[] = {
    uR"(\frac)", uR"(\sqrt)", uR"(\sum)", uR"(\prod)", uR"(\int)", uR"(\iint)", uR"(\oint)",
    uR"(\lim)", uR"(\left)", uR"(\right)", uR"(\begin)", uR"(\end)", uR"(\text)", uR"(\mathrm)",
    uR"(\mathbf)", uR"(\mathbb)", uR"(\mathcal)", uR"(\overline)", uR"(\underline)", uR"(\hat)",
    uR"(\vec)", uR"(\bar)", uR"(\dot)", uR"(\ddot)", uR"(\tilde)", uR"(\binom)", uR"(\quad)",
    uR"(\qquad)", uR"(\cdots)", uR"(\ldots)", uR"(\vdots)", uR"(\ddots)", uR"(\partial)",
    uR"(\nabla)", uR"(\infty)", uR"(\cdot)", uR"(\times)", uR"(\div)", uR"(\pm)", uR"(\leq)",
    uR"(\geq)", uR"(\neq)", uR"(\approx)", uR"(\equiv)", uR"(\rightarrow)", uR"(\leftarrow)",
    uR"(\Rightarrow)", uR"(\Leftrightarrow)", uR"(\longrightarrow)", uR"(\mapsto)",
};

// Holds each group twice, as a member and as an element of `groups`. The copies are cheap because
// QList and QString share their data, and they can't drift apart because the only instance is
// const.
struct Catalog
{
    FormulaGroup structure;
    FormulaGroup greek;
    FormulaGroup operatorSymbols;
    FormulaGroup relation;
    FormulaGroup arrows;
    FormulaGroup largeOperators;
    FormulaGroup functions;
    FormulaGroup typography;
    FormulaGroup escapes;
    QList<FormulaGroup> groups;

    Catalog()
    {
        structure = {QStringLiteral("structure"), QStringLiteral("结构"), writtenOut(kStructure)};
        greek = {QStringLiteral("greek"), QStringLiteral("希腊"), byCommandRule(kGreek)};
        operatorSymbols = {QStringLiteral("operator"), QStringLiteral("运算"), byCommandRule(kOperators)};
        // The written rows are joined in front, so the signs for less and greater open the group.
        relation = {QStringLiteral("relation"), QStringLiteral("关系"), writtenOut(kRelationWritten) + byCommandRule(kRelations)};
        arrows = {QStringLiteral("arrow"), QStringLiteral("箭头"), byCommandRule(kArrows)};
        largeOperators = {QStringLiteral("large"), QStringLiteral("大型"), writtenOut(kLarge)};
        // Starts empty because kFunctions holds bare strings, which neither table helper takes.
        functions = {QStringLiteral("function"), QStringLiteral("函数"), {}};
        for (const char16_t* f : kFunctions)
            functions.items.append(FormulaCatalog::function(text(f)));
        functions.items += writtenOut(kFunctionWritten);
        typography = {QStringLiteral("type"), QStringLiteral("排版"), writtenOut(kTypography)};
        escapes = {QStringLiteral("escape"), QStringLiteral("转义字符"), writtenOut(kEscapes)};
        // Has to come last: it copies the groups as they stand, and items appended afterwards
        // would be missing from the list.
        groups = {structure, greek, operatorSymbols, relation, arrows, largeOperators, functions, typography, escapes};
    }
};

// Built on the first call, which C++ makes thread-safe, so it also works for a caller that runs
// during static initialisation. References into it stay valid for the rest of the program.
const Catalog& catalog()
{
    static const Catalog instance;
    return instance;
}

// A QSet has no fixed order, so sorting is what makes the list the same in each run. Shorter names
// come first and equal lengths go by text: "\pi", then "\phi" and "\psi", then "\frac". With no
// duplicates in a set, no ties remain.
QStringList sortedCommands(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b; // UTF-16 order, which is code-point order for these ASCII names
    });
    return list;
}

} // namespace

const QList<FormulaGroup>& groups() { return catalog().groups; }
const FormulaGroup& structure() { return catalog().structure; }
// The accessor; the overload with a glyph and a command builds a new symbol instead.
const FormulaGroup& greek() { return catalog().greek; }
const FormulaGroup& operatorSymbols() { return catalog().operatorSymbols; }
const FormulaGroup& relation() { return catalog().relation; }
const FormulaGroup& arrows() { return catalog().arrows; }
const FormulaGroup& largeOperators() { return catalog().largeOperators; }
const FormulaGroup& functions() { return catalog().functions; }
const FormulaGroup& typography() { return catalog().typography; }
const FormulaGroup& escapes() { return catalog().escapes; }

const QStringList& extras()
{
    static const QStringList list = [] {
        QStringList l;
        for (const char16_t* e : kExtras)
            l.append(text(e));
        return l;
    }();
    return list;
}

// Collects each command inside a template and not just the leading one: "\left\lfloor $1
// \right\rfloor$0" yields "\left", "\lfloor", "\right" and "\rfloor".
const QStringList& commands()
{
    static const QStringList list = [] {
        QSet<QString> set;
        // A match ends at the first character that isn't an ASCII letter, so "\sum_{$1}" gives
        // "\sum" and "\alpha$0" gives "\alpha".
        const QRegularExpression command(QStringLiteral(R"(\\[a-zA-Z]+)"));
        if (command.isValid()) {
            for (const FormulaGroup& group : groups()) {
                for (const FormulaSymbol& symbol : group.items) {
                    for (auto m = command.globalMatch(symbol.latex); m.hasNext();)
                        set.insert(m.next().captured(0));
                }
            }
        }
        for (const QString& extra : extras())
            set.insert(extra);
        return sortedCommands(set);
    }();
    return list;
}

// The command doubles as the name, so displayName() passes it through L() like any other. For
// "alpha" the id becomes "\alpha$0|alpha".
FormulaSymbol greek(const QString& glyph, const QString& command)
{
    return FormulaSymbol(u'\\' + command + QStringLiteral("$0"), glyph, command);
}

// The space before $0 keeps a letter typed next from joining the command: "\sin x" and not
// "\sinx". Unlike in greek(), the name keeps its backslash, so "sin" gives glyph "sin" and name
// "\sin".
FormulaSymbol function(const QString& name)
{
    return FormulaSymbol(u'\\' + name + QStringLiteral(" $0"), name, u'\\' + name);
}

} // namespace FormulaCatalog
