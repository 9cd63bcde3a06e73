#include "formats/LaTeXParser.h"

#include "formats/LaTeXSymbols.h"
#include "formats/NameTable.h"

namespace {

enum class Family {
    fraction,
    sqrt,
    left,
    right,
    begin,
    end,
    textMode,     // \text and friends: upright, spaces kept
    mathRoman,    // \mathrm, \operatorname: upright, spaces ignored as in math mode
    font,         // bold, calligraphic ...: upright, the font itself is lost
    mathbb,
    accent,
    overbar,
    underbar,
    nary,
    limitFunction,
    function,
    dropped,
    discardGroup, // \hspace, \vspace
    keepContent,  // decoration dropped, content kept
    pmod,
    overset,
    underset,
    xarrow,
    discardAll,   // \color, \tag, \label
    colourGroup,  // \textcolor, \colorbox
    fcolorbox,
    bbox,
    negation,     // \not before a relation
    word,         // an upright operator word without arguments (\bmod)
};

struct Command
{
    Family family;
    QString text; // accent character, large-operator character, display name, arrow
};

const NameTable<Command>& commands()
{
    static const NameTable<Command> table = [] {
        NameTable<Command> t;
        auto add = [&t](std::initializer_list<const char*> names, Family family, const QString& text = {}) {
            for (const char* n : names)
                t.insert(QString::fromLatin1(n), Command{family, text});
        };
        add({"frac", "dfrac", "tfrac", "cfrac"}, Family::fraction);
        add({"sqrt"}, Family::sqrt);
        add({"left"}, Family::left);
        add({"right"}, Family::right);
        add({"begin"}, Family::begin);
        add({"end"}, Family::end);
        add({"text", "textrm", "mbox", "textbf"}, Family::textMode);
        add({"mathrm", "operatorname"}, Family::mathRoman);
        add({"mathbf", "boldsymbol", "bm", "mathcal", "mathit", "mathsf", "mathtt"}, Family::font);
        add({"mathbb"}, Family::mathbb);
        add({"hat", "widehat"}, Family::accent, QStringLiteral("\u0302"));
        add({"vec", "overrightarrow"}, Family::accent, QStringLiteral("\u20D7"));
        add({"tilde", "widetilde"}, Family::accent, QStringLiteral("\u0303"));
        add({"dot"}, Family::accent, QStringLiteral("\u0307"));
        add({"ddot"}, Family::accent, QStringLiteral("\u0308"));
        add({"check"}, Family::accent, QStringLiteral("\u030C"));
        add({"breve"}, Family::accent, QStringLiteral("\u0306"));
        add({"acute"}, Family::accent, QStringLiteral("\u0301"));
        add({"grave"}, Family::accent, QStringLiteral("\u0300"));
        add({"bar", "overline"}, Family::overbar);
        add({"underline"}, Family::underbar);
        add({"sum"}, Family::nary, QStringLiteral("\u2211"));
        add({"prod"}, Family::nary, QStringLiteral("\u220F"));
        add({"coprod"}, Family::nary, QStringLiteral("\u2210"));
        add({"int"}, Family::nary, QStringLiteral("\u222B"));
        add({"iint"}, Family::nary, QStringLiteral("\u222C"));
        add({"iiint"}, Family::nary, QStringLiteral("\u222D"));
        add({"oint"}, Family::nary, QStringLiteral("\u222E"));
        add({"bigcup"}, Family::nary, QStringLiteral("\u22C3"));
        add({"bigcap"}, Family::nary, QStringLiteral("\u22C2"));
        for (const char* n : {"lim", "max", "min", "sup", "inf", "det", "gcd", "arg", "deg", "dim", "ker", "hom"})
            add({n}, Family::limitFunction, QString::fromLatin1(n));
        add({"limsup"}, Family::limitFunction, QStringLiteral("lim sup"));
        add({"liminf"}, Family::limitFunction, QStringLiteral("lim inf"));
        for (const char* n : {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh",
                              "cosh", "tanh", "coth", "log", "ln", "lg", "exp"})
            add({n}, Family::function, QString::fromLatin1(n));
        add({"quad", "qquad", "enspace", "space", "displaystyle", "textstyle", "scriptstyle", "limits",
             "nolimits", "nonumber", "big", "Big", "bigl", "bigr", "Bigl", "Bigr", "middle", "!", ",", ";", ":",
             "/", "@"},
            Family::dropped);
        add({"hspace", "vspace"}, Family::discardGroup);
        add({"underbrace", "overbrace", "boxed", "cancel", "bcancel", "xcancel", "sout", "ce", "pu"},
            Family::keepContent);
        add({"pmod"}, Family::pmod);
        add({"overset", "stackrel"}, Family::overset);
        add({"underset"}, Family::underset);
        add({"xrightarrow"}, Family::xarrow, QStringLiteral("\u27F6"));
        add({"xleftarrow"}, Family::xarrow, QStringLiteral("\u27F5"));
        add({"color", "tag", "label"}, Family::discardAll);
        add({"textcolor", "colorbox"}, Family::colourGroup);
        add({"fcolorbox"}, Family::fcolorbox);
        add({"bbox"}, Family::bbox);
        add({"not"}, Family::negation);
        add({"bmod"}, Family::word, QStringLiteral("mod"));
        return t;
    }();
    return table;
}

// The text a spacing command stands for inside upright text; nothing for other commands.
std::optional<QString> spacingName(const QString& name)
{
    if (name == u" " || name == u";" || name == u":")
        return QStringLiteral(" ");
    if (name == u",")
        return QStringLiteral("\u2009");
    return std::nullopt;
}

// Every character through the blackboard table, or nothing when one is not in it.
std::optional<QString> blackboard(const QString& text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'R': out += u'\u211D'; break;
        case u'C': out += u'\u2102'; break;
        case u'N': out += u'\u2115'; break;
        case u'Z': out += u'\u2124'; break;
        case u'Q': out += u'\u211A'; break;
        case u'P': out += u'\u2119'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

bool isControlWord(const LaTeXToken& t)
{
    return t.kind == LaTeXToken::Kind::command && !t.text.isEmpty() && LaTeXLexer::isLetter(t.text);
}

} // namespace

// Counts the nesting of terms and commands for the duration of one call.
struct LaTeXParser::DepthGuard
{
    explicit DepthGuard(LaTeXParser& p) : parser(p) { ++parser.m_depth; }
    ~DepthGuard() { --parser.m_depth; }
    bool tooDeep() const { return parser.m_depth > maxDepth; }
    LaTeXParser& parser;
};

MathNode LaTeXParser::parse(const QString& text)
{
    m_text = text;
    m_tokens = LaTeXLexer::tokens(text);
    m_index = 0;
    m_warnings.clear();
    m_depth = 0;
    m_depthWarned = false;

    // The top level never gives up on the rest of the text: a stray "}" or "&" is skipped
    // and "\\" starts a new line of an equation array.
    std::vector<MathNode> lines;
    std::vector<MathNode> items;
    while (!atEnd()) {
        const Kind k = token().kind;
        if (k == Kind::closeBrace || k == Kind::ampersand) {
            ++m_index;
            continue;
        }
        if (k == Kind::rowBreak) {
            ++m_index;
            lines.push_back(MathNode::row(std::move(items)));
            items.clear();
            continue;
        }
        appendTerm(items);
    }
    if (lines.empty())
        return MathNode::row(std::move(items));
    if (!items.empty())
        lines.push_back(MathNode::row(std::move(items)));
    if (lines.size() == 1)
        return std::move(lines.front());
    std::vector<MathNode> one;
    one.push_back(MathNode::eqArray(std::move(lines)));
    return MathNode::row(std::move(one));
}

// Reads one term into items; when nothing came and nothing was consumed, skips a token so
// that every loop over terms moves on.
void LaTeXParser::appendTerm(std::vector<MathNode>& items)
{
    const qsizetype before = m_index;
    if (std::optional<MathNode> term = parseTerm())
        items.push_back(std::move(*term));
    else if (m_index == before)
        ++m_index;
}

MathNode LaTeXParser::parseSequence()
{
    std::vector<MathNode> items;
    items.reserve(4);
    while (!atEnd()) {
        const Kind k = token().kind;
        if (k == Kind::closeBrace || k == Kind::ampersand || k == Kind::rowBreak)
            break;
        appendTerm(items);
    }
    return MathNode::row(std::move(items));
}

// \limits and \nolimits between an operator and its scripts change only where the
// limits are drawn; skipping them keeps the scripts attached.
void LaTeXParser::skipLimitControls()
{
    while (tokenIsCommand(QLatin1StringView("limits")) || tokenIsCommand(QLatin1StringView("nolimits")))
        ++m_index;
}

std::optional<MathNode> LaTeXParser::parseTerm()
{
    DepthGuard guard(*this);
    if (guard.tooDeep()) {
        skipDeepGroup();
        return std::nullopt;
    }
    std::optional<MathNode> base = parseAtom(true);
    if (!base)
        return std::nullopt;

    std::optional<MathNode> sub;
    std::optional<MathNode> sup;
    while (!atEnd()) {
        skipLimitControls();
        if (tokenIs(Kind::superscript)) {
            ++m_index;
            sup = parseGroup();
        } else if (tokenIs(Kind::subMark)) {
            ++m_index;
            sub = parseGroup();
        } else {
            break;
        }
    }

    if (base->kind() == MathNode::Kind::nary) {
        MathNode body = parseNaryBody();
        return MathNode::nary(base->text(), std::move(sub), std::move(sup), std::move(body));
    }
    if (!sub && !sup)
        return base;
    return MathNode::script(std::move(*base), std::move(sub), std::move(sup));
}

std::optional<MathNode> LaTeXParser::parseAtom(bool gather)
{
    if (atEnd())
        return std::nullopt;
    const LaTeXToken& t = token();
    switch (t.kind) {
    case Kind::character: {
        ++m_index;
        if (!gather || !(LaTeXLexer::isLetter(t.text) || LaTeXLexer::isNumber(t.text)))
            return MathNode::run(t.text);
        // Letters and digits written together are one run: "2x", "x12". Taken from the
        // source in one piece when nothing stands between them there.
        const qsizetype first = m_index - 1;
        bool contiguous = true;
        while (!atEnd() && token().kind == Kind::character
               && (LaTeXLexer::isLetter(token().text) || LaTeXLexer::isNumber(token().text))) {
            contiguous = contiguous && token().begin == m_tokens[m_index - 1].end
                         && token().end - token().begin == token().text.size();
            ++m_index;
        }
        if (m_index - first == 1)
            return MathNode::run(t.text);
        if (contiguous && t.end - t.begin == t.text.size())
            return MathNode::run(m_text.mid(t.begin, m_tokens[m_index - 1].end - t.begin));
        QString text;
        for (qsizetype i = first; i < m_index; ++i)
            text += m_tokens[i].text;
        return MathNode::run(text);
    }
    case Kind::command: {
        const QString name = t.text;
        ++m_index;
        return parseCommand(name);
    }
    case Kind::closeBrace:
    case Kind::ampersand:
    case Kind::rowBreak:
        return std::nullopt;
    case Kind::superscript:
    case Kind::subMark:
        ++m_index;
        return std::nullopt;
    case Kind::openBrace:
        ++m_index;
        return parseBracedRest();
    }
    return std::nullopt;
}

// The rest of a braced group after its "{", with the "}". A "\\" inside stacks the
// group's own lines (\substack{i<n\\j<m}); only one at the top level splits the formula.
MathNode LaTeXParser::parseBracedRest()
{
    MathNode seq = parseSequence();
    std::vector<MathNode> lines;
    while (tokenIs(Kind::rowBreak)) {
        ++m_index;
        lines.push_back(std::move(seq));
        seq = parseSequence();
    }
    if (tokenIs(Kind::closeBrace))
        ++m_index;
    if (lines.empty())
        return seq;
    if (!seq.isEmptyRow())
        lines.push_back(std::move(seq));
    if (lines.size() == 1)
        return std::move(lines.front());
    return MathNode::eqArray(std::move(lines));
}

// A braced group, or else one token as TeX reads an argument: one character, or one
// command with its own arguments (\frac12 is one half, x^2y is x squared times y).
MathNode LaTeXParser::parseGroup()
{
    if (tokenIs(Kind::openBrace)) {
        ++m_index;
        return parseBracedRest();
    }
    std::optional<MathNode> atom = parseAtom(false);
    return atom ? std::move(*atom) : MathNode();
}

std::optional<MathNode> LaTeXParser::parseOptionalArgument()
{
    if (atEnd() || !token().isCharacter(QLatin1StringView("[")))
        return std::nullopt;
    ++m_index;
    std::vector<MathNode> items;
    while (!atEnd() && !token().isCharacter(QLatin1StringView("]"))) {
        appendTerm(items);
    }
    if (!atEnd())
        ++m_index; // the "]"
    return MathNode::row(std::move(items));
}

QString LaTeXParser::parseRawGroupText(bool keepSpaces, bool symbols)
{
    if (atEnd())
        return {};
    const LaTeXToken& first = token();
    if (first.kind == Kind::character) {
        ++m_index;
        return first.text;
    }
    if (first.kind != Kind::openBrace)
        return {};

    // In text mode spaces count: the lexer dropped them, so they are read back from the
    // source between the tokens (a run of blanks is one space, a tie a no-break space,
    // a comment nothing, and blanks after a control word belong to the word).
    QString out;
    qsizetype gapStart = first.end;
    bool afterControlWord = false;
    auto appendGap = [&](qsizetype gapEnd) {
        if (!keepSpaces)
            return;
        bool space = false;
        for (qsizetype j = gapStart; j < gapEnd; ++j) {
            const QChar c = m_text[j];
            if (c == u'%') {
                while (j < gapEnd && m_text[j] != u'\n')
                    ++j;
                continue; // the line feed ending a comment is no space
            }
            if (c == u'~') {
                if (space)
                    out += u' ';
                space = false;
                out += QChar(0x00A0);
                afterControlWord = false;
            } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                if (!afterControlWord)
                    space = true;
            }
        }
        if (space)
            out += u' ';
    };

    ++m_index;
    int depth = 0;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        appendGap(t.begin);
        gapStart = t.end;
        ++m_index;
        switch (t.kind) {
        case Kind::openBrace:
            ++depth;
            break;
        case Kind::closeBrace:
            if (depth == 0)
                return out;
            --depth;
            break;
        case Kind::character:
            out += t.text;
            break;
        case Kind::command:
            if (std::optional<QString> space = spacingName(t.text)) {
                out += *space;
            } else if (symbols) {
                // \mathbf{\nabla}: the symbol in the group's style rather than nothing.
                if (const QString* symbol = LaTeXSymbols::symbol(t.text))
                    out += *symbol;
            }
            break;
        default:
            break; // scripts, "&" and "\\" are dropped
        }
        afterControlWord = isControlWord(t);
    }
    return out;
}

void LaTeXParser::skipRawGroup()
{
    (void)parseRawGroupText(false);
}

// Past the nesting bound: drop the rest of the innermost group (up to its "}", or an
// "&", "\\", \right or \end at its own level) so the enclosing levels resume there.
void LaTeXParser::skipDeepGroup()
{
    if (!m_depthWarned) {
        m_warnings.append(depthWarning());
        m_depthWarned = true;
    }
    int depth = 0;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        if (depth == 0
            && (t.kind == Kind::closeBrace || t.kind == Kind::ampersand || t.kind == Kind::rowBreak
                || t.isCommand(QLatin1StringView("right")) || t.isCommand(QLatin1StringView("end"))))
            return;
        if (t.kind == Kind::openBrace)
            ++depth;
        else if (t.kind == Kind::closeBrace)
            --depth;
        ++m_index;
    }
}

std::optional<MathNode> LaTeXParser::parseCommand(const QString& name)
{
    DepthGuard guard(*this);
    if (guard.tooDeep()) {
        skipDeepGroup();
        return std::nullopt;
    }

    const Command* found = commands().find(name);
    if (!found) {
        if (const QString* symbol = LaTeXSymbols::symbol(name))
            return MathNode::run(*symbol);
        m_warnings.append(QLatin1Char('\\') + name);
        if (tokenIs(Kind::openBrace))
            return parseGroup();
        return std::nullopt;
    }

    const Command& cmd = *found;
    switch (cmd.family) {
    case Family::fraction: {
        MathNode num = parseGroup();
        MathNode den = parseGroup();
        return MathNode::fraction(std::move(num), std::move(den));
    }
    case Family::sqrt: {
        std::optional<MathNode> degree = parseOptionalArgument();
        MathNode base = parseGroup();
        return MathNode::radical(std::move(degree), std::move(base));
    }
    case Family::left:
        return parseDelimited();
    case Family::right:
        if (tokenIs(Kind::character))
            ++m_index;
        return std::nullopt;
    case Family::begin:
        return parseEnvironment();
    case Family::end:
        skipRawGroup();
        return std::nullopt;
    case Family::textMode:
        return MathNode::roman(parseRawGroupText(true));
    case Family::mathRoman:
        // \operatorname* only moves the limits.
        if (name == u"operatorname" && !atEnd() && token().isCharacter(QLatin1StringView("*")))
            ++m_index;
        return MathNode::roman(parseRawGroupText(false, true));
    case Family::font:
        return MathNode::roman(parseRawGroupText(false, true));
    case Family::mathbb: {
        const QString t = parseRawGroupText(false, true);
        if (std::optional<QString> b = blackboard(t))
            return MathNode::run(*b);
        return MathNode::roman(t);
    }
    case Family::accent:
        return MathNode::accent(cmd.text, parseGroup());
    case Family::overbar:
        return MathNode::bar(parseGroup(), false);
    case Family::underbar:
        return MathNode::bar(parseGroup(), true);
    case Family::nary:
        return MathNode::nary(cmd.text, std::nullopt, std::nullopt, MathNode());
    case Family::limitFunction: {
        skipLimitControls();
        if (tokenIs(Kind::subMark)) {
            ++m_index;
            MathNode limit = parseGroup();
            MathNode argument = parseFunctionArgument();
            return MathNode::function(MathNode::limLow(MathNode::roman(cmd.text), std::move(limit)),
                                      std::move(argument));
        }
        MathNode argument = parseFunctionArgument();
        if (argument.isEmptyRow())
            return MathNode::roman(cmd.text);
        return MathNode::function(MathNode::roman(cmd.text), std::move(argument));
    }
    case Family::function: {
        MathNode argument = parseFunctionArgument();
        if (argument.isEmptyRow())
            return MathNode::roman(cmd.text);
        return MathNode::function(MathNode::roman(cmd.text), std::move(argument));
    }
    case Family::dropped:
        return std::nullopt;
    case Family::discardGroup:
        skipRawGroup();
        return std::nullopt;
    case Family::keepContent:
        return parseGroup();
    case Family::pmod: {
        std::vector<MathNode> items;
        items.push_back(MathNode::roman(QStringLiteral("mod ")));
        items.push_back(parseGroup());
        return MathNode::delimited(QStringLiteral("("), QStringLiteral(")"), MathNode::row(std::move(items)));
    }
    case Family::overset:
    case Family::underset: {
        MathNode limit = parseGroup();
        MathNode base = parseGroup();
        return cmd.family == Family::overset ? MathNode::limUpp(std::move(base), std::move(limit))
                                             : MathNode::limLow(std::move(base), std::move(limit));
    }
    case Family::xarrow: {
        std::optional<MathNode> below = parseOptionalArgument();
        MathNode above = parseGroup();
        MathNode node = MathNode::run(cmd.text);
        if (!above.isEmptyRow())
            node = MathNode::limUpp(std::move(node), std::move(above));
        if (below && !below->isEmptyRow())
            node = MathNode::limLow(std::move(node), std::move(*below));
        return node;
    }
    case Family::discardAll:
        (void)parseOptionalArgument();
        skipRawGroup();
        return std::nullopt;
    case Family::colourGroup:
        skipRawGroup();
        return parseGroup();
    case Family::fcolorbox:
        skipRawGroup();
        skipRawGroup();
        return parseGroup();
    case Family::bbox:
        (void)parseOptionalArgument();
        return parseGroup();
    case Family::negation: {
        // The slash goes over the relation that follows: its negated character where
        // Unicode has one (≠, ∉, ≢), else the relation with a combining long solidus.
        std::optional<QString> relation;
        if (tokenIs(Kind::character)) {
            relation = token().text;
        } else if (tokenIs(Kind::command)) {
            if (const QString* symbol = LaTeXSymbols::symbol(token().text))
                relation = *symbol;
        }
        if (!relation) {
            m_warnings.append(QLatin1Char('\\') + name);
            return std::nullopt;
        }
        ++m_index;
        return MathNode::run((*relation + QChar(0x0338)).normalized(QString::NormalizationForm_C));
    }
    case Family::word:
        return MathNode::roman(cmd.text);
    }
    return std::nullopt;
}

MathNode LaTeXParser::parseFunctionArgument()
{
    if (atEnd())
        return {};
    const LaTeXToken& t = token();
    const bool takes = t.kind == Kind::character || t.kind == Kind::openBrace
                       || (t.kind == Kind::command && t.text != u"right");
    if (!takes)
        return {};
    std::optional<MathNode> term = parseTerm();
    return term ? std::move(*term) : MathNode();
}

MathNode LaTeXParser::parseDelimited()
{
    const QString open = parseDelimiterCharacter().value_or(QString());
    std::vector<MathNode> items;
    while (!atEnd() && !token().isCommand(QLatin1StringView("right"))) {
        appendTerm(items);
    }
    QString close;
    if (!atEnd()) {
        ++m_index; // \right
        close = parseDelimiterCharacter().value_or(QString());
    }
    return MathNode::delimited(open, close, MathNode::row(std::move(items)));
}

std::optional<QString> LaTeXParser::parseDelimiterCharacter()
{
    if (atEnd())
        return std::nullopt;
    const LaTeXToken& t = token();
    if (t.kind == Kind::character) {
        ++m_index;
        if (t.text == u".")
            return QString();
        return t.text;
    }
    if (t.kind != Kind::command)
        return std::nullopt;
    static const QHash<QString, QString> delimiters = {
        {QStringLiteral("lbrace"), QStringLiteral("{")},
        {QStringLiteral("rbrace"), QStringLiteral("}")},
        {QStringLiteral("langle"), QStringLiteral("\u27E8")},
        {QStringLiteral("rangle"), QStringLiteral("\u27E9")},
        {QStringLiteral("vert"), QStringLiteral("|")},
        {QStringLiteral("lvert"), QStringLiteral("|")},
        {QStringLiteral("rvert"), QStringLiteral("|")},
        {QStringLiteral("Vert"), QStringLiteral("\u2016")},
        {QStringLiteral("lVert"), QStringLiteral("\u2016")},
        {QStringLiteral("rVert"), QStringLiteral("\u2016")},
        {QStringLiteral("lfloor"), QStringLiteral("\u230A")},
        {QStringLiteral("rfloor"), QStringLiteral("\u230B")},
        {QStringLiteral("lceil"), QStringLiteral("\u2308")},
        {QStringLiteral("rceil"), QStringLiteral("\u2309")},
    };
    ++m_index; // a command is consumed even when it is no delimiter
    const auto found = delimiters.constFind(t.text);
    if (found == delimiters.constEnd())
        return std::nullopt;
    return *found;
}

MathNode LaTeXParser::parseNaryBody()
{
    using LaTeXSymbols::stopsNaryBody;
    std::vector<MathNode> items;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        switch (t.kind) {
        case Kind::closeBrace: case Kind::superscript: case Kind::subMark: case Kind::ampersand:
        case Kind::rowBreak:
            return MathNode::row(std::move(items));
        case Kind::command: {
            if (t.text == u"right")
                return MathNode::row(std::move(items));
            const QString* symbol = LaTeXSymbols::symbol(t.text);
            if (symbol && stopsNaryBody(*symbol))
                return MathNode::row(std::move(items));
            break;
        }
        case Kind::character:
            if (stopsNaryBody(t.text))
                return MathNode::row(std::move(items));
            break;
        case Kind::openBrace:
            break;
        }
        const qsizetype before = m_index;
        std::optional<MathNode> term = parseTerm();
        if (term && (term->kind() == MathNode::Kind::run || term->kind() == MathNode::Kind::roman)
            && stopsNaryBody(term->text())) {
            m_index = before; // the sign belongs to the enclosing sequence
            break;
        }
        if (term)
            items.push_back(std::move(*term));
        else if (m_index == before)
            ++m_index;
    }
    return MathNode::row(std::move(items));
}

MathNode LaTeXParser::parseEnvironment()
{
    const QString name = parseRawGroupText(false);
    if (name == u"array" || name == u"alignat" || name == u"alignat*" || name == u"tabular") {
        (void)parseOptionalArgument();
        skipRawGroup();
    }

    std::vector<std::vector<MathNode>> rows;
    std::vector<MathNode> cells;
    std::vector<MathNode> items;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        if (t.kind == Kind::ampersand) {
            ++m_index;
            cells.push_back(MathNode::row(std::move(items)));
            items.clear();
        } else if (t.kind == Kind::rowBreak) {
            ++m_index;
            cells.push_back(MathNode::row(std::move(items)));
            items.clear();
            rows.push_back(std::move(cells));
            cells.clear();
        } else if (t.isCommand(QLatin1StringView("end"))) {
            break;
        } else {
            appendTerm(items);
        }
    }
    if (!items.empty() || !cells.empty()) {
        cells.push_back(MathNode::row(std::move(items)));
        rows.push_back(std::move(cells));
    }
    if (!atEnd()) {
        ++m_index; // \end; its name is not compared
        skipRawGroup();
    }

    static const QSet<QString> lineEnvironments = {
        QStringLiteral("aligned"), QStringLiteral("align"), QStringLiteral("align*"), QStringLiteral("gather"),
        QStringLiteral("gathered"), QStringLiteral("split"), QStringLiteral("eqnarray"),
    };
    if (lineEnvironments.contains(name)) {
        std::vector<MathNode> lines;
        lines.reserve(rows.size());
        for (std::vector<MathNode>& row : rows) {
            std::vector<MathNode> children;
            for (const MathNode& cell : row)
                for (const MathNode& child : cell.children())
                    children.push_back(child);
            lines.push_back(MathNode::row(std::move(children)));
        }
        return MathNode::eqArray(std::move(lines));
    }

    MathNode grid = MathNode::matrix(std::move(rows));
    if (name == u"cases")
        return MathNode::delimited(QStringLiteral("{"), QString(), std::move(grid));
    if (name == u"pmatrix")
        return MathNode::delimited(QStringLiteral("("), QStringLiteral(")"), std::move(grid));
    if (name == u"bmatrix")
        return MathNode::delimited(QStringLiteral("["), QStringLiteral("]"), std::move(grid));
    if (name == u"Bmatrix")
        return MathNode::delimited(QStringLiteral("{"), QStringLiteral("}"), std::move(grid));
    if (name == u"vmatrix")
        return MathNode::delimited(QStringLiteral("|"), QStringLiteral("|"), std::move(grid));
    if (name == u"Vmatrix")
        return MathNode::delimited(QStringLiteral("\u2016"), QStringLiteral("\u2016"), std::move(grid));
    return grid;
}
