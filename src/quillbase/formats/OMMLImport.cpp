#include "formats/OMMLImport.h"

#include <QXmlStreamReader>

QString XMLNode::local() const
{
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

QString XMLNode::plainText() const
{
    QString out = text;
    for (const XMLNode& c : children)
        out += c.plainText();
    return out;
}

std::optional<QString> XMLNode::attr(const QString& wanted) const
{
    for (const auto& [key, value] : attributes) {
        if (key == wanted)
            return value;
    }
    const QString suffix = QLatin1Char(':') + wanted;
    for (const auto& [key, value] : attributes) {
        if (key.endsWith(suffix))
            return value;
    }
    return std::nullopt;
}

const XMLNode* XMLNode::child(const QString& wanted) const
{
    for (const XMLNode& c : children) {
        if (c.local() == wanted)
            return &c;
    }
    return nullptr;
}

std::vector<const XMLNode*> XMLNode::childrenNamed(const QString& wanted) const
{
    std::vector<const XMLNode*> out;
    for (const XMLNode& c : children) {
        if (c.local() == wanted)
            out.push_back(&c);
    }
    return out;
}

std::optional<XMLNode> XMLNode::parse(const QString& xml)
{
    // The QString form takes the text as already decoded: an encoding declaration in it
    // is not obeyed. Namespace processing is off so that undeclared prefixes (common in
    // pasted Word fragments) are no error and names arrive as written.
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);

    std::vector<XMLNode> stack;
    std::optional<XMLNode> root;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (stack.size() >= size_t(maxDepth))
                return std::nullopt;
            XMLNode node;
            node.name = reader.qualifiedName().toString();
            const QXmlStreamAttributes attrs = reader.attributes();
            node.attributes.reserve(attrs.size());
            for (const QXmlStreamAttribute& a : attrs)
                node.attributes.append({a.qualifiedName().toString(), a.value().toString()});
            stack.push_back(std::move(node));
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (stack.empty())
                break;
            XMLNode done = std::move(stack.back());
            stack.pop_back();
            if (stack.empty())
                root = std::move(done);
            else
                stack.back().children.push_back(std::move(done));
            break;
        }
        case QXmlStreamReader::Characters:
            // CDATA sections arrive here too, already decoded.
            if (!stack.empty())
                stack.back().text += reader.text();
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
    return root;
}

namespace {

void collectMath(const XMLNode& node, std::vector<const XMLNode*>& into)
{
    if (node.local() == QLatin1String("oMath")) {
        into.push_back(&node);
        return;
    }
    for (const XMLNode& c : node.children)
        collectMath(c, into);
}

} // namespace

namespace OMMLImport {

std::optional<Outcome> outcome(const QString& xml)
{
    const std::optional<XMLNode> root = XMLNode::parse(xml);
    if (!root)
        return std::nullopt;
    std::vector<const XMLNode*> maths;
    collectMath(*root, maths);

    QStringList formulas;
    for (const XMLNode* m : maths) {
        const QString tex = MathWriter::latex(*m).trimmed();
        if (!tex.isEmpty())
            formulas.append(tex);
    }
    if (formulas.isEmpty())
        return std::nullopt;
    if (formulas.size() == 1)
        return Outcome{formulas.first(), 1};
    return Outcome{QStringLiteral("\\begin{aligned}") + formulas.join(QStringLiteral(" \\\\ "))
                       + QStringLiteral("\\end{aligned}"),
                   int(formulas.size())};
}

std::optional<QString> latex(const QString& xml)
{
    if (auto o = outcome(xml))
        return o->latex;
    return std::nullopt;
}

bool containsMath(const QString& xml)
{
    const std::optional<XMLNode> root = XMLNode::parse(xml);
    if (!root)
        return false;
    std::vector<const XMLNode*> maths;
    collectMath(*root, maths);
    return !maths.empty();
}

} // namespace OMMLImport
