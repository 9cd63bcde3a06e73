#include "formats/MathNode.h"

namespace {

const std::vector<MathNode>& noNodes()
{
    static const std::vector<MathNode> none;
    return none;
}

const QString& noText()
{
    static const QString none;
    return none;
}

bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

void appendQuoted(QString& out, const QString& text)
{
    out += u'"';
    out += text;
    out += u'"';
}

} // namespace

MathNode::MathNode(const MathNode& other)
{
    if (other.d)
        d = std::make_unique<Data>(*other.d);
}

MathNode& MathNode::operator=(const MathNode& other)
{
    if (this != &other) {
        MathNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MathNode& MathNode::operator=(MathNode&& other) noexcept
{
    if (this != &other) {
        std::unique_ptr<Data> old = std::move(d);
        d = std::move(other.d);
        destroy(std::move(old));
    }
    return *this;
}

MathNode::~MathNode()
{
    destroy(std::move(d));
}

// Takes the children out of every node before freeing it, so destruction is a loop
// over a work list instead of a recursion as deep as the tree.
void MathNode::destroy(std::unique_ptr<Data> data)
{
    if (!data || data->kids.empty())
        return;
    std::vector<std::unique_ptr<Data>> pending;
    pending.push_back(std::move(data));
    while (!pending.empty()) {
        std::unique_ptr<Data> node = std::move(pending.back());
        pending.pop_back();
        for (MathNode& kid : node->kids) {
            if (kid.d && !kid.d->kids.empty())
                pending.push_back(std::move(kid.d));
        }
    }
}

MathNode MathNode::make(Kind kind, std::vector<MathNode> kids, const QString& text, const QString& text2)
{
    auto data = std::make_unique<Data>();
    data->kind = kind;
    data->kids = std::move(kids);
    data->text = text;
    data->text2 = text2;
    return MathNode(std::move(data));
}

MathNode MathNode::make(Kind kind, MathNode first, std::optional<MathNode> second, const QString& text)
{
    std::vector<MathNode> kids;
    kids.reserve(second ? 2 : 1);
    kids.push_back(std::move(first));
    if (second)
        kids.push_back(std::move(*second));
    return make(kind, std::move(kids), text);
}

MathNode MathNode::withOptionals(Kind kind, std::vector<std::optional<MathNode>> parts, const QString& text)
{
    auto data = std::make_unique<Data>();
    data->kind = kind;
    data->text = text;
    data->kids.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i]) {
            data->kids.push_back(std::move(*parts[i]));
        } else {
            data->kids.emplace_back();
            data->absent |= (1u << i);
        }
    }
    return MathNode(std::move(data));
}

MathNode MathNode::row(std::vector<MathNode> children)
{
    if (children.empty())
        return {};
    return make(Kind::row, std::move(children));
}

MathNode MathNode::run(const QString& text) { return make(Kind::run, {}, text); }
MathNode MathNode::roman(const QString& text) { return make(Kind::roman, {}, text); }

MathNode MathNode::fraction(MathNode numerator, MathNode denominator)
{
    return make(Kind::fraction, std::move(numerator), std::move(denominator));
}

MathNode MathNode::script(MathNode base, std::optional<MathNode> sub, std::optional<MathNode> sup)
{
    std::vector<std::optional<MathNode>> parts;
    parts.reserve(3);
    parts.push_back(std::move(base));
    parts.push_back(std::move(sub));
    parts.push_back(std::move(sup));
    return withOptionals(Kind::script, std::move(parts));
}

MathNode MathNode::radical(std::optional<MathNode> degree, MathNode base)
{
    std::vector<std::optional<MathNode>> parts;
    parts.reserve(2);
    parts.push_back(std::move(degree));
    parts.push_back(std::move(base));
    return withOptionals(Kind::radical, std::move(parts));
}

MathNode MathNode::delimited(const QString& open, const QString& close, MathNode body)
{
    MathNode node = make(Kind::delimited, std::move(body), std::nullopt, open);
    node.d->text2 = close;
    return node;
}

MathNode MathNode::nary(const QString& character, std::optional<MathNode> sub, std::optional<MathNode> sup, MathNode body)
{
    std::vector<std::optional<MathNode>> parts;
    parts.reserve(3);
    parts.push_back(std::move(sub));
    parts.push_back(std::move(sup));
    parts.push_back(std::move(body));
    return withOptionals(Kind::nary, std::move(parts), character);
}

MathNode MathNode::function(MathNode name, MathNode argument)
{
    return make(Kind::function, std::move(name), std::move(argument));
}

MathNode MathNode::accent(const QString& character, MathNode base)
{
    return make(Kind::accent, std::move(base), std::nullopt, character);
}

MathNode MathNode::bar(MathNode base, bool isUnder)
{
    MathNode node = make(Kind::bar, std::move(base), std::nullopt);
    node.d->flag = isUnder;
    return node;
}

MathNode MathNode::limLow(MathNode base, MathNode limit)
{
    return make(Kind::limLow, std::move(base), std::move(limit));
}

MathNode MathNode::limUpp(MathNode base, MathNode limit)
{
    return make(Kind::limUpp, std::move(base), std::move(limit));
}

MathNode MathNode::matrix(std::vector<std::vector<MathNode>> rows)
{
    std::vector<MathNode> kids;
    kids.reserve(rows.size());
    for (std::vector<MathNode>& cells : rows) {
        // A row of cells is kept as a row node so the matrix needs no storage of its own;
        // an empty row must stay a real node to keep its place.
        auto data = std::make_unique<Data>();
        data->kids = std::move(cells);
        kids.push_back(MathNode(std::move(data)));
    }
    return make(Kind::matrix, std::move(kids));
}

MathNode MathNode::eqArray(std::vector<MathNode> lines)
{
    return make(Kind::eqArray, std::move(lines));
}

const std::vector<MathNode>& MathNode::children() const
{
    if (d && (d->kind == Kind::row || d->kind == Kind::eqArray))
        return d->kids;
    return noNodes();
}

const QString& MathNode::text() const
{
    return d ? d->text : noText();
}

const QString& MathNode::closeText() const
{
    return d ? d->text2 : noText();
}

const MathNode* MathNode::slot(size_t i) const
{
    if (!d || i >= d->kids.size() || (d->absent & (1u << i)))
        return nullptr;
    return &d->kids[i];
}

const MathNode* MathNode::base() const
{
    switch (kind()) {
    case Kind::script: case Kind::accent: case Kind::bar: case Kind::limLow: case Kind::limUpp:
        return slot(0);
    case Kind::radical:
        return slot(1);
    default:
        return nullptr;
    }
}

const MathNode* MathNode::sub() const
{
    switch (kind()) {
    case Kind::script: return slot(1);
    case Kind::nary: return slot(0);
    default: return nullptr;
    }
}

const MathNode* MathNode::sup() const
{
    switch (kind()) {
    case Kind::script: return slot(2);
    case Kind::nary: return slot(1);
    default: return nullptr;
    }
}

const MathNode* MathNode::degree() const { return kind() == Kind::radical ? slot(0) : nullptr; }

const MathNode* MathNode::body() const
{
    switch (kind()) {
    case Kind::delimited: return slot(0);
    case Kind::nary: return slot(2);
    default: return nullptr;
    }
}

const MathNode* MathNode::numerator() const { return kind() == Kind::fraction ? slot(0) : nullptr; }
const MathNode* MathNode::denominator() const { return kind() == Kind::fraction ? slot(1) : nullptr; }
const MathNode* MathNode::name() const { return kind() == Kind::function ? slot(0) : nullptr; }
const MathNode* MathNode::argument() const { return kind() == Kind::function ? slot(1) : nullptr; }

const MathNode* MathNode::limit() const
{
    return kind() == Kind::limLow || kind() == Kind::limUpp ? slot(1) : nullptr;
}

qsizetype MathNode::rowCount() const
{
    return kind() == Kind::matrix ? qsizetype(d->kids.size()) : 0;
}

const std::vector<MathNode>& MathNode::cells(qsizetype row) const
{
    if (kind() != Kind::matrix || row < 0 || row >= rowCount())
        return noNodes();
    const MathNode& r = d->kids[size_t(row)];
    return r.d ? r.d->kids : noNodes();
}

bool MathNode::operator==(const MathNode& other) const
{
    if (kind() != other.kind())
        return false;
    if (!d || !other.d) {
        // At least one is an empty row (null); equal only to another empty row.
        const MathNode& full = d ? *this : other;
        return !full.d || full.d->kids.empty();
    }
    return d->flag == other.d->flag && d->absent == other.d->absent && sameText(d->text, other.d->text)
        && sameText(d->text2, other.d->text2) && d->kids == other.d->kids;
}

QString MathNode::debugText() const
{
    QString out;
    appendDebug(out);
    return out;
}

void MathNode::appendDebug(QString& out) const
{
    auto list = [&out](const std::vector<MathNode>& nodes) {
        out += u'[';
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            nodes[i].appendDebug(out);
        }
        out += u']';
    };
    auto named = [&out](const char* label, const MathNode* node, bool comma = true) {
        if (!node)
            return;
        if (comma)
            out += QStringLiteral(", ");
        out += QLatin1StringView(label);
        out += QStringLiteral(": ");
        node->appendDebug(out);
    };
    auto pair = [&out](const char* name, const MathNode* a, const MathNode* b) {
        out += QLatin1StringView(name);
        out += u'(';
        if (a)
            a->appendDebug(out);
        out += QStringLiteral(", ");
        if (b)
            b->appendDebug(out);
        out += u')';
    };

    switch (kind()) {
    case Kind::row:
        out += QStringLiteral("row(");
        list(children());
        out += u')';
        break;
    case Kind::eqArray:
        out += QStringLiteral("eqArray(");
        list(children());
        out += u')';
        break;
    case Kind::run:
        out += QStringLiteral("run(");
        appendQuoted(out, text());
        out += u')';
        break;
    case Kind::roman:
        out += QStringLiteral("roman(");
        appendQuoted(out, text());
        out += u')';
        break;
    case Kind::fraction: pair("fraction", numerator(), denominator()); break;
    case Kind::function: pair("function", name(), argument()); break;
    case Kind::limLow: pair("limLow", base(), limit()); break;
    case Kind::limUpp: pair("limUpp", base(), limit()); break;
    case Kind::script:
        out += QStringLiteral("script(");
        base()->appendDebug(out);
        named("sub", sub());
        named("sup", sup());
        out += u')';
        break;
    case Kind::radical:
        out += QStringLiteral("radical(");
        named("degree", degree(), false);
        if (degree())
            out += QStringLiteral(", ");
        named("base", base(), false);
        out += u')';
        break;
    case Kind::delimited:
        out += QStringLiteral("delimited(");
        appendQuoted(out, text());
        out += QStringLiteral(", ");
        appendQuoted(out, closeText());
        out += QStringLiteral(", ");
        body()->appendDebug(out);
        out += u')';
        break;
    case Kind::nary:
        out += QStringLiteral("nary(");
        appendQuoted(out, text());
        named("sub", sub());
        named("sup", sup());
        named("body", body());
        out += u')';
        break;
    case Kind::accent:
        out += QStringLiteral("accent(");
        // Combining characters are unreadable on their own: written as U+XXXX.
        for (QChar c : text())
            out += QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        out += QStringLiteral(", ");
        base()->appendDebug(out);
        out += u')';
        break;
    case Kind::bar:
        out += QStringLiteral("bar(");
        base()->appendDebug(out);
        out += isUnder() ? QStringLiteral(", isUnder: true)") : QStringLiteral(", isUnder: false)");
        break;
    case Kind::matrix:
        out += QStringLiteral("matrix([");
        for (qsizetype r = 0; r < rowCount(); ++r) {
            if (r)
                out += QStringLiteral(", ");
            list(cells(r));
        }
        out += QStringLiteral("])");
        break;
    }
}
