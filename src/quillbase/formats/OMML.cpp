#include "formats/OMML.h"

#include <QSet>

#include <algorithm>

#include <string>

namespace OMML {

namespace {

using Kind = MathNode::Kind;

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

// The writer's output, written through a cursor into a QString reserved once from the
// expected size: appends of short literals are the hot path, and the text is handed out
// without a copy. Growing, when the guess was short, doubles the room.
class Buffer
{
public:
    explicit Buffer(qsizetype expected) { grow(std::max<qsizetype>(expected, 256)); }

    Buffer& operator+=(QStringView v)
    {
        const qsizetype n = v.size();
        if (m_length + n > m_text.size())
            grow(std::max(m_text.size() * 2, m_length + n));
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
        if (m_length == m_text.size())
            grow(m_text.size() * 2);
        m_data[m_length++] = c;
        return *this;
    }

    QString take()
    {
        m_text.truncate(m_length);
        return std::move(m_text);
    }

private:
    void grow(qsizetype size)
    {
        m_text.resize(size);
        m_data = reinterpret_cast<char16_t*>(m_text.data());
    }

    QString m_text;
    char16_t* m_data = nullptr;
    qsizetype m_length = 0;
};

// Runs are short: a plain loop beats the vectorised search's set-up.
bool hasSpace(QStringView text)
{
    for (const QChar c : text) {
        if (c == u' ')
            return true;
    }
    return false;
}

// True when escaping leaves a character: text of forbidden characters only writes nothing.
bool hasXmlCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                return true;
            continue; // a lone surrogate
        }
        if (c >= 0x20 ? c < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r'))
            return true;
    }
    return false;
}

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
        out += text.mid(from, i - from);
        from = i + 1;
        switch (c) {
        case u'&': out += QStringView(u"&amp;"); break;
        case u'<': out += QStringView(u"&lt;"); break;
        case u'>': out += QStringView(u"&gt;"); break;
        case u'"': out += QStringView(u"&quot;"); break;
        case u'\'': out += QStringView(u"&apos;"); break;
        case u'\t': out += QStringView(u"&#9;"); break;
        case u'\n': out += QStringView(u"&#10;"); break;
        case u'\r': out += QStringView(u"&#13;"); break;
        default: break; // not allowed in XML 1.0 at all: left out
        }
    }
    out += text.mid(from);
}

class Writer
{
public:
    explicit Writer(qsizetype expected) : out(expected) {}

    Buffer out;

    void open(QStringView name)
    {
        out += u'<';
        out += name;
        out += u'>';
    }
    void close(QStringView name)
    {
        out += QStringView(u"</");
        out += name;
        out += u'>';
    }
    // A property element: <m:chr m:val="..."/>
    void property(QStringView name, QStringView value)
    {
        out += u'<';
        out += name;
        out += QStringView(u" m:val=\"");
        appendEscaped(out, value);
        out += QStringView(u"\"/>");
    }
    void wrap(QStringView name, const MathNode* node)
    {
        open(name);
        if (node)
            write(*node);
        close(name);
    }

    void run(const QString& text, bool upright)
    {
        if (!hasXmlCharacter(text))
            return;
        out += QStringView(u"<m:r>");
        if (upright)
            out += QStringView(u"<m:rPr><m:sty m:val=\"p\"/></m:rPr>");
        out += hasSpace(text) ? QStringView(u"<m:t xml:space=\"preserve\">") : QStringView(u"<m:t>");
        appendEscaped(out, text);
        out += QStringView(u"</m:t></m:r>");
    }

    void write(const MathNode& node)
    {
        switch (node.kind()) {
        case Kind::row:
            for (const MathNode& child : node.children())
                write(child);
            break;
        case Kind::run:
            run(node.text(), false);
            break;
        case Kind::roman:
            run(node.text(), true);
            break;
        case Kind::fraction:
            open(QStringView(u"m:f"));
            wrap(QStringView(u"m:num"), node.numerator());
            wrap(QStringView(u"m:den"), node.denominator());
            close(QStringView(u"m:f"));
            break;
        case Kind::script: {
            const MathNode* sub = node.sub();
            const MathNode* sup = node.sup();
            if (!sub && !sup) {
                write(*node.base());
                break;
            }
            const QStringView name = sub && sup ? QStringView(u"m:sSubSup")
                                           : sub      ? QStringView(u"m:sSub")
                                                      : QStringView(u"m:sSup");
            open(name);
            wrap(QStringView(u"m:e"), node.base());
            if (sub)
                wrap(QStringView(u"m:sub"), sub);
            if (sup)
                wrap(QStringView(u"m:sup"), sup);
            close(name);
            break;
        }
        case Kind::radical:
            open(QStringView(u"m:rad"));
            if (const MathNode* degree = node.degree()) {
                out += QStringView(u"<m:radPr><m:degHide m:val=\"0\"/></m:radPr>");
                wrap(QStringView(u"m:deg"), degree);
            } else {
                out += QStringView(u"<m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>");
            }
            wrap(QStringView(u"m:e"), node.base());
            close(QStringView(u"m:rad"));
            break;
        case Kind::delimited:
            out += QStringView(u"<m:d><m:dPr>");
            property(QStringView(u"m:begChr"), node.text());
            property(QStringView(u"m:endChr"), node.closeText());
            out += QStringView(u"</m:dPr>");
            wrap(QStringView(u"m:e"), node.body());
            close(QStringView(u"m:d"));
            break;
        case Kind::nary: {
            const QString& chr = node.text();
            // Integrals carry their limits at the side; sums and products above and below.
            const bool integral = chr == u"\u222B" || chr == u"\u222C" || chr == u"\u222D" || chr == u"\u222E";
            out += QStringView(u"<m:nary><m:naryPr>");
            property(QStringView(u"m:chr"), chr);
            out += integral ? QStringView(u"<m:limLoc m:val=\"subSup\"/>")
                            : QStringView(u"<m:limLoc m:val=\"undOvr\"/>");
            if (!node.sub())
                out += QStringView(u"<m:subHide m:val=\"1\"/>");
            if (!node.sup())
                out += QStringView(u"<m:supHide m:val=\"1\"/>");
            out += QStringView(u"</m:naryPr>");
            wrap(QStringView(u"m:sub"), node.sub());
            wrap(QStringView(u"m:sup"), node.sup());
            wrap(QStringView(u"m:e"), node.body());
            close(QStringView(u"m:nary"));
            break;
        }
        case Kind::function:
            open(QStringView(u"m:func"));
            wrap(QStringView(u"m:fName"), node.name());
            wrap(QStringView(u"m:e"), node.argument());
            close(QStringView(u"m:func"));
            break;
        case Kind::accent:
            out += QStringView(u"<m:acc><m:accPr>");
            property(QStringView(u"m:chr"), node.text());
            out += QStringView(u"</m:accPr>");
            wrap(QStringView(u"m:e"), node.base());
            close(QStringView(u"m:acc"));
            break;
        case Kind::bar:
            out += node.isUnder() ? QStringView(u"<m:bar><m:barPr><m:pos m:val=\"bot\"/></m:barPr>")
                                  : QStringView(u"<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr>");
            wrap(QStringView(u"m:e"), node.base());
            close(QStringView(u"m:bar"));
            break;
        case Kind::limLow:
        case Kind::limUpp: {
            const QStringView name = node.kind() == Kind::limLow ? QStringView(u"m:limLow")
                                                                       : QStringView(u"m:limUpp");
            open(name);
            wrap(QStringView(u"m:e"), node.base());
            wrap(QStringView(u"m:lim"), node.limit());
            close(name);
            break;
        }
        case Kind::matrix: {
            size_t columns = node.rowCount() == 0 ? 1 : 0;
            for (qsizetype r = 0; r < node.rowCount(); ++r)
                columns = std::max(columns, node.cells(r).size());
            out += QStringView(u"<m:m><m:mPr><m:mcs><m:mc><m:mcPr><m:count m:val=\"");
            out += QStringView(QString::number(columns));
            out += QStringView(u"\"/><m:mcJc m:val=\"center\"/></m:mcPr></m:mc></m:mcs></m:mPr>");
            for (qsizetype r = 0; r < node.rowCount(); ++r) {
                const std::vector<MathNode>& cells = node.cells(r);
                open(QStringView(u"m:mr"));
                for (const MathNode& cell : cells)
                    wrap(QStringView(u"m:e"), &cell);
                for (size_t pad = cells.size(); pad < columns; ++pad)
                    out += QStringView(u"<m:e></m:e>");
                close(QStringView(u"m:mr"));
            }
            close(QStringView(u"m:m"));
            break;
        }
        case Kind::eqArray:
            open(QStringView(u"m:eqArr"));
            for (const MathNode& line : node.children())
                wrap(QStringView(u"m:e"), &line);
            close(QStringView(u"m:eqArr"));
            break;
        }
    }
};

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
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter || QChar::isMark(c);
}

} // namespace

QLatin1StringView namespaceDeclaration()
{
    return QLatin1StringView("xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"");
}

QString body(const MathNode& node, qsizetype latexLength)
{
    // An equation's markup runs to about twenty times its LaTeX.
    Writer w(latexLength > 0 ? latexLength * 24 : 1024);
    w.write(node);
    return w.out.take();
}

QString element(const MathNode& node, qsizetype latexLength)
{
    return QLatin1StringView("<m:oMath ") + namespaceDeclaration() + QLatin1StringView(">") + body(node, latexLength)
           + QLatin1StringView("</m:oMath>");
}

namespace {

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

QString escapeQuoted(const QString& text)
{
    return escape(text, false);
}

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
        if (end > i + 1 && unsupported.contains(latex.mid(i + 1, end - i - 1)))
            return false;
        i = latex.indexOf(u'\\', end);
    }
    return !latex.contains(QLatin1StringView("\\begin{CD}"));
}

} // namespace OMML
