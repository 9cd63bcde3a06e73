/*
 * Runs PlainXmlReader and QXmlStreamReader over the same text and compares what they report. Both
 * loops feed an Events object, which turns elements, attributes and joined text into one line, so
 * the comparison is between two strings. PlainXmlReader has two acceptable outcomes: the same
 * events as Qt's reader, or the token unsupported. The first test lists documents it must read
 * itself, the second those it must decline.
 */
#include "formats/PlainXmlReader.h"

#include "QStringPrinter.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The elements, attributes and text a reader reports, adjacent text joined (readers may cut
// text anywhere), as one line: <a b="1"> x </a>.
class Events
{
public:
    // Opens a tag and leaves it open: the calls must come as start(), then attribute() for each
    // attribute, then startEnd(). Text collected so far is written first, or it would end up
    // behind the tag it preceded.
    void start(QStringView name)
    {
        flush();
        m_out += u'<';
        m_out += name;
    }
    // Values are written as they are, without escaping. A value a"b gives d="a"b", which is not
    // XML but serves here, since both readers pass through the same code.
    void attribute(QStringView name, QStringView value)
    {
        m_out += u' ';
        m_out += name;
        m_out += u"=\"";
        m_out += value;
        m_out += u'"';
    }
    void startEnd() { m_out += u'>'; }
    // Each end is written out in full, so <b/> and <b></b> both appear as <b></b>.
    void end(QStringView name)
    {
        flush();
        m_out += u"</";
        m_out += name;
        m_out += u'>';
    }
    // Only collects. Whether a reader reports "xy" in one piece or as "x" and "y", the next tag
    // finds the same text.
    void text(QStringView text) { m_text += text; }
    // Flushes first, so text still pending at the end of the document is not lost.
    QString take() { flush(); return m_out; }

private:
    // Puts the collected text in brackets, which makes spaces at its ends visible: x and y between
    // the tags of a give <a>[xy]</a>. Empty text writes nothing, so a reader that reports an empty
    // piece equals one that reports none.
    void flush()
    {
        if (!m_text.isEmpty())
            m_out += u'[' + m_text + u']';
        m_text.clear();
    }
    // Holds the finished part of the line; m_text below holds text that may still grow.
    QString m_out;
    QString m_text;
};

// Reads to the end of the document and returns the event line. If the reader gives up at any
// point, the events so far are thrown away and the word "unsupported" is returned alone, so a
// partial result can never pass for a complete one.
QString plainEvents(const QString& xml)
{
    PlainXmlReader reader(xml);
    Events events;
    for (;;) {
        switch (reader.readNext()) {
        case PlainXmlReader::Token::startElement:
            events.start(reader.qualifiedName());
            // Attributes are compared in the order reported, so a reader that sorted them would
            // differ.
            for (const PlainXmlReader::Attribute& a : reader.attributes())
                events.attribute(a.qualifiedName(), a.value());
            events.startEnd();
            break;
        case PlainXmlReader::Token::endElement:
            events.end(reader.qualifiedName());
            break;
        case PlainXmlReader::Token::characters:
            events.text(reader.text());
            break;
        case PlainXmlReader::Token::endDocument:
            return events.take();
        case PlainXmlReader::Token::unsupported:
            return QStringLiteral("unsupported");
        }
    }
}

// The reference: the same event line as made by Qt's reader, or its error message if the document
// is not accepted.
QString qtEvents(const QString& xml)
{
    QXmlStreamReader reader(xml);
    // With namespace processing on, Qt would reject undeclared prefixes such as m:v and keep xmlns
    // out of the attributes. Switched off, names stay as written and xmlns is an ordinary
    // attribute, which is how PlainXmlReader reports them.
    reader.setNamespaceProcessing(false);
    Events events;
    // Also ends after an error, because atEnd() is true then.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            events.start(reader.qualifiedName());
            for (const QXmlStreamAttribute& a : reader.attributes())
                events.attribute(a.qualifiedName(), a.value());
            events.startEnd();
            break;
        case QXmlStreamReader::EndElement:
            events.end(reader.qualifiedName());
            break;
        case QXmlStreamReader::Characters:
            events.text(reader.text());
            break;
        // Declarations, comments and processing instructions leave no trace in the line.
        // PlainXmlReader has no token for them, so the two could not be compared there.
        default:
            break;
        }
    }
    // The prefix keeps an error from looking like an event line. The second test uses the text
    // only in its failure message.
    return reader.hasError() ? QStringLiteral("error: ") + reader.errorString() : events.take();
}

} // namespace

// What Word and this program write is read without QXmlStreamReader, and read as it reads it.
TEST(PlainXmlReader, ReadsPlainDocumentsAsQtDoes)
{
    // Each document combines a few constructs: quotes of one kind inside the other, references in
    // decimal and hexadecimal, spaces around the equals sign, text outside the basic plane. In the
    // CDATA case the section ends at the last two of three brackets, so its text is <b>&amp;] with
    // the reference left as it is.
    const char* const documents[] = {
        "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>x</m:t></m:r></m:oMath>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?mso-application progid=\"Word.Document\"?>\n"
        "<pkg:package xmlns:pkg='p'><pkg:part pkg:name=\"/word/document.xml\"/></pkg:package>\n",
        "<?xml version='1.0'?><a/>",
        "<?xml version = \"1.0\"  encoding='utf-16' ?><a/>", // the text is decoded already: the name is not obeyed
        "<!-- before --><a><!----><?pi data?><?pi?></a><!-- after -->\n",
        "<a b = '1'\tc=\"x'y\" d='a\"b' e='' f='>' xmlns='d' xmlns:q='' m:v='1' w:v='2'></a >",
        "<a>&lt;&gt;&amp;&quot;&apos;&#945;&#x3B2;&#x1D465;&#9;&#10;&#13;&#00065;</a>",
        "<a v='&lt;&#x2211;&amp;'>x</a>",
        "<a><![CDATA[<b>&amp;]]]></a>",
        "<a>] ]] > ]>x</a>",
        "<a>\xF0\x9D\x91\xA5 e\xCC\x81 \xC2\xA0 \xEF\xBF\xBD</a>",
        "<a><b/><b></b><c.d-e_f>t<g>u</g>v</c.d-e_f></a>",
        "  \n<a/>\n\t",
    };
    for (const char* d : documents) {
        const QString xml = QString::fromUtf8(d);
        const QString plain = plainEvents(xml);
        // Checked apart from the comparison, so that a refusal is reported as such and not just as
        // two differing strings.
        EXPECT_NE(plain, QStringLiteral("unsupported")) << d;
        EXPECT_EQ(plain, qtEvents(xml)) << d;
    }
}

// Everything else is left to QXmlStreamReader: whatever it makes of these (an error, a
// normalised line end or value, an expanded entity), its answer holds.
TEST(PlainXmlReader, LeavesEverythingElseToQt)
{
    // Not all of these are broken XML: an accented element name, a \r\n line end or a reference
    // with many leading zeros are well-formed. Unsupported therefore says nothing about validity.
    // They are QStrings rather than UTF-8 literals because one holds a lone surrogate, which UTF-8
    // cannot carry.
    const QString documents[] = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("<a>"),
        QStringLiteral("<a></b>"),
        QStringLiteral("<a/><b/>"),
        QStringLiteral("<a/>x"),
        QStringLiteral("x<a/>"),
        QStringLiteral("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"),
        QStringLiteral("<a>&nbsp;</a>"),
        QStringLiteral("<a>&AMP;</a>"),
        QStringLiteral("<a>&amp</a>"),
        QStringLiteral("<a>&#0;&#xD800;</a>"),
        QStringLiteral("<a>&#X41;</a>"),
        QStringLiteral("<a>&#000000065;</a>"),
        QStringLiteral("<a>x\r\ny</a>"),
        QStringLiteral("<a b='x\ny'/>"),
        QStringLiteral("<a b='&#10;'/>"),
        QStringLiteral("<a b='<'/>"),
        QStringLiteral("<a b='1' b='2'/>"),
        QStringLiteral("<a b='1'c='2'/>"),
        QStringLiteral("<a b/>"),
        QStringLiteral("<a:b:c/>"),
        QStringLiteral("<\u00E9/>"),
        QStringLiteral("<1a/>"),
        QStringLiteral("<a>]]></a>"),
        QStringLiteral("<a><!-- a -- b --></a>"),
        QStringLiteral("<a><!-- a ---></a>"),
        QStringLiteral("<a><?xml x?></a>"),
        QStringLiteral("<?xml-stylesheet href='s'?><a/>"),
        QStringLiteral(" <?xml version=\"1.0\"?><a/>"),
        QStringLiteral("<?xml version=\"1.1\"?><a/>"),
        QStringLiteral("<?xml version=\"1.0\" standalone=\"maybe\"?><a/>"),
        QStringLiteral("<?xml encoding=\"UTF-8\"?><a/>"),
        QStringLiteral("\uFEFF<a/>"),
        QStringLiteral("<a>\x01</a>"),
        QStringLiteral("<a>") + QChar(0xDC00) + QStringLiteral("</a>"),
        QStringLiteral("<a>\uFFFE</a>"),
        QStringLiteral("<![CDATA[x]]><a/>"),
    };
    for (const QString& d : documents)
        EXPECT_EQ(plainEvents(d), QStringLiteral("unsupported")) << qtEvents(d).toStdString();
}
