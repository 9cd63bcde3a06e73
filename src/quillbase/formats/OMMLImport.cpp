#include "formats/OMMLImport.h"

#include "formats/OMMLImportWriter.h"
#include "formats/PlainXmlReader.h"

#include <QXmlStreamReader>

#include <vector>

namespace {

using MathWriter::ChildUse;
using MathWriter::Element;

// Names are short: a plain loop beats the library search's set-up.
QStringView localName(QStringView qualified)
{
    for (qsizetype i = qualified.size() - 1; i >= 0; --i) {
        if (qualified[i] == u':')
            return qualified.mid(i + 1);
    }
    return qualified;
}

// "val" itself, else the first attribute named with a prefix and ":val", in document order.
template <typename Attributes>
std::optional<QString> valAttribute(const Attributes& attributes)
{
    for (const auto& a : attributes) {
        if (a.qualifiedName() == QLatin1String("val"))
            return a.value().toString();
    }
    for (const auto& a : attributes) {
        if (a.qualifiedName().endsWith(QLatin1String(":val")))
            return a.value().toString();
    }
    return std::nullopt;
}

// One pass over the raw text counting the attributes of every start tag (an "=" outside
// quotes), before the XML reader spends time quadratic in them. Comments, CDATA sections,
// processing instructions and the document type are passed over; anything malformed is
// left for the reader to refuse.
bool attributesWithinBound(QStringView xml)
{
    const char16_t* p = xml.utf16();
    const qsizetype n = xml.size();
    auto skipPast = [&](qsizetype from, QStringView end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    // From just inside a tag to its ">" outside quotes; counts "=" on the way.
    auto tagEnd = [&](qsizetype i, int* equals) {
        char16_t quote = 0;
        for (; i < n; ++i) {
            const char16_t c = p[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                ++*equals;
            } else if (c == u'>') {
                break;
            }
        }
        return i;
    };
    qsizetype i = 0;
    while ((i = xml.indexOf(QLatin1Char('<'), i)) >= 0) {
        const char16_t next = i + 1 < n ? p[i + 1] : 0;
        if (next == u'/') {
            i += 2; // an end tag holds no "<"
        } else if (next == u'?') {
            i = skipPast(i + 2, u"?>");
        } else if (next != u'!') {
            int equals = 0;
            i = tagEnd(i + 1, &equals);
            if (equals > OMMLImport::maxAttributes)
                return false;
        } else if (xml.mid(i).startsWith(u"<!--")) {
            i = skipPast(i + 4, u"-->");
        } else if (xml.mid(i).startsWith(u"<![CDATA[")) {
            i = skipPast(i + 9, u"]]>");
        } else {
            // The document type, with its internal subset in brackets.
            int brackets = 0;
            char16_t quote = 0;
            for (i += 2; i < n; ++i) {
                const char16_t c = p[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'<' && xml.mid(i).startsWith(u"<!--")) {
                    i = skipPast(i + 4, u"-->") - 1;
                } else if (c == u'[') {
                    ++brackets;
                } else if (c == u']') {
                    --brackets;
                } else if (c == u'>' && brackets <= 0) {
                    break;
                }
            }
        }
    }
    return true;
}

enum class Mode : quint8 {
    element,    // an element the writer gathers for
    properties, // a property container: its children's val attributes go to its owner
    text,       // inside a run's text element: character data goes to the run
};

struct Frame
{
    Mode mode = Mode::element;
    Element element = Element::wrapper;
    ChildUse use;
    qint64 order = 0;      // document order, for text pieces
    qsizetype run = -1;    // text: the frame of the run collecting the text
    MathWriter::Collected collected;
};

// Hands the elements and text of a document, as a reader reports them, to the writer and
// collects every formula's LaTeX (or, when `write` is false, only their number).
class FormulaCollector
{
public:
    explicit FormulaCollector(bool write) : m_write(write) { m_frames.reserve(32); }

    // False when the document is nested too deeply to be read.
    template <typename Attributes>
    bool startElement(QStringView qualifiedName, const Attributes& attributes);
    void endElement();
    void characters(QStringView text);

    QStringList take() { return std::move(m_formulas); }

private:
    void push(Mode mode, Element element, ChildUse use)
    {
        Frame& frame = m_frames.emplace_back();
        frame.mode = mode;
        frame.element = element;
        frame.use = use;
        frame.order = m_order;
    }

    bool m_write;
    QStringList m_formulas;
    std::vector<Frame> m_frames; // the open elements of the formula being read
    int m_depth = 0;             // every open element
    int m_skipped = 0;           // open elements inside one that nothing is gathered from
    qint64 m_order = 0;
};

template <typename Attributes>
bool FormulaCollector::startElement(QStringView qualifiedName, const Attributes& attributes)
{
    if (m_depth >= OMMLImport::maxDepth)
        return false;
    ++m_depth;
    ++m_order;
    if (m_skipped > 0) {
        ++m_skipped;
        return true;
    }
    const QStringView local = localName(qualifiedName);
    if (m_frames.empty()) {
        if (local != QLatin1StringView("oMath"))
            return true; // outside formulas only the nesting counts
        if (!m_write) {
            m_formulas.append(QString());
            m_skipped = 1;
            return true;
        }
        push(Mode::element, Element::wrapper, {});
        return true;
    }
    const Mode parentMode = m_frames.back().mode;
    if (parentMode == Mode::text) {
        const qsizetype run = m_frames.back().run;
        push(Mode::text, Element::wrapper, {});
        m_frames.back().run = run;
        return true;
    }
    if (parentMode == Mode::properties) {
        Frame& owner = m_frames[m_frames.size() - 2];
        const int index = MathWriter::propertyIndex(owner.element, local);
        if (index >= 0 && !owner.collected.propertySeen[size_t(index)]) {
            owner.collected.propertySeen[size_t(index)] = true;
            owner.collected.properties[size_t(index)] = valAttribute(attributes);
        }
        m_skipped = 1; // nothing below a property matters
        return true;
    }
    Frame& parent = m_frames.back();
    const ChildUse use = MathWriter::use(parent.element, local);
    switch (use.kind) {
    case ChildUse::Kind::ignore:
        m_skipped = 1;
        break;
    case ChildUse::Kind::properties:
        // Only the first container counts.
        if (parent.collected.propertiesSeen) {
            m_skipped = 1;
        } else {
            parent.collected.propertiesSeen = true;
            push(Mode::properties, Element::wrapper, use);
        }
        break;
    case ChildUse::Kind::text: {
        const qsizetype run = qsizetype(m_frames.size()) - 1;
        push(Mode::text, Element::wrapper, use);
        m_frames.back().run = run;
        break;
    }
    case ChildUse::Kind::slot:
        // The first child of each name fills its slot; later siblings start after it has ended.
        if (parent.collected.named[size_t(use.index)]) {
            m_skipped = 1;
            break;
        }
        push(Mode::element, MathWriter::element(local, parent.element), use);
        break;
    case ChildUse::Kind::content:
    case ChildUse::Kind::list:
        push(Mode::element, MathWriter::element(local, parent.element), use);
        break;
    }
    return true;
}

void FormulaCollector::endElement()
{
    --m_depth;
    if (m_skipped > 0) {
        --m_skipped;
        return;
    }
    if (m_frames.empty())
        return;
    if (m_frames.back().mode != Mode::element) {
        m_frames.pop_back(); // text and properties went to their owner already
        return;
    }
    const ChildUse use = m_frames.back().use;
    MathWriter::Latex value = MathWriter::finish(m_frames.back().element, m_frames.back().collected);
    m_frames.pop_back();
    if (m_frames.empty()) {
        m_formulas.append(value.text());
        return;
    }
    MathWriter::Collected& parent = m_frames.back().collected;
    switch (use.kind) {
    case ChildUse::Kind::content:
        parent.content.append(value);
        break;
    case ChildUse::Kind::slot:
        parent.named[size_t(use.index)] = std::move(value);
        break;
    case ChildUse::Kind::list:
        parent.list.append(std::move(value));
        break;
    default:
        break;
    }
}

void FormulaCollector::characters(QStringView text)
{
    if (m_skipped == 0 && !m_frames.empty() && m_frames.back().mode == Mode::text) {
        const Frame& holder = m_frames.back();
        m_frames[size_t(holder.run)].collected.text.emplace_back(holder.order, text.toString());
    }
}

// The plain reader for the documents Word and this program write; nothing when it met
// something it leaves to QXmlStreamReader.
std::optional<QStringList> readPlain(QStringView xml, bool write)
{
    PlainXmlReader reader(xml);
    FormulaCollector collector(write);
    for (;;) {
        switch (reader.readNext()) {
        case PlainXmlReader::Token::startElement:
            if (reader.attributes().size() > size_t(OMMLImport::maxAttributes)
                || !collector.startElement(reader.qualifiedName(), reader.attributes()))
                return std::nullopt; // left to the full reader, which refuses it
            break;
        case PlainXmlReader::Token::endElement:
            collector.endElement();
            break;
        case PlainXmlReader::Token::characters:
            collector.characters(reader.text());
            break;
        case PlainXmlReader::Token::endDocument:
            return collector.take();
        case PlainXmlReader::Token::unsupported:
            return std::nullopt;
        }
    }
}

std::optional<QStringList> readFull(const QString& xml, bool write)
{
    if (!attributesWithinBound(xml))
        return std::nullopt;

    // The QString form takes the text as already decoded: an encoding declaration in it
    // is not obeyed. Namespace processing is off so that undeclared prefixes (common in
    // pasted Word fragments) are no error and names arrive as written.
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    FormulaCollector collector(write);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!collector.startElement(reader.qualifiedName(), reader.attributes()))
                return std::nullopt;
            break;
        case QXmlStreamReader::EndElement:
            collector.endElement();
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections arrive here too, already decoded.
            collector.characters(reader.text());
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve: nothing is fetched, the text is not
            // well-formed for us.
            return std::nullopt;
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return collector.take();
}

// The formulas of a document, each as the writer's LaTeX (or empty, when `write` is false
// and only their number matters). Absent when the XML is malformed or out of bounds.
std::optional<QStringList> read(const QString& xml, bool write)
{
    if (std::optional<QStringList> plain = readPlain(xml, write))
        return plain;
    return readFull(xml, write);
}

} // namespace

namespace OMMLImport {

std::optional<QStringList> formulas(const QString& xml)
{
    return read(xml, true);
}

std::optional<Outcome> outcome(const QString& xml)
{
    const std::optional<QStringList> all = read(xml, true);
    if (!all)
        return std::nullopt;
    QStringList found;
    for (const QString& f : *all) {
        const QString tex = f.trimmed();
        if (!tex.isEmpty())
            found.append(tex);
    }
    if (found.isEmpty())
        return std::nullopt;
    if (found.size() == 1)
        return Outcome{found.first(), 1};
    return Outcome{QStringLiteral("\\begin{aligned}") + found.join(QStringLiteral(" \\\\ "))
                       + QStringLiteral("\\end{aligned}"),
                   int(found.size())};
}

std::optional<QString> latex(const QString& xml)
{
    if (auto o = outcome(xml))
        return o->latex;
    return std::nullopt;
}

bool containsMath(const QString& xml)
{
    const std::optional<QStringList> all = read(xml, false);
    return all && !all->isEmpty();
}

} // namespace OMMLImport
