#include "formats/OMMLImport.h"

#include "formats/OMMLImportWriter.h"

#include <QXmlStreamReader>

#include <vector>

namespace {

using MathWriter::ChildUse;
using MathWriter::Element;

QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// "val" itself, else the first attribute named with a prefix and ":val", in document order.
std::optional<QString> valAttribute(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.qualifiedName() == QLatin1String("val"))
            return a.value().toString();
    }
    for (const QXmlStreamAttribute& a : attributes) {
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

// The formulas of a document, each as the writer's LaTeX (or empty, when `write` is false
// and only their number matters).
std::optional<QStringList> read(const QString& xml, bool write)
{
    if (!attributesWithinBound(xml))
        return std::nullopt;

    // The QString form takes the text as already decoded: an encoding declaration in it
    // is not obeyed. Namespace processing is off so that undeclared prefixes (common in
    // pasted Word fragments) are no error and names arrive as written.
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);

    QStringList formulas;
    std::vector<Frame> frames; // the open elements of the formula being read
    frames.reserve(32);
    int depth = 0;             // every open element
    int skipped = 0;           // open elements inside one that nothing is gathered from
    qint64 order = 0;

    auto push = [&](Mode mode, Element element, ChildUse use) {
        Frame& frame = frames.emplace_back();
        frame.mode = mode;
        frame.element = element;
        frame.use = use;
        frame.order = order;
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (depth >= OMMLImport::maxDepth)
                return std::nullopt;
            ++depth;
            ++order;
            if (skipped > 0) {
                ++skipped;
                break;
            }
            const QStringView local = localName(reader.qualifiedName());
            if (frames.empty()) {
                if (local != QLatin1String("oMath"))
                    break; // outside formulas only the nesting counts
                if (!write) {
                    formulas.append(QString());
                    skipped = 1;
                    break;
                }
                push(Mode::element, Element::wrapper, {});
                break;
            }
            const Mode parentMode = frames.back().mode;
            if (parentMode == Mode::text) {
                const qsizetype run = frames.back().run;
                push(Mode::text, Element::wrapper, {});
                frames.back().run = run;
                break;
            }
            if (parentMode == Mode::properties) {
                MathWriter::Collected& owner = frames[frames.size() - 2].collected;
                const int index = MathWriter::propertyIndex(frames[frames.size() - 2].element, local);
                if (index >= 0 && !owner.propertySeen[size_t(index)]) {
                    owner.propertySeen[size_t(index)] = true;
                    owner.properties[size_t(index)] = valAttribute(reader.attributes());
                }
                skipped = 1; // nothing below a property matters
                break;
            }
            Frame& parent = frames.back();
            const ChildUse use = MathWriter::use(parent.element, local);
            switch (use.kind) {
            case ChildUse::Kind::ignore:
                skipped = 1;
                break;
            case ChildUse::Kind::properties:
                // Only the first container counts.
                if (parent.collected.propertiesSeen) {
                    skipped = 1;
                } else {
                    parent.collected.propertiesSeen = true;
                    push(Mode::properties, Element::wrapper, use);
                }
                break;
            case ChildUse::Kind::text: {
                const qsizetype run = qsizetype(frames.size()) - 1;
                push(Mode::text, Element::wrapper, use);
                frames.back().run = run;
                break;
            }
            case ChildUse::Kind::slot:
                // The first child of each name fills its slot; later siblings start after
                // it has ended.
                if (parent.collected.named[size_t(use.index)]) {
                    skipped = 1;
                    break;
                }
                push(Mode::element, MathWriter::element(local, parent.element), use);
                break;
            case ChildUse::Kind::content:
            case ChildUse::Kind::list:
                push(Mode::element, MathWriter::element(local, parent.element), use);
                break;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            --depth;
            if (skipped > 0) {
                --skipped;
                break;
            }
            if (frames.empty())
                break;
            if (frames.back().mode != Mode::element) {
                frames.pop_back(); // text and properties went to their owner already
                break;
            }
            const ChildUse use = frames.back().use;
            MathWriter::Latex value = MathWriter::finish(frames.back().element, frames.back().collected);
            frames.pop_back();
            if (frames.empty()) {
                formulas.append(value.text());
                break;
            }
            MathWriter::Collected& parent = frames.back().collected;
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
            break;
        }
        case QXmlStreamReader::Characters:
            // CDATA sections arrive here too, already decoded.
            if (skipped == 0 && !frames.empty() && frames.back().mode == Mode::text) {
                const Frame& holder = frames.back();
                frames[size_t(holder.run)].collected.text.emplace_back(holder.order, reader.text().toString());
            }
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
    return formulas;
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
