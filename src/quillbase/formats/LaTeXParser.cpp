/*
 * Builds a formula tree from LaTeX by recursive descent over a token list, with m_index as the one
 * reading position that the methods share. parse() cuts the text into tokens and reads terms: a
 * term is an atom with its scripts, an atom is a run, a braced group or a command, and a command
 * fetches its arguments by calling back into the same methods. A method that meets a closing token
 * it does not own leaves it for its caller. Input that does not fit is no error: unknown commands
 * leave a warning, missing arguments become empty rows, stray tokens are skipped. Loops over terms
 * move on by at least one token, and a depth count bounds the recursion.
 */
#include "formats/LaTeXParser.h"

#include "formats/KeptBuffer.h"
#include "formats/LaTeXSymbols.h"
#include "formats/NameTable.h"

namespace {

// What a command does with the tokens after it. parseCommand has one branch for each value, so a
// new family needs an entry in commands() and a branch there.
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
    // Empty for the families that need no text of their own.
    QString text; // accent character, large-operator character, display name, arrow
};

const NameTable<Command>& commands()
{
    // Built on the first call and only read afterwards; the language makes the initialization of a
    // local static safe between threads.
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
        // Accents are stored as combining characters, not as the spacing signs that look like
        // them.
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
        // Names of one character are the lexer's control symbols. They vanish in math mode, while
        // inside upright text spacingName gives some of them a width. "limits" and "nolimits" get
        // here when no operator has already skipped them.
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
std::optional<QString> spacingName(QStringView name)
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
    // One character outside the table rejects the whole text, so a group is never half converted:
    // "RN" gives two blackboard letters, "RA" nothing, and the caller then sets "RA" upright.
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

// The token lists of one thread's parses share their storage (KeptBuffer): a long formula
// then takes no fresh memory from the system each time, which at ten thousand tokens costs
// more than reading them.
std::vector<LaTeXToken>& threadTokens()
{
    static thread_local std::vector<LaTeXToken> tokens;
    return tokens;
}

bool isControlWord(const LaTeXToken& t)
{
    // Tells "\alpha" from control symbols such as "\,": blanks after the first belong to the
    // command, blanks after the second count as space.
    return t.kind == LaTeXToken::Kind::command && !t.text.isEmpty() && LaTeXLexer::isLetter(t.text);
}

} // namespace

// Counts the nesting of terms and commands for the duration of one call.
struct LaTeXParser::DepthGuard
{
    // Counting in the constructor and the destructor keeps m_depth right on every early return.
    // parseTerm and parseCommand both hold a guard, so a command read as a term uses two levels.
    explicit DepthGuard(LaTeXParser& p) : parser(p) { ++parser.m_depth; }
    ~DepthGuard() { --parser.m_depth; }
    bool tooDeep() const { return parser.m_depth > maxDepth; }
    LaTeXParser& parser;
};

MathNode LaTeXParser::parse(const QString& text)
{
    // Stored before the lexer runs, since the tokens' texts and the run texts taken from the
    // source point into m_text.
    m_text = text;
    // The thread's buffer is moved out for the duration of the parse and handed back at its end if
    // it is worth keeping.
    m_tokens = std::move(threadTokens());
    LaTeXLexer::tokens(m_text, m_tokens);
    m_index = 0;
    m_tree = MathNode::Builder(m_text);
    m_warnings.clear();
    m_depth = 0;
    m_depthWarned = false;

    // The top level never gives up on the rest of the text: a stray "}" or "&" is skipped
    // and "\\" starts a new line of an equation array.
    Items lines;
    Items items;
    while (!atEnd()) {
        const Kind k = token().kind;
        if (k == Kind::closeBrace || k == Kind::ampersand) {
            ++m_index;
            continue;
        }
        if (k == Kind::rowBreak) {
            ++m_index;
            // Closes the line even when it is empty, so a leading "\\" gives an empty first line.
            lines.append(row(items));
            items.clear();
            continue;
        }
        appendTerm(items);
    }
    Node root;
    if (lines.empty()) {
        root = row(items);
    } else {
        // A trailing "\\" adds no empty line: "a\\" leaves one line, which is returned as it is,
        // while "a\\b" gives an equation array of two.
        if (!items.empty())
            lines.append(row(items));
        root = lines.size() == 1 ? lines.front() : m_tree.row(std::array{m_tree.eqArray(lines)});
    }
    // Measured before the move, while size and capacity still describe this call. A buffer of 16
    // MiB of which 1 MiB was used is not kept, because an eighth of it would be 2 MiB.
    if (KeptBuffer::keep(m_tokens.capacity() * sizeof(LaTeXToken), m_tokens.size() * sizeof(LaTeXToken)))
        threadTokens() = std::move(m_tokens);
    m_tokens = {};
    // Leaves an empty builder in the parser while the filled one finishes the tree.
    return std::exchange(m_tree, MathNode::Builder()).finish(root);
}

// Reads one term into items; when nothing came and nothing was consumed, skips a token so
// that every loop over terms moves on.
void LaTeXParser::appendTerm(Items& items)
{
    // "No node" alone does not mean "stuck": "\quad" returns none but has been consumed, while an
    // "&" or "}" is left standing by parseAtom. Only the second case needs the extra step, and
    // without it the loops would never end.
    const qsizetype before = m_index;
    if (const Node term = parseTerm(); term != none)
        items.append(term);
    else if (m_index == before)
        ++m_index;
}

LaTeXParser::Node LaTeXParser::parseSequence()
{
    Items items;
    while (!atEnd()) {
        const Kind k = token().kind;
        // The closing token is not consumed, because its meaning depends on the caller:
        // parseBracedRest starts a new line at "\\" and steps over the "}".
        if (k == Kind::closeBrace || k == Kind::ampersand || k == Kind::rowBreak)
            break;
        appendTerm(items);
    }
    return row(items);
}

// \limits and \nolimits between an operator and its scripts change only where the
// limits are drawn; skipping them keeps the scripts attached.
void LaTeXParser::skipLimitControls()
{
    while (tokenIsCommand(QLatin1StringView("limits")) || tokenIsCommand(QLatin1StringView("nolimits")))
        ++m_index;
}

// Reads an atom and the scripts after it. Scripts may come in either order, so "x_1^2" and "x^2_1"
// give the same node; when one kind is repeated, the last one wins.
LaTeXParser::Node LaTeXParser::parseTerm()
{
    DepthGuard guard(*this);
    if (guard.tooDeep()) {
        skipDeepGroup();
        return none;
    }
    const Node base = parseAtom(true);
    // With no base nothing is scripted: for "^2" at the start parseAtom consumes the "^", and the
    // "2" is then read as a term of its own.
    if (base == none)
        return none;

    Node sub = none;
    Node sup = none;
    while (!atEnd()) {
        // Inside the loop, so that a \limits between two scripts does not cut off the second.
        skipLimitControls();
        if (tokenIs(Kind::superscript)) {
            ++m_index;
            // A mark with nothing after it gets an empty row and not none, so "x^" still becomes a
            // script node.
            sup = parseGroup();
        } else if (tokenIs(Kind::subMark)) {
            ++m_index;
            sub = parseGroup();
        } else {
            break;
        }
    }

    // parseCommand returns the operator as a placeholder with an empty body. The final node is
    // made here, because limits and body follow the command in the source and the body starts only
    // after the limits.
    if (node(base).kind() == MathNode::Kind::nary) {
        const Node body = parseNaryBody();
        return m_tree.nary(node(base).text(), sub, sup, body);
    }
    if (sub == none && sup == none)
        return base;
    return m_tree.script(base, sub, sup);
}

// With `gather` a run takes all letters and digits that follow one another; without it, one
// character, as an argument needs. A result of none can mean that a token was consumed (a stray
// "^", a dropped command) or that none was (a closing token), so callers that loop must compare
// m_index.
LaTeXParser::Node LaTeXParser::parseAtom(bool gather)
{
    if (atEnd())
        return none;
    // The reference stays valid while m_index moves: nothing changes the token list during a
    // parse.
    const LaTeXToken& t = token();
    switch (t.kind) {
    case Kind::character: {
        ++m_index;
        // Signs such as "+" are runs of their own even when gathering.
        if (!gather || !(LaTeXLexer::isLetter(t.text) || LaTeXLexer::isNumber(t.text)))
            return m_tree.run(t.text);
        // Letters and digits written together are one run: "2x", "x12". Taken from the
        // source in one piece when nothing stands between them there.
        const qsizetype first = m_index - 1;
        bool contiguous = true;
        while (!atEnd() && token().kind == Kind::character
               && (LaTeXLexer::isLetter(token().text) || LaTeXLexer::isNumber(token().text))) {
            // Two conditions for copying from the source: no gap before this token, and a span as
            // long as its text. "x\1" fails the second, since "\1" spans two code units for the
            // text "1"; copying the span would bring the backslash into the run.
            contiguous = contiguous && token().begin == m_tokens[size_t(m_index - 1)].end
                         && token().end - token().begin == token().text.size();
            ++m_index;
        }
        if (m_index - first == 1)
            return m_tree.run(t.text);
        // The loop did not test the first token's own span, so that is done here.
        if (contiguous && t.end - t.begin == t.text.size())
            return m_tree.run(QStringView(m_text).mid(t.begin, m_tokens[size_t(m_index - 1)].end - t.begin));
        // Otherwise the run is put together token by token: "x 12" becomes "x12".
        QString text;
        for (qsizetype i = first; i < m_index; ++i)
            text += m_tokens[size_t(i)].text;
        return m_tree.run(text);
    }
    case Kind::command:
        // The index moves on first, so parseCommand finds the command's first argument at token().
        ++m_index;
        return parseCommand(t.text);
    case Kind::closeBrace:
    case Kind::ampersand:
    case Kind::rowBreak:
        return none;
    case Kind::superscript:
    case Kind::subMark:
        // A script mark without a base is consumed here and leaves nothing.
        ++m_index;
        return none;
    case Kind::openBrace:
        ++m_index;
        return parseBracedRest();
    }
    return none;
}

// The rest of a braced group after its "{", with the "}". A "\\" inside stacks the
// group's own lines (\substack{i<n\\j<m}); only one at the top level splits the formula.
LaTeXParser::Node LaTeXParser::parseBracedRest()
{
    Node seq = parseSequence();
    Items lines;
    while (tokenIs(Kind::rowBreak)) {
        ++m_index;
        lines.append(seq);
        seq = parseSequence();
    }
    // A group that is still open at the end of the text is accepted as it stands.
    if (tokenIs(Kind::closeBrace))
        ++m_index;
    if (lines.empty())
        return seq;
    // A "\\" right before the "}" adds no empty line, so "{a\\}" is just "a".
    if (!node(seq).isEmptyRow())
        lines.append(seq);
    if (lines.size() == 1)
        return lines.front();
    return m_tree.eqArray(lines);
}

// A braced group, or else one token as TeX reads an argument: one character, or one
// command with its own arguments (\frac12 is one half, x^2y is x squared times y).
LaTeXParser::Node LaTeXParser::parseGroup()
{
    if (tokenIs(Kind::openBrace)) {
        ++m_index;
        return parseBracedRest();
    }
    const Node atom = parseAtom(false);
    // Never none: "\frac{1}" gets an empty denominator. When a "}" stands where the argument
    // should be, it is not consumed and still closes the enclosing group.
    return atom != none ? atom : m_tree.emptyRow();
}

// Returns none when there is no "[", which differs from the empty row of "[]"; \sqrt passes the
// difference on to its radical node.
LaTeXParser::Node LaTeXParser::parseOptionalArgument()
{
    if (atEnd() || !token().isCharacter(QLatin1StringView("[")))
        return none;
    ++m_index;
    Items items;
    // An argument without "]" runs to the end of the text. A "]" inside braces does not end it,
    // because the braced group is read as one term.
    while (!atEnd() && !token().isCharacter(QLatin1StringView("]"))) {
        appendTerm(items);
    }
    if (!atEnd())
        ++m_index; // the "]"
    return row(items);
}

// Reads an argument as plain text, without building nodes. Inner braces disappear and their
// content stays. With `symbols` a symbol command gives its character, without it nothing. When no
// group follows, one character is taken instead; any other token is left in place and the result
// is empty.
QString LaTeXParser::parseRawGroupText(bool keepSpaces, bool symbols)
{
    if (atEnd())
        return {};
    const LaTeXToken& first = token();
    if (first.kind == Kind::character) {
        ++m_index;
        return first.text.toString();
    }
    if (first.kind != Kind::openBrace)
        return {};

    // In text mode spaces count: the lexer dropped them, so they are read back from the
    // source between the tokens (a run of blanks is one space, a tie a no-break space,
    // a comment nothing, and blanks after a control word belong to the word).
    QString out;
    // End of the last token read, so the source from here to the next token's start is exactly
    // what the lexer dropped.
    qsizetype gapStart = first.end;
    bool afterControlWord = false;
    auto appendGap = [&](qsizetype gapEnd) {
        if (!keepSpaces)
            return;
        // Blanks are remembered rather than written at once, which makes a run of them one space.
        // A tie writes the pending space first: two blanks and a "~" give a space and then a
        // no-break space.
        bool space = false;
        for (qsizetype j = gapStart; j < gapEnd; ++j) {
            const QChar c = m_text[j];
            if (c == u'%') {
                // Stops on the line feed, and the for loop's own step then passes it.
                while (j < gapEnd && m_text[j] != u'\n')
                    ++j;
                continue; // the line feed ending a comment is no space
            }
            if (c == u'~') {
                if (space)
                    out += u' ';
                space = false;
                out += QChar(0x00A0);
                // Blanks behind a tie count again, even when a control word came before it.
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
        // Comes before the token is looked at, so the blank ahead of the closing brace survives
        // too: "\text{if }" keeps its trailing space.
        appendGap(t.begin);
        gapStart = t.end;
        ++m_index;
        switch (t.kind) {
        case Kind::openBrace:
            ++depth;
            break;
        case Kind::closeBrace:
            // The group's own "}" has already been consumed at this point.
            if (depth == 0)
                return out;
            --depth;
            break;
        case Kind::character:
            out += t.text;
            break;
        case Kind::command:
            // Spacing commands count even when written blanks do not: "\mathrm{a\,b}" keeps its
            // thin space.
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
    // Reached when the group never closes: the text up to the end of the source is the result.
    return out;
}

// Same reach as parseRawGroupText: a whole group with its inner braces, or one character, or
// nothing.
void LaTeXParser::skipRawGroup()
{
    (void)parseRawGroupText(false);
}

// Past the nesting bound: drop the rest of the innermost group (up to its "}", or an
// "&", "\\", \right or \end at its own level) so the enclosing levels resume there.
void LaTeXParser::skipDeepGroup()
{
    // One warning for a parse, however many places are too deep.
    if (!m_depthWarned) {
        m_warnings.append(depthWarning());
        m_depthWarned = true;
    }
    int depth = 0;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        // Counts only braces opened during the skip, so a "}" at depth 0 belongs to an enclosing
        // group and must stay for it; consuming it would shift the nesting of all that follows.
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

LaTeXParser::Node LaTeXParser::parseCommand(QStringView name)
{
    // Needed besides the guard in parseTerm: in "\hat\hat\hat x" each command reads the next
    // through parseGroup and parseAtom, a recursion that never passes through parseTerm.
    DepthGuard guard(*this);
    if (guard.tooDeep()) {
        skipDeepGroup();
        return none;
    }

    // The command table comes first, so a name found in both tables acts as a command and not as a
    // symbol.
    const Command* found = commands().find(name);
    if (!found) {
        if (const QString* symbol = LaTeXSymbols::symbol(name))
            return m_tree.run(*symbol);
        // The content of an unknown command is worth more than its effect: "\foo{x}" warns about
        // "\foo" and keeps the "x". Without a group only the warning remains.
        m_warnings.append(QLatin1Char('\\') + name.toString());
        if (tokenIs(Kind::openBrace))
            return parseGroup();
        return none;
    }

    const Command& cmd = *found;
    switch (cmd.family) {
    case Family::fraction: {
        // Arguments are read in statements of their own because C++ leaves the order in which call
        // arguments are evaluated open; nested calls could read the denominator first. The same
        // holds for the other branches with several arguments.
        const Node num = parseGroup();
        const Node den = parseGroup();
        return m_tree.fraction(num, den);
    }
    case Family::sqrt: {
        const Node degree = parseOptionalArgument();
        const Node base = parseGroup();
        return m_tree.radical(degree, base);
    }
    case Family::left:
        return parseDelimited();
    case Family::right:
        // A \right that no \left is waiting for: its delimiter character goes with it, so that it
        // does not appear as a lone sign.
        if (tokenIs(Kind::character))
            ++m_index;
        return none;
    case Family::begin:
        return parseEnvironment();
    case Family::end:
        // A stray \end takes its name along, which would otherwise show up as content.
        skipRawGroup();
        return none;
    case Family::textMode:
        return m_tree.roman(parseRawGroupText(true));
    case Family::mathRoman:
        // \operatorname* only moves the limits.
        if (name == u"operatorname" && !atEnd() && token().isCharacter(QLatin1StringView("*")))
            ++m_index;
        return m_tree.roman(parseRawGroupText(false, true));
    case Family::font:
        return m_tree.roman(parseRawGroupText(false, true));
    case Family::mathbb: {
        const QString t = parseRawGroupText(false, true);
        // "\mathbb{R}" becomes a run with the blackboard letter; "\mathbb{A}" has none in the
        // table and stays an upright "A".
        if (std::optional<QString> b = blackboard(t))
            return m_tree.run(*b);
        return m_tree.roman(t);
    }
    case Family::accent: {
        const Node base = parseGroup();
        return m_tree.accent(cmd.text, base);
    }
    case Family::overbar:
        return m_tree.bar(parseGroup(), false);
    case Family::underbar:
        return m_tree.bar(parseGroup(), true);
    case Family::nary:
        // The operator alone; parseTerm gives it its limits and body.
        return m_tree.nary(cmd.text, none, none, m_tree.emptyRow());
    case Family::limitFunction: {
        skipLimitControls();
        // The limit is written before the argument and must be read first: "\lim_{x} f" puts "x"
        // below the name and takes "f" as argument. In this branch a function node is made even if
        // no argument follows.
        if (tokenIs(Kind::subMark)) {
            ++m_index;
            const Node limit = parseGroup();
            const Node argument = parseFunctionArgument();
            const Node name = m_tree.roman(cmd.text);
            return m_tree.function(m_tree.limLow(name, limit), argument);
        }
        const Node argument = parseFunctionArgument();
        if (node(argument).isEmptyRow())
            return m_tree.roman(cmd.text);
        const Node name = m_tree.roman(cmd.text);
        return m_tree.function(name, argument);
    }
    case Family::function: {
        const Node argument = parseFunctionArgument();
        // "\sin^2 x" comes through here: a "^" is no argument, so the bare name is returned,
        // parseTerm sets the 2 on it, and "x" follows as a separate term.
        if (node(argument).isEmptyRow())
            return m_tree.roman(cmd.text);
        const Node name = m_tree.roman(cmd.text);
        return m_tree.function(name, argument);
    }
    case Family::dropped:
        return none;
    case Family::discardGroup:
        skipRawGroup();
        return none;
    case Family::keepContent:
        return parseGroup();
    case Family::pmod: {
        // "\pmod{n}" gives "(mod n)"; the space after the word is part of its text.
        const Node word = m_tree.roman(u"mod ");
        const Node group = parseGroup();
        return m_tree.delimited(u"(", u")", m_tree.row(std::array{word, group}));
    }
    case Family::overset:
    case Family::underset: {
        // Both commands name the limit first and the base second, the reverse of the order the
        // nodes take.
        const Node limit = parseGroup();
        const Node base = parseGroup();
        return cmd.family == Family::overset ? m_tree.limUpp(base, limit) : m_tree.limLow(base, limit);
    }
    case Family::xarrow: {
        // The bracketed text comes first in the source but goes under the arrow:
        // "\xrightarrow[b]{a}" has "a" above and "b" below. Empty labels add no layer around the
        // arrow.
        const Node below = parseOptionalArgument();
        const Node above = parseGroup();
        Node arrow = m_tree.run(cmd.text);
        if (!node(above).isEmptyRow())
            arrow = m_tree.limUpp(arrow, above);
        if (below != none && !node(below).isEmptyRow())
            arrow = m_tree.limLow(arrow, below);
        return arrow;
    }
    case Family::discardAll:
        (void)parseOptionalArgument();
        // Also covers the form with a colour model, "\color[rgb]{1,0,0}", whose bracket has been
        // read just before.
        skipRawGroup();
        return none;
    case Family::colourGroup:
        // The first group names the colour and is dropped; "\textcolor{red}{x}" leaves "x".
        skipRawGroup();
        return parseGroup();
    case Family::fcolorbox:
        // Frame colour and background colour, two groups before the content.
        skipRawGroup();
        skipRawGroup();
        return parseGroup();
    case Family::bbox:
        (void)parseOptionalArgument();
        return parseGroup();
    case Family::negation: {
        // The slash goes over the relation that follows: its negated character where
        // Unicode has one (≠, ∉, ≢), else the relation with a combining long solidus.
        std::optional<QStringView> relation;
        if (tokenIs(Kind::character)) {
            relation = token().text;
        } else if (tokenIs(Kind::command)) {
            if (const QString* symbol = LaTeXSymbols::symbol(token().text))
                relation = *symbol;
        }
        // The token that is no relation stays unread: "\not{=}" warns about \not, and the group is
        // then read as usual.
        if (!relation) {
            m_warnings.append(QLatin1Char('\\') + name.toString());
            return none;
        }
        ++m_index;
        // NFC does the lookup: "=" with U+0338 composes to U+2260, and a relation without a
        // composed form keeps both code points.
        return m_tree.run((relation->toString() + QChar(0x0338)).normalized(QString::NormalizationForm_C));
    }
    case Family::word:
        return m_tree.roman(cmd.text);
    }
    return none;
}

// The argument is one term with its scripts: "\sin 2x+1" takes the run "2x" and leaves "+1", "\sin
// x^2" takes the squared x. A \right is refused, because the enclosing parseDelimited needs it to
// close.
LaTeXParser::Node LaTeXParser::parseFunctionArgument()
{
    if (atEnd())
        return m_tree.emptyRow();
    const LaTeXToken& t = token();
    const bool takes = t.kind == Kind::character || t.kind == Kind::openBrace
                       || (t.kind == Kind::command && t.text != u"right");
    if (!takes)
        return m_tree.emptyRow();
    const Node term = parseTerm();
    // A term that leaves no node, such as a dropped command, has been consumed and counts as no
    // argument.
    return term != none ? term : m_tree.emptyRow();
}

// Called with \left already consumed. An inner \left reads its own \right in a nested call, so the
// first \right this loop meets is its partner.
LaTeXParser::Node LaTeXParser::parseDelimited()
{
    const QStringView open = parseDelimiterCharacter().value_or(QStringView());
    Items items;
    while (!atEnd() && !token().isCommand(QLatin1StringView("right"))) {
        // appendTerm also steps over a "}", "&" or "\\" found here, so none of them ends the
        // fence.
        appendTerm(items);
    }
    // Stays empty when the text ends without a \right; the content is kept with its opening
    // delimiter.
    QStringView close;
    if (!atEnd()) {
        ++m_index; // \right
        close = parseDelimiterCharacter().value_or(QStringView());
    }
    return m_tree.delimited(open, close, row(items));
}

std::optional<QStringView> LaTeXParser::parseDelimiterCharacter()
{
    if (atEnd())
        return std::nullopt;
    const LaTeXToken& t = token();
    if (t.kind == Kind::character) {
        ++m_index;
        // "." asks for an invisible delimiter. Its empty text and the nullopt of an unusable token
        // look the same to parseDelimited, which draws nothing for either.
        if (t.text == u".")
            return QStringView();
        return t.text;
    }
    if (t.kind != Kind::command)
        return std::nullopt;
    // Named delimiters only: "(", "[" and also "\{" and "\|" arrive from the lexer as characters
    // and are handled above.
    static const NameTable<QStringView> delimiters = [] {
        NameTable<QStringView> table;
        const std::pair<QStringView, QStringView> pairs[] = {
            {u"lbrace", u"{"}, {u"rbrace", u"}"}, {u"langle", u"\u27E8"}, {u"rangle", u"\u27E9"},
            {u"vert", u"|"}, {u"lvert", u"|"}, {u"rvert", u"|"}, {u"Vert", u"\u2016"}, {u"lVert", u"\u2016"},
            {u"rVert", u"\u2016"}, {u"lfloor", u"\u230A"}, {u"rfloor", u"\u230B"}, {u"lceil", u"\u2308"},
            {u"rceil", u"\u2309"},
        };
        for (const auto& [name, character] : pairs)
            table.insert(name, character);
        return table;
    }();
    ++m_index; // a command is consumed even when it is no delimiter
    if (const QStringView* found = delimiters.find(t.text))
        return *found;
    return std::nullopt;
}

// Collects the terms an operator such as \sum applies to. It stops, without consuming, at a token
// that closes something outside or at a sign for which stopsNaryBody holds, so that sign stays
// beside the operator and not inside its body.
LaTeXParser::Node LaTeXParser::parseNaryBody()
{
    using LaTeXSymbols::stopsNaryBody;
    Items items;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        switch (t.kind) {
        case Kind::closeBrace: case Kind::superscript: case Kind::subMark: case Kind::ampersand:
        case Kind::rowBreak:
            return row(items);
        case Kind::command: {
            if (t.text == u"right")
                return row(items);
            // Looks at the symbol before the command is parsed, so a relation given by name stops
            // the body just as its character does.
            const QString* symbol = LaTeXSymbols::symbol(t.text);
            if (symbol && stopsNaryBody(*symbol))
                return row(items);
            break;
        }
        case Kind::character:
            if (stopsNaryBody(t.text))
                return row(items);
            break;
        case Kind::openBrace:
            break;
        }
        const qsizetype before = m_index;
        const Node term = parseTerm();
        // Some signs show only after parsing: "\not=" starts with a command that has no symbol of
        // its own to test, but gives a single run. If that run is a stopping sign, the index goes
        // back to the "\not" and the enclosing sequence reads it again.
        if (term != none && (node(term).kind() == MathNode::Kind::run || node(term).kind() == MathNode::Kind::roman)
            && stopsNaryBody(node(term).text())) {
            m_index = before; // the sign belongs to the enclosing sequence
            break;
        }
        if (term != none)
            items.append(term);
        else if (m_index == before)
            ++m_index;
    }
    return row(items);
}

LaTeXParser::Node LaTeXParser::parseEnvironment()
{
    const QString name = parseRawGroupText(false);
    // These take a column argument, such as "{cc}", with an optional bracket before it. Both are
    // passed over here, or they would end up in the first cell.
    if (name == u"array" || name == u"alignat" || name == u"alignat*" || name == u"tabular") {
        (void)parseOptionalArgument();
        skipRawGroup();
    }

    // Each row a row node of its cells, each cell a row of its items.
    Items rows;
    // Content moves up in steps: terms gather in `items`, "&" closes them into a cell, "\\" closes
    // the cell and the row. "a&b\\c&d" gives the rows (a, b) and (c, d), the last one closed after
    // the loop.
    Items cells;
    Items items;
    while (!atEnd()) {
        const LaTeXToken& t = token();
        if (t.kind == Kind::ampersand) {
            ++m_index;
            cells.append(row(items));
            items.clear();
        } else if (t.kind == Kind::rowBreak) {
            ++m_index;
            cells.append(row(items));
            items.clear();
            rows.append(row(cells));
            cells.clear();
        } else if (t.isCommand(QLatin1StringView("end"))) {
            break;
        } else {
            appendTerm(items);
        }
    }
    // A "\\" right before \end leaves both lists empty and adds no row. After a final "&" the
    // cells are not empty, so the empty last cell is kept.
    if (!items.empty() || !cells.empty()) {
        cells.append(row(items));
        rows.append(row(cells));
    }
    // An environment that is never closed ends with the text and keeps its rows.
    if (!atEnd()) {
        ++m_index; // \end; its name is not compared
        skipRawGroup();
    }

    static const QSet<QString> lineEnvironments = {
        QStringLiteral("aligned"), QStringLiteral("align"), QStringLiteral("align*"), QStringLiteral("gather"),
        QStringLiteral("gathered"), QStringLiteral("split"), QStringLiteral("eqnarray"),
    };
    // Alignment points are not kept here: "a &= b" has the cells "a" and "= b", whose items are
    // joined into the one line "a = b".
    if (lineEnvironments.contains(name)) {
        // Each line is its cells' items side by side.
        Items lines;
        for (const Node r : rows) {
            Items children;
            for (const MathNode::Node cell : node(r).children())
                for (const Node child : cell.children().indices())
                    children.append(child);
            lines.append(row(children));
        }
        return m_tree.eqArray(lines);
    }

    const Node grid = m_tree.matrix(rows);
    // The empty closing delimiter leaves the brace on the left alone.
    if (name == u"cases")
        return m_tree.delimited(u"{", u"", grid);
    if (name == u"pmatrix")
        return m_tree.delimited(u"(", u")", grid);
    if (name == u"bmatrix")
        return m_tree.delimited(u"[", u"]", grid);
    if (name == u"Bmatrix")
        return m_tree.delimited(u"{", u"}", grid);
    if (name == u"vmatrix")
        return m_tree.delimited(u"|", u"|", grid);
    if (name == u"Vmatrix")
        return m_tree.delimited(u"\u2016", u"\u2016", grid);
    // Plain matrix, array and tabular end here, as does a name that is not known, so its content
    // still appears as a grid.
    return grid;
}
