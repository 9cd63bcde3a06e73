#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// A pull reader for the plain XML that Word and this program write, held whole in memory:
// elements, attributes, character data, the five predefined entities, character references,
// comments, CDATA sections, processing instructions and a UTF-8 style declaration. For such
// a document it reports what QXmlStreamReader with namespace processing off reports (names
// as written, attributes in order, text with references resolved) at a fraction of the
// cost: no conversion to UTF-8 and back, no string per name.
//
// Anything else ends the reading with Token::unsupported, and the caller hands the document
// to QXmlStreamReader, whose behaviour then holds exactly: a document type or another
// entity, a name beyond ASCII letters, digits and "_.-", a carriage return or a character
// XML forbids, a reference to a control character in an attribute, and every error (the
// reader never reports one of its own).
class PlainXmlReader
{
public:
    enum class Token { startElement, endElement, characters, endDocument, unsupported };

    struct Attribute
    {
        QStringView name;
        QStringView val; // references resolved

        QStringView qualifiedName() const { return name; }
        QStringView value() const { return val; }
    };

    // The text must outlive the reader.
    explicit PlainXmlReader(QStringView xml) : m_xml(xml) {}

    Token readNext();

    // The element that starts or ends.
    QStringView qualifiedName() const { return m_name; }
    // The start tag's attributes, in document order.
    const std::vector<Attribute>& attributes() const { return m_attributes; }
    // The character data, references resolved; valid until the next call.
    QStringView text() const { return m_text; }

private:
    Token startTag();
    Token endTag();
    Token endElement();
    Token characters();
    Token cdata();
    bool skipComment();
    bool skipProcessingInstruction();
    bool skipDeclaration();
    bool skipSpace();
    bool readName(bool qualified, QStringView* name);
    bool attributeValue(qsizetype* references);
    bool startsWith(QStringView text) const { return m_xml.mid(m_pos).startsWith(text); }
    char16_t at(qsizetype i) const { return i < m_xml.size() ? m_xml[i].unicode() : 0; }

    QStringView m_xml;
    qsizetype m_pos = 0;
    std::vector<QStringView> m_open; // names of the elements open around the position
    bool m_rootEnded = false;
    bool m_pendingEnd = false;       // an empty-element tag reports its end next
    QStringView m_name;
    QStringView m_text;
    std::vector<Attribute> m_attributes;
    QString m_resolved;              // text and values whose references were resolved
};
