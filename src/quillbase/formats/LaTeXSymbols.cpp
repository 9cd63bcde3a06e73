/*
 * Turns a LaTeX command name into the text it stands for, and tells which signs end the operand of
 * a large operator. One constant array of name and text pairs feeds two lookup tables, a QHash for
 * map() and a NameTable for symbol(), so a new command needs just one new line in the array.
 * stopsNaryBody() works on the resulting characters, not on command names, so a name has to be
 * looked up before it is tested. All tables are function-local statics, so no order of calls is
 * needed, even where one is filled from another.
 */
#include "formats/LaTeXSymbols.h"

#include "formats/NameTable.h"

#include <string>

namespace LaTeXSymbols {

namespace {

// One line of the array, held as pointers to string literals so that the array can be constexpr
// and costs no set-up at program start. QStrings are made from it only when a table is built.
struct Entry
{
    // Both texts are UTF-16 and end in a zero, which is how the table builders find their length.
    // Several names may share one text, as leq and le both give ≤, so a text cannot be turned back
    // into a single name.
    const char16_t* name;
    const char16_t* text;
};

// Command name to the character it stands for. \epsilon is the lunate form and
// \varepsilon the open one, as in TeX; \lvert and \lVert are the delimiter bars.
constexpr Entry entries[] = {
    {u"alpha", u"α"}, {u"beta", u"β"}, {u"gamma", u"γ"}, {u"delta", u"δ"}, {u"epsilon", u"ϵ"},
    {u"varepsilon", u"ε"}, {u"zeta", u"ζ"}, {u"eta", u"η"}, {u"theta", u"θ"}, {u"vartheta", u"ϑ"},
    {u"iota", u"ι"}, {u"kappa", u"κ"}, {u"lambda", u"λ"}, {u"mu", u"μ"}, {u"nu", u"ν"}, {u"xi", u"ξ"},
    {u"pi", u"π"}, {u"varpi", u"ϖ"}, {u"rho", u"ρ"}, {u"varrho", u"ϱ"}, {u"sigma", u"σ"}, {u"varsigma", u"ς"},
    {u"tau", u"τ"}, {u"upsilon", u"υ"}, {u"phi", u"ϕ"}, {u"varphi", u"φ"}, {u"chi", u"χ"}, {u"psi", u"ψ"},
    {u"omega", u"ω"}, {u"Gamma", u"Γ"}, {u"Delta", u"Δ"}, {u"Theta", u"Θ"}, {u"Lambda", u"Λ"}, {u"Xi", u"Ξ"},
    {u"Pi", u"Π"}, {u"Sigma", u"Σ"}, {u"Upsilon", u"Υ"}, {u"Phi", u"Φ"}, {u"Psi", u"Ψ"}, {u"Omega", u"Ω"},
    {u"times", u"×"}, {u"div", u"÷"}, {u"cdot", u"⋅"}, {u"pm", u"±"}, {u"mp", u"∓"}, {u"ast", u"∗"},
    {u"star", u"⋆"}, {u"circ", u"∘"}, {u"bullet", u"∙"}, {u"leq", u"≤"}, {u"le", u"≤"}, {u"geq", u"≥"},
    {u"ge", u"≥"}, {u"neq", u"≠"}, {u"ne", u"≠"}, {u"approx", u"≈"}, {u"equiv", u"≡"}, {u"sim", u"∼"},
    {u"simeq", u"≃"}, {u"cong", u"≅"}, {u"propto", u"∝"}, {u"ll", u"≪"}, {u"gg", u"≫"}, {u"to", u"→"},
    {u"rightarrow", u"→"}, {u"leftarrow", u"←"}, {u"Rightarrow", u"⇒"}, {u"Leftarrow", u"⇐"},
    {u"leftrightarrow", u"↔"}, {u"Leftrightarrow", u"⇔"}, {u"mapsto", u"↦"}, {u"uparrow", u"↑"},
    {u"downarrow", u"↓"}, {u"infty", u"∞"}, {u"partial", u"∂"}, {u"nabla", u"∇"}, {u"in", u"∈"},
    {u"notin", u"∉"}, {u"ni", u"∋"}, {u"subset", u"⊂"}, {u"subseteq", u"⊆"}, {u"supset", u"⊃"},
    {u"supseteq", u"⊇"}, {u"cup", u"∪"}, {u"cap", u"∩"}, {u"setminus", u"∖"}, {u"oplus", u"⊕"},
    {u"ominus", u"⊖"}, {u"otimes", u"⊗"}, {u"oslash", u"⊘"}, {u"odot", u"⊙"}, {u"forall", u"∀"},
    {u"exists", u"∃"}, {u"nexists", u"∄"}, {u"emptyset", u"∅"}, {u"varnothing", u"∅"}, {u"neg", u"¬"},
    {u"lnot", u"¬"}, {u"land", u"∧"}, {u"lor", u"∨"}, {u"wedge", u"∧"}, {u"vee", u"∨"}, {u"therefore", u"∴"},
    {u"because", u"∵"}, {u"subsetneq", u"⊊"}, {u"supsetneq", u"⊋"}, {u"perp", u"⟂"}, {u"bot", u"⊥"},
    {u"top", u"⊤"}, {u"parallel", u"∥"}, {u"mid", u"∣"}, {u"nmid", u"∤"}, {u"vdash", u"⊢"}, {u"models", u"⊨"},
    {u"surd", u"√"}, {u"updownarrow", u"↕"}, {u"nearrow", u"↗"}, {u"searrow", u"↘"}, {u"swarrow", u"↙"},
    {u"nwarrow", u"↖"}, {u"hookrightarrow", u"↪"}, {u"hookleftarrow", u"↩"}, {u"twoheadrightarrow", u"↠"},
    {u"longleftarrow", u"⟵"}, {u"longrightarrow", u"⟶"}, {u"longleftrightarrow", u"⟷"},
    {u"Longleftarrow", u"⟸"}, {u"Longrightarrow", u"⟹"}, {u"Longleftrightarrow", u"⟺"}, {u"angle", u"∠"},
    {u"triangle", u"△"}, {u"square", u"□"}, {u"cdots", u"⋯"}, {u"ldots", u"…"}, {u"dots", u"…"},
    {u"vdots", u"⋮"}, {u"ddots", u"⋱"}, {u"prime", u"′"}, {u"langle", u"⟨"}, {u"rangle", u"⟩"},
    {u"vert", u"|"}, {u"Vert", u"‖"}, {u"lfloor", u"⌊"}, {u"rfloor", u"⌋"}, {u"lceil", u"⌈"},
    {u"rceil", u"⌉"}, {u"lbrace", u"{"}, {u"rbrace", u"}"}, {u"backslash", u"\\"}, {u"hbar", u"ℏ"},
    {u"ell", u"ℓ"}, {u"Re", u"ℜ"}, {u"Im", u"ℑ"}, {u"aleph", u"ℵ"}, {u"wp", u"℘"}, {u"degree", u"°"},
    {u"S", u"§"}, {u"P", u"¶"}, {u"dagger", u"†"}, {u"ddagger", u"‡"}, {u"Bumpeq", u"≎"}, {u"Cap", u"⋒"}, {u"Cup", u"⋓"}, {u"Doteq", u"≑"},
    {u"Downarrow", u"⇓"}, {u"Finv", u"Ⅎ"}, {u"Game", u"⅁"}, {u"Join", u"⋈"}, {u"Lleftarrow", u"⇚"},
    {u"Lsh", u"↰"}, {u"Rrightarrow", u"⇛"}, {u"Rsh", u"↱"}, {u"Subset", u"⋐"}, {u"Supset", u"⋑"},
    {u"Uparrow", u"⇑"}, {u"Updownarrow", u"⇕"}, {u"Vdash", u"⊩"}, {u"Vvdash", u"⊪"}, {u"amalg", u"⨿"},
    {u"approxeq", u"≊"}, {u"asymp", u"≍"}, {u"backepsilon", u"∍"}, {u"backsim", u"∽"}, {u"backsimeq", u"⋍"},
    {u"barwedge", u"⊼"}, {u"beth", u"ℶ"}, {u"between", u"≬"}, {u"bigodot", u"⨀"}, {u"bigoplus", u"⨁"},
    {u"bigotimes", u"⨂"}, {u"bigsqcup", u"⨆"}, {u"biguplus", u"⨄"}, {u"bigvee", u"⋁"}, {u"bigwedge", u"⋀"},
    {u"bowtie", u"⋈"}, {u"boxdot", u"⊡"}, {u"boxminus", u"⊟"}, {u"boxplus", u"⊞"}, {u"boxtimes", u"⊠"},
    {u"bumpeq", u"≏"}, {u"cdotp", u"⋅"}, {u"centerdot", u"⋅"}, {u"circeq", u"≗"}, {u"circlearrowleft", u"↺"},
    {u"circlearrowright", u"↻"}, {u"circledast", u"⊛"}, {u"circledcirc", u"⊚"}, {u"circleddash", u"⊝"},
    {u"complement", u"∁"}, {u"curlyeqprec", u"⋞"}, {u"curlyeqsucc", u"⋟"}, {u"curlyvee", u"⋎"},
    {u"curlywedge", u"⋏"}, {u"curvearrowleft", u"↶"}, {u"curvearrowright", u"↷"}, {u"daleth", u"ℸ"},
    {u"dashleftarrow", u"⇠"}, {u"dashrightarrow", u"⇢"}, {u"dashv", u"⊣"}, {u"diamond", u"⋄"},
    {u"digamma", u"ϝ"}, {u"divideontimes", u"⋇"}, {u"doteq", u"≐"}, {u"doteqdot", u"≑"}, {u"dotplus", u"∔"},
    {u"doublebarwedge", u"⩞"}, {u"doublecap", u"⋒"}, {u"doublecup", u"⋓"}, {u"downdownarrows", u"⇊"},
    {u"downharpoonleft", u"⇃"}, {u"downharpoonright", u"⇂"}, {u"eqcirc", u"≖"}, {u"eqsim", u"≂"},
    {u"eqslantgtr", u"⪖"}, {u"eqslantless", u"⪕"}, {u"fallingdotseq", u"≒"}, {u"geqq", u"≧"},
    {u"geqslant", u"⩾"}, {u"gets", u"←"}, {u"ggg", u"⋙"}, {u"gggtr", u"⋙"}, {u"gimel", u"ℷ"},
    {u"gnapprox", u"⪊"}, {u"gneq", u"⪈"}, {u"gneqq", u"≩"}, {u"gnsim", u"⋧"}, {u"gtrapprox", u"⪆"},
    {u"gtrdot", u"⋗"}, {u"gtreqless", u"⋛"}, {u"gtreqqless", u"⪌"}, {u"gtrless", u"≷"}, {u"gtrsim", u"≳"},
    {u"hslash", u"ℏ"}, {u"imageof", u"⊷"}, {u"intercal", u"⊺"}, {u"intop", u"∫"}, {u"lVert", u"‖"},
    {u"leadsto", u"⇝"}, {u"leftarrowtail", u"↢"}, {u"leftharpoondown", u"↽"}, {u"leftharpoonup", u"↼"},
    {u"leftleftarrows", u"⇇"}, {u"leftrightarrows", u"⇆"}, {u"leftrightharpoons", u"⇋"},
    {u"leftrightsquigarrow", u"↭"}, {u"leftthreetimes", u"⋋"}, {u"leqq", u"≦"}, {u"leqslant", u"⩽"},
    {u"lessapprox", u"⪅"}, {u"lessdot", u"⋖"}, {u"lesseqgtr", u"⋚"}, {u"lesseqqgtr", u"⪋"},
    {u"lessgtr", u"≶"}, {u"lesssim", u"≲"}, {u"lhd", u"⊲"}, {u"lll", u"⋘"}, {u"llless", u"⋘"},
    {u"lnapprox", u"⪉"}, {u"lneq", u"⪇"}, {u"lneqq", u"≨"}, {u"lnsim", u"⋦"}, {u"looparrowleft", u"↫"},
    {u"looparrowright", u"↬"}, {u"ltimes", u"⋉"}, {u"lvert", u"|"}, {u"measuredangle", u"∡"}, {u"mho", u"℧"},
    {u"multimap", u"⊸"}, {u"nLeftarrow", u"⇍"}, {u"nLeftrightarrow", u"⇎"}, {u"nRightarrow", u"⇏"},
    {u"nVDash", u"⊯"}, {u"nVdash", u"⊮"}, {u"ncong", u"≆"}, {u"ngeq", u"≱"}, {u"ngtr", u"≯"},
    {u"nleftarrow", u"↚"}, {u"nleftrightarrow", u"↮"}, {u"nleq", u"≰"}, {u"nless", u"≮"},
    {u"nparallel", u"∦"}, {u"nprec", u"⊀"}, {u"npreceq", u"⋠"}, {u"nrightarrow", u"↛"}, {u"nsim", u"≁"},
    {u"nsubseteq", u"⊈"}, {u"nsucc", u"⊁"}, {u"nsucceq", u"⋡"}, {u"nsupseteq", u"⊉"},
    {u"ntriangleleft", u"⋪"}, {u"ntrianglelefteq", u"⋬"}, {u"ntriangleright", u"⋫"},
    {u"ntrianglerighteq", u"⋭"}, {u"nvDash", u"⊭"}, {u"nvdash", u"⊬"}, {u"oiiint", u"∰"}, {u"oiint", u"∯"},
    {u"omicron", u"ο"}, {u"origof", u"⊶"}, {u"owns", u"∋"}, {u"pitchfork", u"⋔"}, {u"prec", u"≺"},
    {u"precapprox", u"⪷"}, {u"preccurlyeq", u"≼"}, {u"preceq", u"⪯"}, {u"precnapprox", u"⪹"},
    {u"precneqq", u"⪵"}, {u"precnsim", u"⋨"}, {u"precsim", u"≾"}, {u"rVert", u"‖"}, {u"restriction", u"↾"},
    {u"rhd", u"⊳"}, {u"rightarrowtail", u"↣"}, {u"rightharpoondown", u"⇁"}, {u"rightharpoonup", u"⇀"},
    {u"rightleftarrows", u"⇄"}, {u"rightleftharpoons", u"⇌"}, {u"rightrightarrows", u"⇉"},
    {u"rightsquigarrow", u"⇝"}, {u"rightthreetimes", u"⋌"}, {u"risingdotseq", u"≓"}, {u"rtimes", u"⋊"},
    {u"rvert", u"|"}, {u"shortmid", u"∣"}, {u"shortparallel", u"∥"}, {u"smallint", u"∫"},
    {u"smallsetminus", u"∖"}, {u"sphericalangle", u"∢"}, {u"sqcap", u"⊓"}, {u"sqcup", u"⊔"},
    {u"sqsubset", u"⊏"}, {u"sqsubseteq", u"⊑"}, {u"sqsupset", u"⊐"}, {u"sqsupseteq", u"⊒"},
    {u"subseteqq", u"⫅"}, {u"subsetneqq", u"⫋"}, {u"succ", u"≻"}, {u"succapprox", u"⪸"},
    {u"succcurlyeq", u"≽"}, {u"succeq", u"⪰"}, {u"succnapprox", u"⪺"}, {u"succneqq", u"⪶"},
    {u"succnsim", u"⋩"}, {u"succsim", u"≿"}, {u"supseteqq", u"⫆"}, {u"supsetneqq", u"⫌"},
    {u"thickapprox", u"≈"}, {u"thicksim", u"∼"}, {u"trianglelefteq", u"⊴"}, {u"triangleq", u"≜"},
    {u"trianglerighteq", u"⊵"}, {u"twoheadleftarrow", u"↞"}, {u"unlhd", u"⊴"}, {u"unrhd", u"⊵"},
    {u"upharpoonleft", u"↿"}, {u"upharpoonright", u"↾"}, {u"uplus", u"⊎"}, {u"upuparrows", u"⇈"},
    {u"vDash", u"⊨"}, {u"varkappa", u"ϰ"}, {u"varpropto", u"∝"}, {u"vartriangleleft", u"⊲"},
    {u"vartriangleright", u"⊳"}, {u"varvdots", u"⋮"}, {u"veebar", u"⊻"}, {u"wr", u"≀"},
};

} // namespace

// Returns a reference to the one shared table, so a caller that only reads it copies nothing.
const QHash<QString, QString>& map()
{
    // The lambda fills a local hash and hands it over finished, so the static can be const and no
    // caller sees it half filled.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // Room for the whole array at once, so the hash need not grow and rehash while it is
        // filled.
        t.reserve(int(std::size(entries)));
        // QHash::insert replaces the value of a key it already holds, so if a name stood twice in
        // the array, the later line would count here.
        for (const Entry& e : entries)
            t.insert(QString::fromUtf16(e.name), QString::fromUtf16(e.text));
        return t;
    }();
    return table;
}

// Takes a view, so a caller can look up a slice of a longer text without making a QString first,
// which a lookup in map() would need. The array tells names apart by case, as gamma is γ and Gamma
// is Γ, so the name must keep its case.
const QString* symbol(QStringView name)
{
    static const NameTable<QString> table = [] {
        NameTable<QString> t;
        // The key is a view of the literal itself. Literals last as long as the program, so the
        // view stays valid however long the table lives.
        for (const Entry& e : entries)
            t.insert(QStringView(e.name), QString::fromUtf16(e.text));
        return t;
    }();
    // The result is a pointer so that an unknown name can be told from a known one; test it before
    // reading through it.
    return table.find(name);
}

// Asks the same set as the overload without arguments, but flattened into one short string that is
// searched from end to end, so a test needs neither a QString nor a hash. For \sum a \leq b the
// text ≤ is found and gives true, while × is not in the set and gives false.
bool stopsNaryBody(QStringView text)
{
    // All of them single characters.
    static const std::u16string stops = [] {
        std::u16string all;
        // The set is walked in no fixed order, which does no harm because only membership is
        // asked. Just the first UTF-16 unit of an entry is taken, so an entry must be one unit
        // long: adding ":=" would make a plain colon match.
        for (const QString& s : stopsNaryBody())
            all += char16_t(s.at(0).unicode());
        return all;
    }();
    // The size is tested first, so an empty text gives false before at(0) is reached. A longer
    // text gives false too, and so does a single character outside the basic plane, since it takes
    // two units.
    return text.size() == 1 && stops.find(char16_t(text.at(0).unicode())) != std::u16string::npos;
}

// The one place where the signs are listed. The overload above fills its string from here on its
// first call, so a sign added here reaches both.
const QSet<QString>& stopsNaryBody()
{
    // The entries are characters, so each command that maps to one of them counts: \to and
    // \rightarrow both give U+2192. Product signs such as × and ⋅ are not listed and therefore
    // stay inside the operand.
    static const QSet<QString> set = {
        QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("="), QStringLiteral("<"),
        QStringLiteral(">"), QStringLiteral("\u2264"), QStringLiteral("\u2265"), QStringLiteral("\u2260"),
        QStringLiteral("\u2248"), QStringLiteral("\u2261"), QStringLiteral("\u2192"), QStringLiteral("\u21D2"),
        QStringLiteral("\u2194"), QStringLiteral("\u21D4"), QStringLiteral("\u00B1"), QStringLiteral("\u2213"),
    };
    return set;
}

} // namespace LaTeXSymbols
