/*
 * Turns a MathNode tree into Office Math markup in one recursive walk and checks LaTeX source for
 * commands this markup cannot carry. The public functions start a Writer, which appends tags and
 * escaped text to a Buffer as it goes down the tree, so elements come out in document order and
 * nothing is rewritten. The Buffer borrows a block of memory from its thread and may give it back
 * when it ends, which is why the result is copied out first. Escaping is shared: the same routine
 * serves the Writer and the public escape functions.
 */
#include "formats/OMML.h"

#include "formats/KeptBuffer.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace OMML {

namespace {

using Kind = MathNode::Kind;
using Node = MathNode::Node;

// A markup literal as a view whose length is known when compiling: QStringView's own array
// constructor looks for the terminator at run time.
template <size_t N>
constexpr QStringView literal(const char16_t (&text)[N])
{
    // N counts the terminating zero, so it is left out: u"m:f" has N = 4 and gives a view of 3
    // characters.
    return QStringView(text, N - 1);
}

// Tells which code units appendEscaped has to stop at. Surrogates count even when they form a
// valid pair, because one unit alone cannot show that; appendEscaped looks at the neighbour and
// decides.
bool needsEscape(char16_t c, bool apostrophe = true)
{
    switch (c) {
    case u'\'':
        return apostrophe;
    case u'&': case u'<': case u'>': case u'"': case u'\t': case u'\n': case u'\r':
        return true;
    default:
        return c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
    }
}

// One thread's output buffer, kept from one call to the next.
struct Scratch
{
    std::unique_ptr<char16_t[]> data;
    // Counted in char16_t units, not bytes.
    qsizetype capacity = 0;
};

// Empty while a Buffer on this thread has the block, and before the first use. Each thread has its
// own, so no lock is needed.
Scratch& threadScratch()
{
    static thread_local Scratch scratch;
    return scratch;
}

// The writer's output, written through a cursor into its thread's buffer (KeptBuffer), which
// grows as needed: appends of short literals are the hot path. The text handed out is a copy
// of exactly what was written; a block sized from a guess at the length came fresh from the
// system on every call once the guess outgrew what the allocator reuses.
class Buffer
{
public:
    // Takes the block out and leaves an empty Scratch behind, so a second Buffer alive on the same
    // thread allocates its own block instead of writing over this one.
    Buffer() : m_scratch(std::exchange(threadScratch(), Scratch()))
    {
        if (m_scratch.capacity == 0)
            grow(1024);
        m_data = m_scratch.data.get();
    }
    ~Buffer()
    {
        // Both sizes are passed in bytes. When keep says no, the block is freed together with
        // m_scratch.
        if (KeptBuffer::keep(size_t(m_scratch.capacity) * sizeof(char16_t), size_t(m_length) * sizeof(char16_t)))
            threadScratch() = std::move(m_scratch);
    }
    // m_data points into the block that m_scratch owns, so a member-by-member copy would leave two
    // cursors on one block.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Markup: its length known when compiling, copied by a few moves.
    template <size_t N>
    Q_ALWAYS_INLINE Buffer& operator+=(const char16_t (&literal)[N])
    {
        constexpr qsizetype n = N - 1;
        reserve(n);
        std::memcpy(m_data + m_length, literal, n * sizeof(char16_t));
        m_length += n;
        return *this;
    }
    // The view must not point into this buffer: reserve may free the block it would be reading
    // from.
    Buffer& operator+=(QStringView v)
    {
        const qsizetype n = v.size();
        reserve(n);
        const char16_t* from = v.utf16();
        char16_t* to = m_data + m_length;
        // Most pieces are a few characters: a plain loop beats a call to memmove.
        for (qsizetype i = 0; i < n; ++i)
            to[i] = from[i];
        m_length += n;
        return *this;
    }
    Buffer& operator+=(char16_t c)
    {
        reserve(1);
        m_data[m_length++] = c;
        return *this;
    }

    QString text() const { return QString(reinterpret_cast<const QChar*>(m_data), m_length); }

private:
    void reserve(qsizetype n)
    {
        // Growing at least doubles the block, so many small appends stay cheap. At length 1000 and
        // capacity 1024, a piece of 5000 asks for 6000, since doubling to 2048 would not do.
        if (m_length + n > m_scratch.capacity) [[unlikely]]
            grow(std::max(m_scratch.capacity * 2, m_length + n));
    }
    void grow(qsizetype capacity)
    {
        // The new block is left uninitialised; only the first m_length units ever hold text. The
        // copy must come before the assignment to m_scratch, which frees the old block, and m_data
        // must be set again after it.
        auto data = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
        if (m_length > 0)
            std::memcpy(data.get(), m_data, size_t(m_length) * sizeof(char16_t));
        m_scratch = Scratch{std::move(data), capacity};
        m_data = m_scratch.data.get();
    }

    Scratch m_scratch;
    char16_t* m_data = nullptr;
    qsizetype m_length = 0;
};

// True when escaping leaves a character: text of forbidden characters only writes nothing.
bool hasXmlCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Only a high surrogate directly followed by a low one counts: D83D DE00 gives true, DE00
        // alone is passed over.
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                return true;
            continue; // a lone surrogate
        }
        // This must accept the same characters that appendEscaped writes, or run would produce an
        // empty run or lose text.
        if (c >= 0x20 ? c < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r'))
            return true;
    }
    return false;
}

// Copies unchanged stretches in one piece; from marks the first unit not yet written. For "a<b"
// the stop at 1 writes "a" and "&lt;" and sets from to 2, and the last line adds "b". Out can be a
// Buffer or a QString.
template <typename Out>
void appendEscaped(Out& out, QStringView text, bool apostrophe = true)
{
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!needsEscape(c, apostrophe))
            continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i; // a well-formed pair is an ordinary character
            continue;
        }
        // The stretch is written even when the character itself is dropped, so "a", U+0001, "b"
        // becomes "ab".
        out += text.mid(from, i - from);
        from = i + 1;
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'\t': out += u"&#9;"; break;
        case u'\n': out += u"&#10;"; break;
        case u'\r': out += u"&#13;"; break;
        default: break; // not allowed in XML 1.0 at all: left out
        }
    }
    out += text.mid(from);
}

// Element names are written unescaped and must be valid XML names; text and attribute values from
// the tree go through escaping. The recursion goes as deep as the tree.
class Writer
{
public:
    Buffer out;

    void open(QStringView name)
    {
        out += u'<';
        out += name;
        out += u'>';
    }
    void close(QStringView name)
    {
        out += u"</";
        out += name;
        out += u'>';
    }
    // A property element: <m:chr m:val="..."/>
    void property(QStringView name, QStringView value)
    {
        out += u'<';
        out += name;
        out += u" m:val=\"";
        appendEscaped(out, value);
        out += u"\"/>";
    }
    // A null node still gives an empty element, such as <m:den></m:den>, so the parent keeps all
    // its required children.
    void wrap(QStringView name, Node node)
    {
        open(name);
        if (!node.isNull())
            write(node);
        close(name);
    }

    void run(QStringView text, bool upright)
    {
        // One look at the text settles the usual case: nothing to escape or leave out.
        bool space = false;
        bool plain = true;
        for (const QChar c : text) {
            if (c == u' ')
                space = true;
            else if (needsEscape(c.unicode()))
                plain = false;
        }
        // Text that would escape to nothing gets no run at all. The costlier search is made only
        // when the loop found something to escape.
        if (text.isEmpty() || (!plain && !hasXmlCharacter(text)))
            return;
        if (upright)
            out += u"<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr>";
        else
            out += u"<m:r>";
        // Without this attribute Word may drop spaces at the ends of the text.
        if (space)
            out += u"<m:t xml:space=\"preserve\">";
        else
            out += u"<m:t>";
        if (plain)
            out += text;
        else
            appendEscaped(out, text);
        out += u"</m:t></m:r>";
    }

    // Runs and rows, most of a tree, without the frame of the structures' writer.
    void write(Node node)
    {
        switch (node.kind()) {
        // A row has no element of its own: its children are written side by side into whatever is
        // open.
        case Kind::row:
            for (const Node child : node.children())
                write(child);
            break;
        case Kind::run:
            run(node.text(), false);
            break;
        case Kind::roman:
            run(node.text(), true);
            break;
        default:
            writeStructure(node);
            break;
        }
    }

    Q_NEVER_INLINE void writeStructure(Node node);
};

// Every kind but runs and rows.
void Writer::writeStructure(Node node)
{
    switch (node.kind()) {
    // write handles these kinds itself and never sends them here, so the two methods cannot call
    // each other endlessly on one node.
    case Kind::row:
    case Kind::run:
    case Kind::roman:
        write(node);
        break;
    case Kind::fraction:
        open(literal(u"m:f"));
        wrap(literal(u"m:num"), node.numerator());
        wrap(literal(u"m:den"), node.denominator());
        close(literal(u"m:f"));
        break;
    case Kind::script: {
        const Node sub = node.sub();
        const Node sup = node.sup();
        // A script with neither part is just its base, without any wrapper. After this check, a
        // missing sub means that sup is present.
        if (sub.isNull() && sup.isNull()) {
            write(node.base());
            break;
        }
        const QStringView name = !sub.isNull() && !sup.isNull() ? literal(u"m:sSubSup")
                                 : !sub.isNull()                ? literal(u"m:sSub")
                                                                : literal(u"m:sSup");
        open(name);
        wrap(literal(u"m:e"), node.base());
        if (!sub.isNull())
            wrap(literal(u"m:sub"), sub);
        if (!sup.isNull())
            wrap(literal(u"m:sup"), sup);
        close(name);
        break;
    }
    case Kind::radical:
        open(literal(u"m:rad"));
        if (const Node degree = node.degree(); !degree.isNull()) {
            out += u"<m:radPr><m:degHide m:val=\"0\"/></m:radPr>";
            wrap(literal(u"m:deg"), degree);
        } else {
            // The schema requires m:deg even for a square root, so it is written empty and degHide
            // keeps it from being drawn.
            out += u"<m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>";
        }
        wrap(literal(u"m:e"), node.base());
        close(literal(u"m:rad"));
        break;
    case Kind::delimited:
        out += u"<m:d><m:dPr>";
        // Both characters are written even when empty, because a missing begChr or endChr means a
        // parenthesis by default.
        property(literal(u"m:begChr"), node.text());
        property(literal(u"m:endChr"), node.closeText());
        out += u"</m:dPr>";
        wrap(literal(u"m:e"), node.body());
        close(literal(u"m:d"));
        break;
    case Kind::nary: {
        const QStringView chr = node.text();
        // Integrals carry their limits at the side; sums and products above and below.
        const bool integral = chr == u"\u222B" || chr == u"\u222C" || chr == u"\u222D" || chr == u"\u222E";
        out += u"<m:nary><m:naryPr>";
        property(literal(u"m:chr"), chr);
        if (integral)
            out += u"<m:limLoc m:val=\"subSup\"/>";
        else
            out += u"<m:limLoc m:val=\"undOvr\"/>";
        // Hiding a limit does not remove its element: wrap below still writes it, empty.
        if (node.sub().isNull())
            out += u"<m:subHide m:val=\"1\"/>";
        if (node.sup().isNull())
            out += u"<m:supHide m:val=\"1\"/>";
        out += u"</m:naryPr>";
        wrap(literal(u"m:sub"), node.sub());
        wrap(literal(u"m:sup"), node.sup());
        wrap(literal(u"m:e"), node.body());
        close(literal(u"m:nary"));
        break;
    }
    case Kind::function:
        open(literal(u"m:func"));
        wrap(literal(u"m:fName"), node.name());
        wrap(literal(u"m:e"), node.argument());
        close(literal(u"m:func"));
        break;
    case Kind::accent:
        out += u"<m:acc><m:accPr>";
        property(literal(u"m:chr"), node.text());
        out += u"</m:accPr>";
        wrap(literal(u"m:e"), node.base());
        close(literal(u"m:acc"));
        break;
    case Kind::bar:
        if (node.isUnder())
            out += u"<m:bar><m:barPr><m:pos m:val=\"bot\"/></m:barPr>";
        else
            out += u"<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr>";
        wrap(literal(u"m:e"), node.base());
        close(literal(u"m:bar"));
        break;
    case Kind::limLow:
    case Kind::limUpp: {
        const QStringView name = node.kind() == Kind::limLow ? literal(u"m:limLow")
                                                                   : literal(u"m:limUpp");
        open(name);
        wrap(literal(u"m:e"), node.base());
        wrap(literal(u"m:lim"), node.limit());
        close(name);
        break;
    }
    case Kind::matrix: {
        // The widest row sets the column count, and a matrix without rows is given 1. Rows of 2
        // and 3 cells give 3.
        size_t columns = node.rowCount() == 0 ? 1 : 0;
        for (qsizetype r = 0; r < node.rowCount(); ++r)
            columns = std::max(columns, size_t(node.cells(r).size()));
        out += u"<m:m><m:mPr><m:mcs><m:mc><m:mcPr><m:count m:val=\"";
        // The temporary QString lives until the end of this statement, long enough for the append
        // to copy from the view.
        out += QStringView(QString::number(columns));
        out += u"\"/><m:mcJc m:val=\"center\"/></m:mcPr></m:mc></m:mcs></m:mPr>";
        for (qsizetype r = 0; r < node.rowCount(); ++r) {
            const MathNode::Children cells = node.cells(r);
            open(literal(u"m:mr"));
            for (const Node cell : cells)
                wrap(literal(u"m:e"), cell);
            // Fills short rows with empty cells: with 3 columns, a row of 2 cells gets one more.
            for (size_t pad = size_t(cells.size()); pad < columns; ++pad)
                out += u"<m:e></m:e>";
            close(literal(u"m:mr"));
        }
        close(literal(u"m:m"));
        break;
    }
    case Kind::eqArray:
        open(literal(u"m:eqArr"));
        for (const Node line : node.children())
            wrap(literal(u"m:e"), line);
        close(literal(u"m:eqArr"));
        break;
    }
}

// Needs i inside the text. Sets *end just past the code point whether or not it is a letter, so
// the caller must look at the result before moving on.
bool isLetterAt(const QString& text, qsizetype i, qsizetype* end)
{
    // One code point (a surrogate pair counts as one).
    char32_t c = text[i].unicode();
    qsizetype next = i + 1;
    if (text[i].isHighSurrogate() && next < text.size() && text[next].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(text[i], text[next]);
        ++next;
    }
    *end = next;
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Besides letters, this accepts letter-like numbers such as U+2163 and combining marks;
    // ordinary digits end a name.
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter || QChar::isMark(c);
}

} // namespace

QLatin1StringView namespaceDeclaration()
{
    return QLatin1StringView("xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"");
}

QString body(const MathNode& node)
{
    Writer w;
    w.write(node.root());
    return w.out.text();
}

QString element(const MathNode& node)
{
    return QLatin1StringView("<m:oMath ") + namespaceDeclaration() + QLatin1StringView(">") + body(node)
           + QLatin1StringView("</m:oMath>");
}

namespace {

// Text with nothing to escape is returned as it is, sharing its data. A valid surrogate pair also
// leads to the copying path, but comes out unchanged.
QString escape(const QString& text, bool apostrophe)
{
    bool clean = true;
    for (QChar c : text) {
        if (needsEscape(c.unicode(), apostrophe)) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString out;
    out.reserve(text.size() + 16);
    appendEscaped(out, text, apostrophe);
    return out;
}

} // namespace

QString escape(const QString& text)
{
    return escape(text, true);
}

// "f'(x) < 1" becomes "f'(x) &lt; 1" here, while escape also turns the apostrophe into "&apos;".
QString escapeQuoted(const QString& text)
{
    return escape(text, false);
}

// Reads the run of letters after each backslash as a command name and compares it whole, so
// "\celsius" is not taken for "\ce".
bool canRepresentFaithfully(const QString& latex)
{
    static const QSet<QString> unsupported = {
        QStringLiteral("ce"), QStringLiteral("pu"), QStringLiteral("cancel"), QStringLiteral("bcancel"),
        QStringLiteral("xcancel"), QStringLiteral("sout"), QStringLiteral("color"), QStringLiteral("textcolor"),
        QStringLiteral("colorbox"), QStringLiteral("fcolorbox"), QStringLiteral("bbox"), QStringLiteral("unicode"),
    };
    qsizetype i = latex.indexOf(u'\\');
    while (i >= 0) {
        qsizetype end = i + 1;
        qsizetype next = end;
        while (end < latex.size() && isLetterAt(latex, end, &next))
            end = next;
        // For "\cancel{x}" with i = 0, end stops at 7 and the name is the 6 characters from 1. A
        // backslash with no letter after it has no name to look up.
        if (end > i + 1 && unsupported.contains(latex.mid(i + 1, end - i - 1)))
            return false;
        // end is at least i + 1, so each search starts further on and the loop finishes.
        i = latex.indexOf(u'\\', end);
    }
    // The diagram is named in an argument of \begin, not by a command of its own, so the loop
    // above cannot find it.
    return !latex.contains(QLatin1StringView("\\begin{CD}"));
}

} // namespace OMML
