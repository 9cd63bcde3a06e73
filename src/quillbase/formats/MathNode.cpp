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

// Structures keep their children in fixed parts inside the node (no second allocation);
// rows, equation arrays and matrices keep a list.
struct MathNode::Data
{
    Kind kind = Kind::row;
    bool flag = false;
    unsigned char count = 0;  // fixed parts in use
    unsigned char absent = 0; // bit i: slot i is absent
    QString text;
    QString text2;
    MathNode parts[3];
    std::vector<MathNode> kids;

    bool hasChildren() const { return count > 0 || !kids.empty(); }

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLEX_NO_NODE_POOL 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLEX_NO_NODE_POOL 1
#endif


// Without the pool under AddressSanitizer, so that it still sees every use after free.
#ifdef QUILLEX_NO_NODE_POOL
void* MathNode::Data::operator new(size_t size)
{
    return ::operator new(size);
}

void MathNode::Data::operator delete(void* p, size_t)
{
    ::operator delete(p);
}
#else
namespace {

// Parsing one formula makes and drops dozens of nodes: freed nodes are kept for reuse by
// the thread that frees them (a block is plain memory, whichever thread made it).
struct NodePool
{
    std::vector<void*> blocks;
    ~NodePool();
};
thread_local bool poolAlive = true;
thread_local NodePool pool;

NodePool::~NodePool()
{
    poolAlive = false;
    for (void* p : blocks)
        ::operator delete(p);
}

} // namespace

void* MathNode::Data::operator new(size_t size)
{
    if (size == sizeof(Data) && poolAlive && !pool.blocks.empty()) {
        void* p = pool.blocks.back();
        pool.blocks.pop_back();
        return p;
    }
    return ::operator new(size);
}

void MathNode::Data::operator delete(void* p, size_t size)
{
    if (size == sizeof(Data) && poolAlive && pool.blocks.size() < 4096) {
        pool.blocks.push_back(p);
        return;
    }
    ::operator delete(p);
}
#endif

MathNode::MathNode(std::unique_ptr<Data> data) : d(std::move(data)) {}
MathNode::MathNode(MathNode&&) noexcept = default;
MathNode::MathNode() noexcept = default;

MathNode::Kind MathNode::kind() const
{
    return d ? d->kind : Kind::row;
}

bool MathNode::isUnder() const
{
    return d && d->flag;
}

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
    if (d && d->hasChildren())
        destroy(std::move(d));
}

// Ordinary trees are freed by plain recursion; below a few hundred levels the children are
// taken out of every node before it is freed, so destruction becomes a loop over a work
// list instead of a recursion as deep as the tree.
void MathNode::destroy(std::unique_ptr<Data> data)
{
    if (!data || !data->hasChildren())
        return;
    static thread_local int depth = 0;
    if (depth < 256) {
        ++depth;
        data.reset();
        --depth;
        return;
    }
    std::vector<std::unique_ptr<Data>> pending;
    pending.push_back(std::move(data));
    auto take = [&pending](MathNode& kid) {
        if (kid.d && kid.d->hasChildren())
            pending.push_back(std::move(kid.d));
    };
    while (!pending.empty()) {
        std::unique_ptr<Data> node = std::move(pending.back());
        pending.pop_back();
        for (MathNode& kid : node->parts)
            take(kid);
        for (MathNode& kid : node->kids)
            take(kid);
    }
}

MathNode MathNode::list(Kind kind, std::vector<MathNode> kids)
{
    auto data = std::make_unique<Data>();
    data->kind = kind;
    data->kids = std::move(kids);
    return MathNode(std::move(data));
}

MathNode MathNode::fixed(Kind kind, int count, std::optional<MathNode> a, std::optional<MathNode> b,
                         std::optional<MathNode> c, const QString& text)
{
    auto data = std::make_unique<Data>();
    data->kind = kind;
    data->count = (unsigned char)count;
    data->text = text;
    std::optional<MathNode>* parts[3] = {&a, &b, &c};
    for (int i = 0; i < count; ++i) {
        if (*parts[i])
            data->parts[i] = std::move(**parts[i]);
        else
            data->absent |= (1u << i);
    }
    return MathNode(std::move(data));
}

MathNode MathNode::row(std::vector<MathNode> children)
{
    if (children.empty())
        return {};
    return list(Kind::row, std::move(children));
}

MathNode MathNode::run(const QString& text) { return fixed(Kind::run, 0, std::nullopt, std::nullopt, std::nullopt, text); }
MathNode MathNode::roman(const QString& text) { return fixed(Kind::roman, 0, std::nullopt, std::nullopt, std::nullopt, text); }

MathNode MathNode::fraction(MathNode numerator, MathNode denominator)
{
    return fixed(Kind::fraction, 2, std::move(numerator), std::move(denominator));
}

MathNode MathNode::script(MathNode base, std::optional<MathNode> sub, std::optional<MathNode> sup)
{
    return fixed(Kind::script, 3, std::move(base), std::move(sub), std::move(sup));
}

MathNode MathNode::radical(std::optional<MathNode> degree, MathNode base)
{
    return fixed(Kind::radical, 2, std::move(degree), std::move(base));
}

MathNode MathNode::delimited(const QString& open, const QString& close, MathNode body)
{
    MathNode node = fixed(Kind::delimited, 1, std::move(body), std::nullopt, std::nullopt, open);
    node.d->text2 = close;
    return node;
}

MathNode MathNode::nary(const QString& character, std::optional<MathNode> sub, std::optional<MathNode> sup, MathNode body)
{
    return fixed(Kind::nary, 3, std::move(sub), std::move(sup), std::move(body), character);
}

MathNode MathNode::function(MathNode name, MathNode argument)
{
    return fixed(Kind::function, 2, std::move(name), std::move(argument));
}

MathNode MathNode::accent(const QString& character, MathNode base)
{
    return fixed(Kind::accent, 1, std::move(base), std::nullopt, std::nullopt, character);
}

MathNode MathNode::bar(MathNode base, bool isUnder)
{
    MathNode node = fixed(Kind::bar, 1, std::move(base));
    node.d->flag = isUnder;
    return node;
}

MathNode MathNode::limLow(MathNode base, MathNode limit)
{
    return fixed(Kind::limLow, 2, std::move(base), std::move(limit));
}

MathNode MathNode::limUpp(MathNode base, MathNode limit)
{
    return fixed(Kind::limUpp, 2, std::move(base), std::move(limit));
}

MathNode MathNode::matrix(std::vector<std::vector<MathNode>> rows)
{
    std::vector<MathNode> kids;
    kids.reserve(rows.size());
    // A row of cells is kept as a row node; an empty one stays a real node to keep its place.
    for (std::vector<MathNode>& cells : rows)
        kids.push_back(list(Kind::row, std::move(cells)));
    return list(Kind::matrix, std::move(kids));
}

MathNode MathNode::eqArray(std::vector<MathNode> lines)
{
    return list(Kind::eqArray, std::move(lines));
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

const MathNode* MathNode::slot(int i) const
{
    if (!d || i >= d->count || (d->absent & (1u << i)))
        return nullptr;
    return &d->parts[i];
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
    if (d->flag != other.d->flag || d->count != other.d->count || d->absent != other.d->absent
        || !sameText(d->text, other.d->text) || !sameText(d->text2, other.d->text2) || d->kids != other.d->kids)
        return false;
    for (int i = 0; i < d->count; ++i)
        if (!(d->parts[i] == other.d->parts[i]))
            return false;
    return true;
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
