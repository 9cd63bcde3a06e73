#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// The LaTeX writer behind OMMLImport. The reader streams the XML and hands every element
// what its children gave as they end; the writer turns that into the element's LaTeX.
namespace MathWriter {

// LaTeX that knows how it ends, so that joining keeps a control word apart from a letter
// after it ("\alpha" then "x" is "\alpha x", not the unknown "\alphax"). Appending costs
// the length of what is appended, never a rescan of what is already there.
class Latex
{
public:
    Latex() = default;
    // Its ends are found by scans bounded by its trailing word and leading marks.
    explicit Latex(QString text);

    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    void reserve(qsizetype size) { m_text.reserve(size); }

    // Joins a part: a space goes between a trailing control word and a leading letter.
    void append(const Latex& part);
    void append(QStringView part);
    // Appends as it is.
    void appendRaw(QStringView text);

    bool endsWithControlWord() const;

private:
    void advance(qsizetype from);

    QString m_text;
    // Where the trailing run of letters (each with its combining marks) begins.
    qsizetype m_wordStart = 0;
    // Where the leading run of combining marks ends: such marks join a letter before them.
    qsizetype m_leadingMarksEnd = 0;
    bool m_onlyMarks = true;
    // m_wordStart before a trailing lone high surrogate, which a low one may yet complete.
    qsizetype m_wordStartBeforeHigh = 0;
};

// The elements the writer knows; every other element is a transparent wrapper.
enum class Element : quint8 {
    wrapper, run, fraction, superscript, subscript, subSuperscript, preScript, radical, delimiter, nary,
    function, accent, bar, limitLower, limitUpper, matrix, matrixRow, equationArray, groupCharacter,
};

// The element a local name stands for below a parent element ("mr" is a row only in a matrix).
Element element(QStringView local, Element parent);

// What a parent does with a child element, by the child's local name.
struct ChildUse
{
    enum class Kind : quint8 {
        ignore,     // nothing below it matters
        content,    // its LaTeX joins the parent's content
        slot,       // its LaTeX fills slot `index` when it is the first of its name
        list,       // its LaTeX is one more entry of the parent's list
        properties, // the parent's property container (the first one counts)
        text,       // a run's text element: its character data is the run's text
    };
    Kind kind = Kind::ignore;
    int index = 0;
};
ChildUse use(Element parent, QStringView local);

// The index of a property in the property container of `parent`; -1 when it has none.
int propertyIndex(Element parent, QStringView local);

// What an element gathers from its children while the reader walks it.
struct Collected
{
    Latex content;
    std::array<std::optional<Latex>, 3> named;
    // First property of each name: seen, and its val attribute when it has one.
    std::array<bool, 3> propertySeen{};
    std::array<std::optional<QString>, 3> properties;
    bool propertiesSeen = false;
    QList<Latex> list;
    // A run's character data, each piece with the document-order index of the element
    // directly holding it: an element's own text comes before its children's.
    std::vector<std::pair<qint64, QString>> text;
};

Latex finish(Element element, Collected& collected);

} // namespace MathWriter
