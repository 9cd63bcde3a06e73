#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The math tree between the LaTeX parser and the Office Math Markup writer: one case per
// Office Math object the writer produces. An immutable value; a default node is an empty
// row. Optional children are absent (nullptr from their accessor), not empty.
// Destroying a tree never recurses, however deep it is.
class MathNode
{
public:
    enum class Kind {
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

    MathNode() noexcept;
    MathNode(const MathNode& other);
    MathNode(MathNode&& other) noexcept;
    MathNode& operator=(const MathNode& other);
    MathNode& operator=(MathNode&& other) noexcept;
    ~MathNode();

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

    Kind kind() const;
    bool isEmptyRow() const { return kind() == Kind::row && children().empty(); }

    // row: children; eqArray: lines.
    const std::vector<MathNode>& children() const;
    // run, roman: the text; delimited: open; nary, accent: the character.
    const QString& text() const;
    // delimited: close.
    const QString& closeText() const;
    bool isUnder() const;

    // The named child, or nullptr when this kind has none or it is absent.
    const MathNode* base() const;        // script, radical, accent, bar, limLow, limUpp
    const MathNode* sub() const;         // script, nary
    const MathNode* sup() const;         // script, nary
    const MathNode* degree() const;      // radical
    const MathNode* body() const;        // delimited, nary
    const MathNode* numerator() const;   // fraction
    const MathNode* denominator() const; // fraction
    const MathNode* name() const;        // function
    const MathNode* argument() const;    // function
    const MathNode* limit() const;       // limLow, limUpp

    // matrix: its rows, each a list of cells.
    qsizetype rowCount() const;
    const std::vector<MathNode>& cells(qsizetype row) const;

    // Same case and payload; strings by canonical equivalence.
    bool operator==(const MathNode& other) const;

    // The notation of the tests: row([run("a"), script(run("x"), sup: run("2"))]).
    QString debugText() const;

private:
    struct Data; // defined in MathNode.cpp

    explicit MathNode(std::unique_ptr<Data> data);
    static MathNode list(Kind kind, std::vector<MathNode> kids);
    static MathNode fixed(Kind kind, int count, std::optional<MathNode> a, std::optional<MathNode> b = std::nullopt,
                          std::optional<MathNode> c = std::nullopt, const QString& text = {});
    const MathNode* slot(int i) const;
    void appendDebug(QString& out) const;
    static void destroy(std::unique_ptr<Data> data);

    std::unique_ptr<Data> d; // null: an empty row
};
