#include "formats/OMML.h"

#include <QSet>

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

void appendEscaped(QString& out, QStringView text, bool apostrophe = true)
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
        case u'&': out += QLatin1StringView("&amp;"); break;
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        case u'"': out += QLatin1StringView("&quot;"); break;
        case u'\'': out += QLatin1StringView("&apos;"); break;
        case u'\t': out += QLatin1StringView("&#9;"); break;
        case u'\n': out += QLatin1StringView("&#10;"); break;
        case u'\r': out += QLatin1StringView("&#13;"); break;
        default: break; // not allowed in XML 1.0 at all: left out
        }
    }
    out += text.mid(from);
}

class Writer
{
public:
    QString out;

    void open(QLatin1StringView name)
    {
        out += u'<';
        out += name;
        out += u'>';
    }
    void close(QLatin1StringView name)
    {
        out += QLatin1StringView("</");
        out += name;
        out += u'>';
    }
    // A property element: <m:chr m:val="..."/>
    void property(QLatin1StringView name, QStringView value)
    {
        out += u'<';
        out += name;
        out += QLatin1StringView(" m:val=\"");
        appendEscaped(out, value);
        out += QLatin1StringView("\"/>");
    }
    void wrap(QLatin1StringView name, const MathNode* node)
    {
        open(name);
        if (node)
            write(*node);
        close(name);
    }

    void run(const QString& text, bool upright)
    {
        if (text.isEmpty())
            return;
        out += QLatin1StringView("<m:r>");
        if (upright)
            out += QLatin1StringView("<m:rPr><m:sty m:val=\"p\"/></m:rPr>");
        out += text.contains(u' ') ? QLatin1StringView("<m:t xml:space=\"preserve\">") : QLatin1StringView("<m:t>");
        appendEscaped(out, text);
        out += QLatin1StringView("</m:t></m:r>");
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
            open(QLatin1StringView("m:f"));
            wrap(QLatin1StringView("m:num"), node.numerator());
            wrap(QLatin1StringView("m:den"), node.denominator());
            close(QLatin1StringView("m:f"));
            break;
        case Kind::script: {
            const MathNode* sub = node.sub();
            const MathNode* sup = node.sup();
            if (!sub && !sup) {
                write(*node.base());
                break;
            }
            const QLatin1StringView name = sub && sup ? QLatin1StringView("m:sSubSup")
                                           : sub      ? QLatin1StringView("m:sSub")
                                                      : QLatin1StringView("m:sSup");
            open(name);
            wrap(QLatin1StringView("m:e"), node.base());
            if (sub)
                wrap(QLatin1StringView("m:sub"), sub);
            if (sup)
                wrap(QLatin1StringView("m:sup"), sup);
            close(name);
            break;
        }
        case Kind::radical:
            open(QLatin1StringView("m:rad"));
            if (const MathNode* degree = node.degree()) {
                out += QLatin1StringView("<m:radPr><m:degHide m:val=\"0\"/></m:radPr>");
                wrap(QLatin1StringView("m:deg"), degree);
            } else {
                out += QLatin1StringView("<m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>");
            }
            wrap(QLatin1StringView("m:e"), node.base());
            close(QLatin1StringView("m:rad"));
            break;
        case Kind::delimited:
            out += QLatin1StringView("<m:d><m:dPr>");
            property(QLatin1StringView("m:begChr"), node.text());
            property(QLatin1StringView("m:endChr"), node.closeText());
            out += QLatin1StringView("</m:dPr>");
            wrap(QLatin1StringView("m:e"), node.body());
            close(QLatin1StringView("m:d"));
            break;
        case Kind::nary: {
            const QString& chr = node.text();
            // Integrals carry their limits at the side; sums and products above and below.
            const bool integral = chr == u"\u222B" || chr == u"\u222C" || chr == u"\u222D" || chr == u"\u222E";
            out += QLatin1StringView("<m:nary><m:naryPr>");
            property(QLatin1StringView("m:chr"), chr);
            out += integral ? QLatin1StringView("<m:limLoc m:val=\"subSup\"/>")
                            : QLatin1StringView("<m:limLoc m:val=\"undOvr\"/>");
            if (!node.sub())
                out += QLatin1StringView("<m:subHide m:val=\"1\"/>");
            if (!node.sup())
                out += QLatin1StringView("<m:supHide m:val=\"1\"/>");
            out += QLatin1StringView("</m:naryPr>");
            wrap(QLatin1StringView("m:sub"), node.sub());
            wrap(QLatin1StringView("m:sup"), node.sup());
            wrap(QLatin1StringView("m:e"), node.body());
            close(QLatin1StringView("m:nary"));
            break;
        }
        case Kind::function:
            open(QLatin1StringView("m:func"));
            wrap(QLatin1StringView("m:fName"), node.name());
            wrap(QLatin1StringView("m:e"), node.argument());
            close(QLatin1StringView("m:func"));
            break;
        case Kind::accent:
            out += QLatin1StringView("<m:acc><m:accPr>");
            property(QLatin1StringView("m:chr"), node.text());
            out += QLatin1StringView("</m:accPr>");
            wrap(QLatin1StringView("m:e"), node.base());
            close(QLatin1StringView("m:acc"));
            break;
        case Kind::bar:
            out += node.isUnder() ? QLatin1StringView("<m:bar><m:barPr><m:pos m:val=\"bot\"/></m:barPr>")
                                  : QLatin1StringView("<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr>");
            wrap(QLatin1StringView("m:e"), node.base());
            close(QLatin1StringView("m:bar"));
            break;
        case Kind::limLow:
        case Kind::limUpp: {
            const QLatin1StringView name = node.kind() == Kind::limLow ? QLatin1StringView("m:limLow")
                                                                       : QLatin1StringView("m:limUpp");
            open(name);
            wrap(QLatin1StringView("m:e"), node.base());
            wrap(QLatin1StringView("m:lim"), node.limit());
            close(name);
            break;
        }
        case Kind::matrix: {
            size_t columns = node.rowCount() == 0 ? 1 : 0;
            for (qsizetype r = 0; r < node.rowCount(); ++r)
                columns = std::max(columns, node.cells(r).size());
            out += QLatin1StringView("<m:m><m:mPr><m:mcs><m:mc><m:mcPr><m:count m:val=\"");
            out += QString::number(columns);
            out += QLatin1StringView("\"/><m:mcJc m:val=\"center\"/></m:mcPr></m:mc></m:mcs></m:mPr>");
            for (qsizetype r = 0; r < node.rowCount(); ++r) {
                const std::vector<MathNode>& cells = node.cells(r);
                open(QLatin1StringView("m:mr"));
                for (const MathNode& cell : cells)
                    wrap(QLatin1StringView("m:e"), &cell);
                for (size_t pad = cells.size(); pad < columns; ++pad)
                    out += QLatin1StringView("<m:e></m:e>");
                close(QLatin1StringView("m:mr"));
            }
            close(QLatin1StringView("m:m"));
            break;
        }
        case Kind::eqArray:
            open(QLatin1StringView("m:eqArr"));
            for (const MathNode& line : node.children())
                wrap(QLatin1StringView("m:e"), &line);
            close(QLatin1StringView("m:eqArr"));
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

QString body(const MathNode& node)
{
    Writer w;
    w.write(node);
    return std::move(w.out);
}

QString element(const MathNode& node)
{
    return QLatin1StringView("<m:oMath ") + namespaceDeclaration() + QLatin1StringView(">") + body(node)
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
