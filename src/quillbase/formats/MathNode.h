#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

// The math tree between the LaTeX parser and the Office Math Markup writer: one case per
// Office Math object the writer produces. An immutable value; a default tree is an empty
// row. Optional children are absent (a null Node from their accessor), not empty.
//
// A tree keeps its nodes in one array, children by index, and their texts in the LaTeX it
// was read from (shared, not copied) or in one string of its own: making a node is an
// append, and freeing a tree never recurses, however deep it is. The parser builds a tree
// node by node with a Builder; the factories below put whole trees together (the tests'
// way), taking over the largest child's storage.
class MathNode
{
public:
    enum class Kind : quint8 {
        row,        // children
        run,        // text: math text in the default italic style
        roman,      // text: upright text
        fraction,   // numerator, denominator
        script,     // base, sub?, sup?
        radical,    // degree?, base
        delimited,  // open, close, body
        nary,       // char, sub?, sup?, body
        function,   // name, argument
        accent,     // char (a combining character), base
        bar,        // base, isUnder
        limLow,     // base, limit
        limUpp,     // base, limit
        matrix,     // rows of cells
        eqArray,    // lines
    };

    // A node's place in its tree; `none` for an absent child.
    using Index = quint32;
    static constexpr Index none = ~Index(0);

    class Node;
    class Children;
    class Builder;

    MathNode() noexcept = default;

    static MathNode row(std::vector<MathNode> children);
    static MathNode run(const QString& text);
    static MathNode roman(const QString& text);
    static MathNode fraction(MathNode numerator, MathNode denominator);
    static MathNode script(MathNode base, std::optional<MathNode> sub, std::optional<MathNode> sup);
    static MathNode radical(std::optional<MathNode> degree, MathNode base);
    static MathNode delimited(const QString& open, const QString& close, MathNode body);
    static MathNode nary(const QString& character, std::optional<MathNode> sub, std::optional<MathNode> sup, MathNode body);
    static MathNode function(MathNode name, MathNode argument);
    static MathNode accent(const QString& character, MathNode base);
    static MathNode bar(MathNode base, bool isUnder);
    static MathNode limLow(MathNode base, MathNode limit);
    static MathNode limUpp(MathNode base, MathNode limit);
    static MathNode matrix(std::vector<std::vector<MathNode>> rows);
    static MathNode eqArray(std::vector<MathNode> lines);

    Node root() const;
    Kind kind() const;
    bool isEmptyRow() const;
    // matrix: the number of rows; 0 for other kinds.
    qsizetype rowCount() const;

    // Same cases and payloads; strings by canonical equivalence.
    bool operator==(const MathNode& other) const;

    // The notation of the tests: row([run("a"), script(run("x"), sup: run("2"))]).
    QString debugText() const;

private:
    struct Entry;

    static std::vector<Index> takeAll(Builder& builder, std::span<MathNode* const> trees);
    static void appendDebug(QString& out, Node node);

    QStringView textAt(Index offset, Index size) const;

    std::vector<Entry> m_nodes;
    std::vector<Index> m_lists; // children of rows, equation arrays and matrices, by index
    // The texts, by offset into the source followed by the string of other texts.
    QString m_source;
    QString m_texts;
    Index m_root = none;        // none: an empty row
};

// One node of a tree: a fixed record, so that a node costs no allocation of its own.
struct MathNode::Entry
{
    Kind kind = Kind::row;
    bool isUnder = false;
    // Children by slot (none when absent); rows, equation arrays and matrices: the first
    // entry of their list and its length.
    Index parts[3] = {none, none, none};
    // run, roman, nary, accent: the text; delimited: the opening, then the closing.
    Index text = 0;
    Index textSize = 0;
    Index closeSize = 0;
};

// A node inside a tree, or null (an absent child); valid while its tree is unchanged.
class MathNode::Node
{
public:
    Node() = default;
    // The node at `index` of `tree`; none: the root of an empty tree.
    Node(const MathNode* tree, Index index);

    bool isNull() const { return !m_entry; }
    Index index() const { return m_index; }
    Kind kind() const { return m_entry->kind; }
    bool isEmptyRow() const;

    // run, roman: the text; delimited: open; nary, accent: the character.
    QStringView text() const;
    // delimited: close.
    QStringView closeText() const;
    bool isUnder() const { return m_entry->isUnder; }

    // The named child; null when this kind has none or it is absent.
    Node base() const;        // script, radical, accent, bar, limLow, limUpp
    Node sub() const;         // script, nary
    Node sup() const;         // script, nary
    Node degree() const;      // radical
    Node body() const;        // delimited, nary
    Node numerator() const;   // fraction
    Node denominator() const; // fraction
    Node name() const;        // function
    Node argument() const;    // function
    Node limit() const;       // limLow, limUpp

    // row: children; eqArray: lines; other kinds: none.
    Children children() const;
    // matrix: its rows, each a list of cells.
    qsizetype rowCount() const;
    Children cells(qsizetype row) const;

private:
    friend class MathNode;
    Node slot(int i) const;
    Children list() const;

    const MathNode* m_tree = nullptr;
    const Entry* m_entry = nullptr;
    Index m_index = none;
};

// The nodes of a list, in order.
class MathNode::Children
{
public:
    class Iterator
    {
    public:
        Node operator*() const { return Node(m_tree, *m_at); }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        friend class Children;
        Iterator(const MathNode* tree, const Index* at) : m_tree(tree), m_at(at) {}
        const MathNode* m_tree;
        const Index* m_at;
    };

    Children() = default;
    Iterator begin() const { return {m_tree, m_indices.data()}; }
    Iterator end() const { return {m_tree, m_indices.data() + m_indices.size()}; }
    qsizetype size() const { return qsizetype(m_indices.size()); }
    bool empty() const { return m_indices.empty(); }
    Node operator[](qsizetype i) const { return Node(m_tree, m_indices[size_t(i)]); }
    std::span<const Index> indices() const { return m_indices; }

private:
    friend class MathNode::Node;
    Children(const MathNode* tree, std::span<const Index> indices) : m_tree(tree), m_indices(indices) {}
    const MathNode* m_tree = nullptr;
    std::span<const Index> m_indices;
};

// Makes a tree node by node: every call appends one node and gives its index, children
// are given by index (none when absent), and finish() hands out the tree.
class MathNode::Builder
{
public:
    Builder() = default;
    // For the tree of a formula: texts inside `source` are kept as places in it.
    explicit Builder(const QString& source);

    Index emptyRow();
    Index row(std::span<const Index> children);
    Index run(QStringView text);
    Index roman(QStringView text);
    Index fraction(Index numerator, Index denominator);
    Index script(Index base, Index sub, Index sup);
    Index radical(Index degree, Index base);
    Index delimited(QStringView open, QStringView close, Index body);
    Index nary(QStringView character, Index sub, Index sup, Index body);
    Index function(Index name, Index argument);
    Index accent(QStringView character, Index base);
    Index bar(Index base, bool isUnder);
    Index limLow(Index base, Index limit);
    Index limUpp(Index base, Index limit);
    // Each row made by row() from its cells; an empty one keeps its place.
    Index matrix(std::span<const Index> rows);
    Index eqArray(std::span<const Index> lines);

    // Another tree's nodes, now part of this one: its root's index. The first tree taken
    // in is moved, not copied.
    Index adopt(MathNode&& tree);

    // A node made so far, for looking back at it.
    Node node(Index index) const { return Node(&m_tree, index); }

    MathNode finish(Index root) &&;

private:
    friend class MathNode;
    Index add(Kind kind, Index a = none, Index b = none, Index c = none);
    Index list(Kind kind, std::span<const Index> children);
    Index textNode(Kind kind, QStringView text, Index a = none, Index b = none, Index c = none);
    void storeText(Entry& entry, QStringView text, QStringView close = {});

    MathNode m_tree;
    Index m_emptyRow = none;
};

// The accessors every writer calls for every node, inline.

inline MathNode::Node::Node(const MathNode* tree, Index index) : m_tree(tree), m_index(index)
{
    // The root of a default tree is an empty row that takes no storage.
    static constexpr Entry emptyRow{Kind::row, false, {0, 0, none}};
    m_entry = index == none ? &emptyRow : &tree->m_nodes[index];
}

inline bool MathNode::Node::isEmptyRow() const
{
    return kind() == Kind::row && m_entry->parts[1] == 0;
}

inline QStringView MathNode::textAt(Index offset, Index size) const
{
    const qsizetype inSource = m_source.size();
    return offset < inSource ? QStringView(m_source).mid(offset, size)
                             : QStringView(m_texts).mid(offset - inSource, size);
}

inline QStringView MathNode::Node::text() const
{
    return m_tree->textAt(m_entry->text, m_entry->textSize);
}

inline QStringView MathNode::Node::closeText() const
{
    return m_tree->textAt(m_entry->text + m_entry->textSize, m_entry->closeSize);
}

inline MathNode::Node MathNode::Node::slot(int i) const
{
    const Index child = m_entry->parts[i];
    return child == none ? Node() : Node(m_tree, child);
}

inline MathNode::Children MathNode::Node::list() const
{
    if (m_entry->parts[1] == 0)
        return {};
    return Children(m_tree, std::span<const Index>(m_tree->m_lists).subspan(m_entry->parts[0], m_entry->parts[1]));
}

inline MathNode::Children MathNode::Node::children() const
{
    return kind() == Kind::row || kind() == Kind::eqArray ? list() : Children();
}

inline MathNode::Index MathNode::Builder::add(Kind kind, Index a, Index b, Index c)
{
    m_tree.m_nodes.push_back(Entry{kind, false, {a, b, c}, 0, 0, 0});
    return Index(m_tree.m_nodes.size() - 1);
}
