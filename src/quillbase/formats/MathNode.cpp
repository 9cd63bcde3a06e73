/*
 * Stores a formula as one flat tree: nodes sit in a vector and refer to each other by index, the
 * children of list kinds sit in a second vector, and texts are offsets into the source followed by
 * a pool of copied texts. Builder appends nodes from the leaves up, because a parent needs its
 * children's indices, and finish() hands over the tree with its root set. The static functions
 * that take whole trees merge them into one builder and put a new node on top. Reading goes
 * through Node, whose named accessors map each kind to the slots that Builder filled, so both
 * sides must change together.
 */
#include "formats/MathNode.h"

#include <array>
#include <functional>

namespace {

using Kind = MathNode::Kind;
using Index = MathNode::Index;

// Tells the two layouts of Entry::parts apart. For these kinds parts[0] is where the children
// start in m_lists and parts[1] is their number; for the others the parts are node indices or
// none. adopt() and operator== rely on this, so a new kind made with Builder::list() belongs here
// too.
bool isList(Kind kind)
{
    return kind == Kind::row || kind == Kind::eqArray || kind == Kind::matrix;
}

// Texts count as equal when they are canonically equivalent: U+00E9 matches "e" followed by
// U+0301.
bool sameText(QStringView a, QStringView b)
{
    // The plain comparison comes first because it allocates nothing; only texts that differ pay
    // for normalising.
    return a == b
           || a.toString().normalized(QString::NormalizationForm_C) == b.toString().normalized(QString::NormalizationForm_C);
}

// Quotes inside the text are not escaped, so the result is for reading and not for parsing back.
void appendQuoted(QString& out, QStringView text)
{
    out += u'"';
    out += text;
    out += u'"';
}

} // namespace

// --- reading ------------------------------------------------------------------------------

MathNode::Node MathNode::root() const
{
    // The node is made from this tree's address, so use it only while the tree lives and stays
    // where it is.
    return Node(this, m_root);
}

MathNode::Kind MathNode::kind() const
{
    return root().kind();
}

bool MathNode::isEmptyRow() const
{
    return root().isEmptyRow();
}

qsizetype MathNode::rowCount() const
{
    return root().rowCount();
}

// Null for a kind that has no base. The slots follow the argument order in Builder, and a radical
// puts its degree first, which moves its base to slot 1.
MathNode::Node MathNode::Node::base() const
{
    switch (kind()) {
    case Kind::script: case Kind::accent: case Kind::bar: case Kind::limLow: case Kind::limUpp:
        return slot(0);
    case Kind::radical:
        return slot(1);
    default:
        return {};
    }
}

// A script keeps its base in slot 0, so its scripts start at 1; an n-ary operator has no base, so
// they start at 0.
MathNode::Node MathNode::Node::sub() const
{
    switch (kind()) {
    case Kind::script: return slot(1);
    case Kind::nary: return slot(0);
    default: return {};
    }
}

MathNode::Node MathNode::Node::sup() const
{
    switch (kind()) {
    case Kind::script: return slot(2);
    case Kind::nary: return slot(1);
    default: return {};
    }
}

MathNode::Node MathNode::Node::degree() const { return kind() == Kind::radical ? slot(0) : Node(); }

// The brackets of a delimited node are texts and take no slot, which leaves slot 0 for the body.
MathNode::Node MathNode::Node::body() const
{
    switch (kind()) {
    case Kind::delimited: return slot(0);
    case Kind::nary: return slot(2);
    default: return {};
    }
}

MathNode::Node MathNode::Node::numerator() const { return kind() == Kind::fraction ? slot(0) : Node(); }
MathNode::Node MathNode::Node::denominator() const { return kind() == Kind::fraction ? slot(1) : Node(); }
MathNode::Node MathNode::Node::name() const { return kind() == Kind::function ? slot(0) : Node(); }
MathNode::Node MathNode::Node::argument() const { return kind() == Kind::function ? slot(1) : Node(); }

MathNode::Node MathNode::Node::limit() const
{
    return kind() == Kind::limLow || kind() == Kind::limUpp ? slot(1) : Node();
}

// A matrix is a list of row nodes, so its list length is the number of rows. An eqArray is a list
// as well but reports 0 here.
qsizetype MathNode::Node::rowCount() const
{
    return kind() == Kind::matrix ? qsizetype(m_entry->parts[1]) : 0;
}

// A row out of range gives an empty list instead of reading past the end; for a kind other than
// matrix that is every row, since rowCount() is 0.
MathNode::Children MathNode::Node::cells(qsizetype row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // Two steps: the matrix lists its rows, and the row lists its cells. This needs each child of
    // a matrix to be a list node itself, which callers of Builder::matrix() must see to.
    return list()[row].list();
}

// --- building -----------------------------------------------------------------------------

MathNode::Builder::Builder(const QString& source)
{
    // About a node per two characters of LaTeX.
    m_tree.m_source = source;
    // Only an estimate, and the vectors still grow when it falls short: 100 characters reserve 54
    // places in each.
    m_tree.m_nodes.reserve(size_t(source.size() / 2 + 4));
    m_tree.m_lists.reserve(size_t(source.size() / 2 + 4));
}

// Appends the children as one unbroken stretch of m_lists. With 5 entries there already, 3
// children give parts 5 and 3. The span must not point into m_lists itself, because the insertion
// may move that storage.
Index MathNode::Builder::list(Kind kind, std::span<const Index> children)
{
    const Index first = Index(m_tree.m_lists.size());
    m_tree.m_lists.insert(m_tree.m_lists.end(), children.begin(), children.end());
    return add(kind, first, Index(children.size()));
}

// A text of the source, or one already in the tree, is kept as its place there; others are
// copied. An opening and a closing text are copied side by side.
void MathNode::Builder::storeText(Entry& entry, QStringView text, QStringView close)
{
    // std::less_equal orders pointers into unrelated strings too, where the built-in <= promises
    // no result.
    const std::less_equal<const QChar*> notAfter;
    // Finds a text by address, not by content. This works for views of the caller's source because
    // QString shares its data on copying, so m_source starts at the same address as long as
    // neither string is changed. A pair with a closing text is not looked up, since an entry has
    // just one start offset for both.
    auto placeIn = [&](const QString& texts, Index offset) -> std::optional<Index> {
        const QChar* begin = texts.constData();
        if (close.isEmpty() && !text.isEmpty() && notAfter(begin, text.data())
            && notAfter(text.data() + text.size(), begin + texts.size()))
            return offset + Index(text.data() - begin);
        return std::nullopt;
    };
    // Offsets run through the source and on into m_texts, so m_source must keep its length once a
    // node has a text. In "\frac{a}{b}", 11 characters long, the "a" gets offset 6; a copied text
    // that follows 2 pooled characters gets 13.
    const Index inSource = Index(m_tree.m_source.size());
    if (const std::optional<Index> place = placeIn(m_tree.m_source, 0)) {
        entry.text = *place;
    } else if (const std::optional<Index> pooled = placeIn(m_tree.m_texts, inSource)) {
        entry.text = *pooled;
    } else {
        entry.text = inSource + Index(m_tree.m_texts.size());
        m_tree.m_texts += text;
        m_tree.m_texts += close;
    }
    // The closing text has no offset of its own; it begins textSize units after the opening one.
    entry.textSize = Index(text.size());
    entry.closeSize = Index(close.size());
}

// The entry is looked up after add() has appended it, because growing m_nodes could move it.
// storeText() does not touch m_nodes, so the reference holds during that call.
Index MathNode::Builder::textNode(Kind kind, QStringView text, Index a, Index b, Index c)
{
    const Index i = add(kind, a, b, c);
    storeText(m_tree.m_nodes[i], text);
    return i;
}

// One node may thus have several parents, so changing a node in place could change other parts of
// the formula.
Index MathNode::Builder::emptyRow()
{
    // Immutable, so one serves every place that needs one.
    if (m_emptyRow == none)
        m_emptyRow = list(Kind::row, {});
    return m_emptyRow;
}

Index MathNode::Builder::row(std::span<const Index> children)
{
    return children.empty() ? emptyRow() : list(Kind::row, children);
}

Index MathNode::Builder::run(QStringView text) { return textNode(Kind::run, text); }
Index MathNode::Builder::roman(QStringView text) { return textNode(Kind::roman, text); }
Index MathNode::Builder::fraction(Index numerator, Index denominator) { return add(Kind::fraction, numerator, denominator); }
Index MathNode::Builder::script(Index base, Index sub, Index sup) { return add(Kind::script, base, sub, sup); }
Index MathNode::Builder::radical(Index degree, Index base) { return add(Kind::radical, degree, base); }

Index MathNode::Builder::delimited(QStringView open, QStringView close, Index body)
{
    const Index i = add(Kind::delimited, body);
    storeText(m_tree.m_nodes[i], open, close);
    return i;
}

// The argument order here fixes the slots that sub(), sup() and body() read: 0, 1 and 2.
Index MathNode::Builder::nary(QStringView character, Index sub, Index sup, Index body)
{
    return textNode(Kind::nary, character, sub, sup, body);
}

Index MathNode::Builder::function(Index name, Index argument) { return add(Kind::function, name, argument); }
Index MathNode::Builder::accent(QStringView character, Index base) { return textNode(Kind::accent, character, base); }

Index MathNode::Builder::bar(Index base, bool isUnder)
{
    const Index i = add(Kind::bar, base);
    m_tree.m_nodes[i].isUnder = isUnder;
    return i;
}

Index MathNode::Builder::limLow(Index base, Index limit) { return add(Kind::limLow, base, limit); }
Index MathNode::Builder::limUpp(Index base, Index limit) { return add(Kind::limUpp, base, limit); }
Index MathNode::Builder::matrix(std::span<const Index> rows) { return list(Kind::matrix, rows); }
Index MathNode::Builder::eqArray(std::span<const Index> lines) { return list(Kind::eqArray, lines); }

// Brings another tree into this one and returns the index of its root here. The nodes keep their
// order, so one fixed shift per vector turns the old indices into new ones.
Index MathNode::Builder::adopt(MathNode&& tree)
{
    // A tree without a root becomes an empty row, so the caller gets a usable index and never
    // none.
    if (tree.m_root == none)
        return emptyRow();
    // Into an untouched builder the tree is moved whole and its indices stay as they are. The test
    // also ensures that no index given out earlier, nor m_emptyRow, is left pointing into the
    // replaced vectors.
    if (m_tree.m_nodes.empty() && m_tree.m_source.isEmpty() && m_tree.m_texts.isEmpty()) {
        m_tree = std::move(tree);
        return m_tree.m_root;
    }
    const Index nodes = Index(m_tree.m_nodes.size());
    const Index lists = Index(m_tree.m_lists.size());
    // The other tree's source and texts go after this one's texts, in the same order.
    const Index texts = Index(m_tree.m_source.size() + m_tree.m_texts.size());
    for (Entry e : tree.m_nodes) {
        // For a list only the start moves. parts[1] is a count, and shifting it would change the
        // number of children.
        if (isList(e.kind)) {
            e.parts[0] += lists;
        } else {
            // An absent part must stay none; shifted, it would look like a real index.
            for (Index& part : e.parts)
                if (part != none)
                    part += nodes;
        }
        // One shift fits both kinds of offset, as the other source is followed by the other pool
        // here too. With 10 source and 3 pooled characters here, offset 6 in a tree whose source
        // has 5 becomes 19, which is 10 + 3 + 5 + 1.
        e.text += texts;
        m_tree.m_nodes.push_back(e);
    }
    for (const Index child : tree.m_lists)
        m_tree.m_lists.push_back(child + nodes);
    m_tree.m_texts += tree.m_source;
    m_tree.m_texts += tree.m_texts;
    return tree.m_root + nodes;
}

// Callable only on an rvalue, since the tree is moved out and the builder is spent afterwards.
MathNode MathNode::Builder::finish(Index root) &&
{
    m_tree.m_root = root;
    return std::move(m_tree);
}

// --- whole trees --------------------------------------------------------------------------

// The trees in one builder, the largest taken over whole first, so that nesting a tree in
// another costs only the smaller ones' size; their roots' indices (none for a null one).
std::vector<MathNode::Index> MathNode::takeAll(Builder& builder, std::span<MathNode* const> trees)
{
    // Results keep the order of the arguments, whatever the order of adoption, and a null pointer
    // keeps none.
    std::vector<Index> roots(trees.size(), none);
    // The size of the span serves as "nothing found yet". Of equally large trees the first one
    // wins.
    size_t largest = trees.size();
    for (size_t i = 0; i < trees.size(); ++i)
        if (trees[i] && (largest == trees.size() || trees[i]->m_nodes.size() > trees[largest]->m_nodes.size()))
            largest = i;
    // This must come before the others: adopt() moves a tree whole only while the builder is
    // empty. For trees of 3 and 9 nodes the second is moved and just 3 nodes are copied, with
    // their indices raised by 9.
    if (largest < trees.size())
        roots[largest] = builder.adopt(std::move(*trees[largest]));
    for (size_t i = 0; i < trees.size(); ++i)
        if (trees[i] && i != largest)
            roots[i] = builder.adopt(std::move(*trees[i]));
    return roots;
}

namespace {

// Points into the optional itself, so the optional must outlive the use of the pointer.
template <typename T>
MathNode* orNull(std::optional<T>& tree)
{
    return tree ? &*tree : nullptr;
}

// The pointers lead into the vector's own elements, so it must not be resized while they are in
// use.
std::vector<MathNode*> pointers(std::vector<MathNode>& trees)
{
    std::vector<MathNode*> out;
    out.reserve(trees.size());
    for (MathNode& t : trees)
        out.push_back(&t);
    return out;
}

} // namespace

MathNode MathNode::row(std::vector<MathNode> children)
{
    Builder b;
    const std::vector<Index> roots = takeAll(b, pointers(children));
    const Index root = b.row(roots);
    return std::move(b).finish(root);
}

MathNode MathNode::run(const QString& text)
{
    Builder b;
    const Index root = b.run(text);
    return std::move(b).finish(root);
}

MathNode MathNode::roman(const QString& text)
{
    Builder b;
    const Index root = b.roman(text);
    return std::move(b).finish(root);
}

MathNode MathNode::fraction(MathNode numerator, MathNode denominator)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{&numerator, &denominator});
    const Index root = b.fraction(r[0], r[1]);
    return std::move(b).finish(root);
}

// A missing script reaches the builder as none, and its accessor then gives a null node. A script
// that is present but has no root becomes an empty row instead, so the two remain distinguishable.
MathNode MathNode::script(MathNode base, std::optional<MathNode> sub, std::optional<MathNode> sup)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{&base, orNull(sub), orNull(sup)});
    const Index root = b.script(r[0], r[1], r[2]);
    return std::move(b).finish(root);
}

MathNode MathNode::radical(std::optional<MathNode> degree, MathNode base)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{orNull(degree), &base});
    const Index root = b.radical(r[0], r[1]);
    return std::move(b).finish(root);
}

// With a single tree there is no largest to look for: adopting it into the fresh builder moves it
// whole.
MathNode MathNode::delimited(const QString& open, const QString& close, MathNode body)
{
    Builder b;
    const Index child = b.adopt(std::move(body));
    const Index root = b.delimited(open, close, child);
    return std::move(b).finish(root);
}

MathNode MathNode::nary(const QString& character, std::optional<MathNode> sub, std::optional<MathNode> sup, MathNode body)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{orNull(sub), orNull(sup), &body});
    const Index root = b.nary(character, r[0], r[1], r[2]);
    return std::move(b).finish(root);
}

MathNode MathNode::function(MathNode name, MathNode argument)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{&name, &argument});
    const Index root = b.function(r[0], r[1]);
    return std::move(b).finish(root);
}

MathNode MathNode::accent(const QString& character, MathNode base)
{
    Builder b;
    const Index child = b.adopt(std::move(base));
    const Index root = b.accent(character, child);
    return std::move(b).finish(root);
}

MathNode MathNode::bar(MathNode base, bool isUnder)
{
    Builder b;
    const Index child = b.adopt(std::move(base));
    const Index root = b.bar(child, isUnder);
    return std::move(b).finish(root);
}

MathNode MathNode::limLow(MathNode base, MathNode limit)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{&base, &limit});
    const Index root = b.limLow(r[0], r[1]);
    return std::move(b).finish(root);
}

MathNode MathNode::limUpp(MathNode base, MathNode limit)
{
    Builder b;
    const std::vector<Index> r = takeAll(b, std::array{&base, &limit});
    const Index root = b.limUpp(r[0], r[1]);
    return std::move(b).finish(root);
}

// Flattens the cells of all rows into one list for takeAll(), so that the largest cell is found
// across the whole matrix, then cuts the resulting indices back into rows.
MathNode MathNode::matrix(std::vector<std::vector<MathNode>> rows)
{
    Builder b;
    std::vector<MathNode*> cells;
    for (std::vector<MathNode>& row : rows)
        for (MathNode& cell : row)
            cells.push_back(&cell);
    const std::vector<Index> roots = takeAll(b, cells);
    std::vector<Index> rowNodes;
    // Start of the current row in roots. Rows of 2, 0 and 1 cells take the stretches from 0, 2 and
    // 2. The cells have been moved from by now, but the row vectors still have their sizes, and
    // only those are read.
    size_t next = 0;
    for (const std::vector<MathNode>& row : rows) {
        // A row of cells is kept as a row node; an empty one is a node of its own to keep its place.
        rowNodes.push_back(row.empty() ? b.list(Kind::row, {})
                                       : b.row(std::span<const Index>(roots).subspan(next, row.size())));
        next += row.size();
    }
    const Index root = b.matrix(rowNodes);
    return std::move(b).finish(root);
}

// No lines still give an eqArray node, with no children, and not the shared empty row.
MathNode MathNode::eqArray(std::vector<MathNode> lines)
{
    Builder b;
    const std::vector<Index> roots = takeAll(b, pointers(lines));
    const Index root = b.eqArray(roots);
    return std::move(b).finish(root);
}

// --- comparing and printing ---------------------------------------------------------------

// Node by node along a work list rather than by recursion, whatever the depth.
bool MathNode::operator==(const MathNode& other) const
{
    std::vector<std::pair<Node, Node>> pending{{root(), other.root()}};
    // Queues a pair of slots. Two absent nodes agree and need no visit, while one absent node
    // alone makes the trees differ.
    auto push = [&pending](Node a, Node b) {
        if (a.isNull() != b.isNull())
            return false;
        if (!a.isNull())
            pending.emplace_back(a, b);
        return true;
    };
    while (!pending.empty()) {
        // The pair is copied, not referenced, because pop_back() destroys the element.
        const auto [a, b] = pending.back();
        pending.pop_back();
        // Kinds are compared before anything is read from the slots, as the kind decides what the
        // parts mean.
        if (a.kind() != b.kind() || a.isUnder() != b.isUnder() || !sameText(a.text(), b.text())
            || !sameText(a.closeText(), b.closeText()))
            return false;
        // Lists are compared child by child, never by their parts: equal trees built in a
        // different order have different start offsets. A matrix needs no case of its own, since
        // its rows are lists too.
        if (isList(a.kind())) {
            const Children x = a.list();
            const Children y = b.list();
            if (x.size() != y.size())
                return false;
            for (qsizetype i = 0; i < x.size(); ++i)
                pending.emplace_back(x[i], y[i]);
            continue;
        }
        // All three slots can be compared for any remaining kind, because those it does not use
        // are absent on both sides.
        for (int i = 0; i < 3; ++i)
            if (!push(a.slot(i), b.slot(i)))
                return false;
    }
    return true;
}

QString MathNode::debugText() const
{
    QString out;
    appendDebug(out, root());
    return out;
}

// Recurses once per level of nesting, unlike operator==, so the stack it needs grows with the
// depth of the tree.
void MathNode::appendDebug(QString& out, Node node)
{
    auto list = [&out](Children nodes) {
        out += u'[';
        bool first = true;
        for (const Node n : nodes) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            appendDebug(out, n);
        }
        out += u']';
    };
    // Writes a labelled part, or nothing at all if it is absent, comma included. x squared thus
    // reads script(run("x"), sup: run("2")).
    auto named = [&out](const char* label, Node n, bool comma = true) {
        if (n.isNull())
            return;
        if (comma)
            out += QStringLiteral(", ");
        out += QLatin1StringView(label);
        out += QStringLiteral(": ");
        appendDebug(out, n);
    };
    // For kinds with two fixed places. The comma is written even if a side is absent, so the
    // position still tells which one is there.
    auto pair = [&out](const char* name, Node a, Node b) {
        out += QLatin1StringView(name);
        out += u'(';
        if (!a.isNull())
            appendDebug(out, a);
        out += QStringLiteral(", ");
        if (!b.isNull())
            appendDebug(out, b);
        out += u')';
    };

    // There is no default case, so a new kind adds nothing to the text until it gets a case here.
    switch (node.kind()) {
    case Kind::row:
        out += QStringLiteral("row(");
        list(node.children());
        out += u')';
        break;
    case Kind::eqArray:
        out += QStringLiteral("eqArray(");
        list(node.children());
        out += u')';
        break;
    case Kind::run:
        out += QStringLiteral("run(");
        appendQuoted(out, node.text());
        out += u')';
        break;
    case Kind::roman:
        out += QStringLiteral("roman(");
        appendQuoted(out, node.text());
        out += u')';
        break;
    case Kind::fraction: pair("fraction", node.numerator(), node.denominator()); break;
    case Kind::function: pair("function", node.name(), node.argument()); break;
    case Kind::limLow: pair("limLow", node.base(), node.limit()); break;
    case Kind::limUpp: pair("limUpp", node.base(), node.limit()); break;
    case Kind::script:
        out += QStringLiteral("script(");
        appendDebug(out, node.base());
        named("sub", node.sub());
        named("sup", node.sup());
        out += u')';
        break;
    // The degree comes first and may be absent, so the comma depends on it: radical(base:
    // run("x")) or radical(degree: run("3"), base: run("x")).
    case Kind::radical:
        out += QStringLiteral("radical(");
        named("degree", node.degree(), false);
        if (!node.degree().isNull())
            out += QStringLiteral(", ");
        named("base", node.base(), false);
        out += u')';
        break;
    case Kind::delimited:
        out += QStringLiteral("delimited(");
        appendQuoted(out, node.text());
        out += QStringLiteral(", ");
        appendQuoted(out, node.closeText());
        out += QStringLiteral(", ");
        appendDebug(out, node.body());
        out += u')';
        break;
    case Kind::nary:
        out += QStringLiteral("nary(");
        appendQuoted(out, node.text());
        named("sub", node.sub());
        named("sup", node.sup());
        named("body", node.body());
        out += u')';
        break;
    // The hexadecimal number is padded to four digits, so 0x302 is written as U+0302. Several
    // units follow each other without a separator.
    case Kind::accent:
        out += QStringLiteral("accent(");
        // Combining characters are unreadable on their own: written as U+XXXX.
        for (QChar c : node.text())
            out += QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        out += QStringLiteral(", ");
        appendDebug(out, node.base());
        out += u')';
        break;
    case Kind::bar:
        out += QStringLiteral("bar(");
        appendDebug(out, node.base());
        out += node.isUnder() ? QStringLiteral(", isUnder: true)") : QStringLiteral(", isUnder: false)");
        break;
    // Rows are printed through cells(), so each appears as a bare bracketed list and not as
    // row(...): matrix([[run("a")], [run("b")]]).
    case Kind::matrix:
        out += QStringLiteral("matrix([");
        for (qsizetype r = 0; r < node.rowCount(); ++r) {
            if (r)
                out += QStringLiteral(", ");
            list(node.cells(r));
        }
        out += QStringLiteral("])");
        break;
    }
}
