/*
 * Turns a rendered formula's SVG into forms usable outside the page: a standalone SVG, one sized
 * for a font, a flat one without glyph references, and a PNG. The SVG is edited as text, with no
 * XML parser; sizes are written into the root tag first and the namespace is added after.
 * flatSVG() builds on standaloneSVG(), then puts glyphs in place of their references and colours
 * last. png() reads a root size of 1000 units as one em, the scale standaloneSVG() writes, so it
 * does not fit the output of webSVG().
 */
#include "render/FormulaImage.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include "render/RsvgLibrary.h"
#pragma pop_macro("signals")

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace FormulaImage {

namespace {

const QString kSvgNamespace = QStringLiteral("xmlns=\"http://www.w3.org/2000/svg\"");

// ASCII only, like \w and \b in a QRegularExpression without Unicode properties.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Position and length of the root tag: "<svg" up to the first ">" after it.
std::optional<std::pair<qsizetype, qsizetype>> rootTagRange(const QString& svg)
{
    const qsizetype start = svg.indexOf(QLatin1String("<svg"));
    if (start < 0)
        return std::nullopt;
    const qsizetype end = svg.indexOf(QLatin1Char('>'), start);
    if (end < 0)
        return std::nullopt;
    // The length includes the ">": for "<svg a>" start is 0 and end is 6, which gives 7.
    return std::make_pair(start, end - start + 1);
}

// The value of the first `\bname="..."` in text, as the pattern would find it.
std::optional<QString> attribute(QStringView name, QStringView text)
{
    // For a name that begins with a word character, the boundary requires a non-word character or
    // the start of the text before it.
    const bool leadingWord = !name.isEmpty() && isWordChar(name.front());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(name, from);
        if (at < 0)
            return std::nullopt;
        // A rejected candidate only moves the search on by one character. Looking for x in '
        // xlink:href="#a" x="5"' first meets the x of xlink, finds no equals sign behind it, and
        // goes on to the real attribute with the value 5.
        from = at + 1;
        // \b before the name: a change between word and non-word characters.
        const bool beforeIsWord = at > 0 && isWordChar(text[at - 1]);
        if (beforeIsWord == leadingWord)
            continue;
        qsizetype p = at + name.size();
        // Both characters after the name must exist before they are read; a name at the very end
        // of the text is no match.
        if (p + 1 >= text.size() || text[p] != QLatin1Char('=') || text[p + 1] != QLatin1Char('"'))
            continue;
        p += 2;
        const qsizetype close = text.indexOf(QLatin1Char('"'), p);
        if (close < 0)
            continue;
        return text.mid(p, close - p).toString();
    }
}

// Sets an attribute on the root tag only, so equal names on inner elements stay as they are. Text
// without a complete root tag comes back unchanged.
QString replacingAttribute(const QString& svg, const QString& name, const QString& value)
{
    const auto range = rootTagRange(svg);
    if (!range)
        return svg;
    QString tag = svg.mid(range->first, range->second);
    const QRegularExpression pattern(QStringLiteral("\\b") + QRegularExpression::escape(name)
                                     + QStringLiteral("=\"[^\"]*\""));
    if (!pattern.isValid())
        return svg;
    const QString written = name + QStringLiteral("=\"") + value + QLatin1Char('"');
    // Position 4 is just behind "<svg", so "<svg>" becomes '<svg width="10.000">'.
    if (pattern.match(tag).hasMatch())
        tag.replace(pattern, written);
    else
        tag.insert(4, QLatin1Char(' ') + written);
    QString out = svg;
    out.replace(range->first, range->second, tag);
    return out;
}

// Called after the sizes are written: a bare "<svg>" has no space for this replacement to find,
// but has one once a width was inserted.
QString ensuringNamespace(QString svg)
{
    if (!svg.contains(kSvgNamespace))
        svg.replace(QLatin1String("<svg "), QStringLiteral("<svg ") + kSvgNamespace + QLatin1Char(' '));
    return svg;
}

// asprintf() writes a decimal point whatever the locale, as SVG requires; 2.5 gives "2.500".
QString decimals3(double v)
{
    return QString::asprintf("%.3f", v);
}

double numberOrZero(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Glyph elements of the defs block, by id.
void collectGlyphs(const QString& defs, QHash<QString, QString>& table)
{
    static const QRegularExpression opening(
        QStringLiteral(R"x(<(path|rect|g)\b[^>]*\bid="([^"]+)"[^>]*>)x"));
    auto it = opening.globalMatch(defs);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QStringView tagName = m.capturedView(1);
        const QString id = m.captured(2);
        const QStringView openTag = m.capturedView(0);
        // A self-closing element is already complete and is stored as it stands.
        if (openTag.endsWith(QLatin1String("/>"))) {
            table.insert(id, openTag.toString());
            continue;
        }
        const QString closing = QStringLiteral("</") + tagName.toString() + QLatin1Char('>');
        const qsizetype close = defs.indexOf(closing, m.capturedEnd(0));
        // The stored text runs from the opening tag through the closing one. If no closing tag
        // follows, the opening tag is made self-closing, so '<path id="a">' is kept as '<path
        // id="a"/>' and the output stays balanced.
        if (close >= 0)
            table.insert(id, defs.mid(m.capturedStart(0), close + closing.size() - m.capturedStart(0)));
        else
            table.insert(id, openTag.first(openTag.size() - 1).toString() + QStringLiteral("/>"));
    }
}

std::optional<QString> referenceID(QStringView attributes)
{
    // xlink:href wins when both are present. Only references within the document count, and "#a"
    // yields "a", the form in which collectGlyphs() stores its keys.
    for (const QLatin1String name : {QLatin1String("xlink:href"), QLatin1String("href")}) {
        const auto value = attribute(QString(name), attributes);
        if (value && value->startsWith(QLatin1Char('#')))
            return value->mid(1);
    }
    return std::nullopt;
}

QString wrapping(const QString& glyph, const std::optional<QString>& x, const std::optional<QString>& y,
                 const std::optional<QString>& transform)
{
    const double xv = numberOrZero(x);
    const double yv = numberOrZero(y);
    QStringList parts;
    if (xv != 0 || yv != 0)
        parts << QStringLiteral("translate(") + shortestDecimal(xv) + QLatin1Char(',') + shortestDecimal(yv)
                     + QLatin1Char(')');
    if (transform && !transform->isEmpty())
        parts << *transform;
    // With no offset and no transform the glyph goes in bare, without an empty group around it.
    if (parts.isEmpty())
        return glyph;
    return QStringLiteral("<g transform=\"") + parts.join(QLatin1Char(' ')) + QStringLiteral("\">") + glyph
        + QStringLiteral("</g>");
}

// MathJax colours an error box through the page's style sheet (red text on yellow), which a
// picture does not have: without this the box is a black block hiding its black message.
// The colours go on the box's direct children as presentation attributes.
QString withErrorColours(const QString& svg)
{
    static const QLatin1StringView marker("data-mml-node=\"merror\"");
    // Sorted by position, since inserts are not found in text order: the scan of an outer error
    // box records its later children before the scan of a box nested in it records earlier ones.
    // The copy loop below needs them ascending.
    std::map<qsizetype, QLatin1StringView> inserts;
    qsizetype at = svg.indexOf(marker);
    while (at >= 0) {
        const qsizetype openEnd = svg.indexOf(QLatin1Char('>'), at);
        if (openEnd < 0)
            break;
        // Depth 0 means a direct child of the error box. A self-closing rect leaves it at 0, an
        // opening g raises it to 1 and its end brings it back to 0; the box's own end tag makes it
        // -1 and stops the loop.
        int depth = 0;
        qsizetype i = openEnd + 1;
        while (depth >= 0) {
            const qsizetype lt = svg.indexOf(QLatin1Char('<'), i);
            const qsizetype gt = lt < 0 ? -1 : svg.indexOf(QLatin1Char('>'), lt);
            // Markup that breaks off ends the scan of this box; what was recorded so far is still
            // applied.
            if (gt < 0)
                break;
            const QStringView tag = QStringView(svg).mid(lt, gt - lt + 1);
            i = gt + 1;
            if (tag.startsWith(u"</")) {
                --depth;
                continue;
            }
            const bool hasFill = tag.contains(u" fill=");
            // The offsets are the lengths of "<rect" and "<g", so the attributes land right behind
            // the element name. A child with a fill of its own keeps it.
            if (depth == 0 && !hasFill && tag.startsWith(u"<rect") && tag.contains(u"data-background"))
                inserts.emplace(lt + 5, QLatin1StringView(" fill=\"yellow\" stroke=\"none\""));
            else if (depth == 0 && !hasFill && (tag.startsWith(u"<g ") || tag.startsWith(u"<g>")))
                inserts.emplace(lt + 2, QLatin1StringView(" fill=\"red\" stroke=\"red\""));
            // Self-closing tags, comments and declarations have no end tag, so counting them would
            // keep the depth from returning.
            if (!tag.endsWith(u"/>") && !tag.startsWith(u"<!") && !tag.startsWith(u"<?"))
                ++depth;
        }
        // Goes on from the end of this box's opening tag, not from the end of the box, so that
        // nested error boxes are found as well.
        at = svg.indexOf(marker, openEnd);
    }
    if (inserts.empty())
        return svg;
    QString out;
    // The longer insert has 28 characters, so 32 for each is enough to avoid growing the string.
    out.reserve(svg.size() + qsizetype(inserts.size()) * 32);
    qsizetype copied = 0;
    for (const auto& [position, text] : inserts) {
        out += QStringView(svg).mid(copied, position - copied);
        out += text;
        copied = position;
    }
    out += QStringView(svg).mid(copied);
    return out;
}

// unique_ptr calls its deleter only for a non-null pointer. The deleters use RsvgLibrary::get()
// unchecked, so such pointers may be made only after it was found non-null, as png() does.
struct RsvgHandleDeleter { void operator()(RsvgHandle* h) const { RsvgLibrary::get()->objectUnref(h); } };
struct CairoSurfaceDeleter { void operator()(cairo_surface_t* s) const { RsvgLibrary::get()->surfaceDestroy(s); } };
struct CairoDeleter { void operator()(cairo_t* c) const { RsvgLibrary::get()->destroy(c); } };

long roundedPixels(double v)
{
    return long(std::round(v)); // halves away from zero
}

} // namespace

QString shortestDecimal(double v)
{
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // Whole numbers get a fraction, so 5 becomes "5.0". Exponent forms such as "1e+20", infinities
    // and NaN stay as they are.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && std::isfinite(v))
        s += QStringLiteral(".0");
    return s;
}

QString standaloneSVG(const Rendered& r)
{
    // One em is 1000 units: a width of 2.5 em is written as 2500.000. Empty or tiny formulas get
    // 10 units on that side, so the picture never has a zero size, and a NaN width fails the
    // comparison and gets 10 as well.
    const double w = r.widthEm > 0.01 ? r.widthEm * 1000 : 10;
    const double h = std::max(r.heightEm, 0.01) * 1000;
    QString s = replacingAttribute(r.svg, QStringLiteral("width"), decimals3(w));
    s = replacingAttribute(s, QStringLiteral("height"), decimals3(h));
    // MathJax's vertical alignment means nothing outside a line of text.
    if (const auto range = rootTagRange(s)) {
        static const QRegularExpression style(QStringLiteral(R"x(\sstyle="[^"]*")x"));
        // The range is taken anew from s, because writing the sizes may have changed the length of
        // the tag.
        QString tag = s.mid(range->first, range->second);
        tag.remove(style);
        s.replace(range->first, range->second, tag);
    }
    return ensuringNamespace(s);
}

QString webSVG(const Rendered& r, double fontSize)
{
    // The font size is at least 1, so a zero or negative one cannot turn the sizes to nothing or
    // below. A formula 2 em wide at size 16 gets the width 32.000. The root's style attribute
    // stays here, keeping the alignment within a line of text.
    const double f = std::max(fontSize, 1.0);
    QString s = replacingAttribute(r.svg, QStringLiteral("width"), decimals3(r.widthEm * f));
    s = replacingAttribute(s, QStringLiteral("height"), decimals3(r.heightEm * f));
    return ensuringNamespace(s);
}

QString flatSVG(const Rendered& r, const QString& color)
{
    QString s = standaloneSVG(r);
    QHash<QString, QString> glyphs;

    const qsizetype defsStart = s.indexOf(QLatin1String("<defs"));
    if (defsStart >= 0) {
        const qsizetype bodyStart = s.indexOf(QLatin1Char('>'), defsStart);
        if (bodyStart >= 0) {
            const qsizetype defsEnd = s.indexOf(QLatin1String("</defs>"), bodyStart);
            if (defsEnd >= 0) {
                // The glyphs are collected before the block is cut out; 7 is the length of
                // "</defs>". An incomplete block is left in place, and then no glyphs are known.
                collectGlyphs(s.mid(bodyStart + 1, defsEnd - bodyStart - 1), glyphs);
                s.remove(defsStart, defsEnd + 7 - defsStart);
            }
        }
    }

    // Every glyph reference becomes the glyph itself; references to nothing known go.
    static const QRegularExpression use(QStringLiteral(R"x(<use\b([^>]*?)(?:/>|>\s*</use>))x"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QString out;
    out.reserve(s.size() * 2);
    qsizetype last = 0;
    auto it = use.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text between two references is copied unchanged, and last moves past each reference even
        // if nothing replaced it.
        out += QStringView(s).mid(last, m.capturedStart(0) - last);
        const QStringView attrs = m.capturedView(1);
        const auto id = referenceID(attrs);
        if (id) {
            const auto glyph = glyphs.constFind(*id);
            if (glyph != glyphs.constEnd())
                out += wrapping(*glyph, attribute(u"x", attrs), attribute(u"y", attrs),
                                attribute(u"transform", attrs));
        }
        last = m.capturedEnd(0);
    }
    out += QStringView(s).mid(last);
    // Runs once the glyphs are in place, so currentColor inside them is replaced too.
    out.replace(QLatin1String("currentColor"), color);
    return withErrorColours(out);
}

std::optional<QByteArray> png(const QString& svg, double pointSize, double scale)
{
    const RsvgLibrary* rsvg = RsvgLibrary::get();
    if (!rsvg)
        return std::nullopt;
    const QByteArray data = svg.toUtf8();
    GError* error = nullptr;
    // No base file: librsvg then loads no external resources.
    std::unique_ptr<RsvgHandle, RsvgHandleDeleter> handle(
        rsvg->handleNewFromData(reinterpret_cast<const guint8*>(data.constData()), gsize(data.size()), &error));
    if (error)
        rsvg->errorFree(error);
    // The handle, not the error, decides whether loading succeeded.
    if (!handle)
        return std::nullopt;

    // Natural size: the root width and height; a document without them falls back to its viewBox.
    double naturalW = 0, naturalH = 0;
    if (!rsvg->handleGetIntrinsicSizeInPixels(handle.get(), &naturalW, &naturalH)) {
        gboolean hasW = false, hasH = false, hasViewBox = false;
        RsvgLength lw, lh;
        RsvgRectangle viewBox;
        rsvg->handleGetIntrinsicDimensions(handle.get(), &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
        if (!hasViewBox)
            return std::nullopt;
        naturalW = viewBox.width;
        naturalH = viewBox.height;
    }
    // Back from units to em. A root 2500 units wide is 2.5 em; at point size 20 and scale 2 it
    // becomes 100 pixels.
    const double w = naturalW / 1000;
    const double h = naturalH / 1000;
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0))
        return std::nullopt;

    const double pw = std::max(1.0, w * pointSize * scale);
    const double ph = std::max(1.0, h * pointSize * scale);
    constexpr double maxSide = 32767; // cairo's limit for an image surface
    // The finite checks come first, since converting an infinity or NaN to long is undefined. The
    // limit applies to the rounded size: 32767.4 still fits, 32767.5 rounds to 32768 and is
    // refused.
    if (!std::isfinite(pw) || !std::isfinite(ph) || roundedPixels(pw) > maxSide || roundedPixels(ph) > maxSide)
        return std::nullopt;
    const int width = int(roundedPixels(pw));
    const int height = int(roundedPixels(ph));

    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface(
        rsvg->imageSurfaceCreate(CAIRO_FORMAT_ARGB32, width, height));
    // cairo reports a failed creation through the status of the surface it returns, not through a
    // null pointer.
    if (rsvg->surfaceStatus(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    {
        // The inner scope destroys the drawing context before the surface is flushed and its
        // pixels are read.
        std::unique_ptr<cairo_t, CairoDeleter> cr(rsvg->create(surface.get()));
        // The viewport keeps the unrounded size, so the formula is not stretched to whole pixels.
        const RsvgRectangle viewport{0, 0, pw, ph};
        if (!rsvg->handleRenderDocument(handle.get(), cr.get(), &viewport, &error)) {
            if (error)
                rsvg->errorFree(error);
            return std::nullopt;
        }
    }
    // cairo requires a flush before the pixel memory is read directly.
    rsvg->surfaceFlush(surface.get());

    // Cairo's ARGB32 is premultiplied in native byte order, as is Qt's.
    const QImage image(rsvg->imageSurfaceGetData(surface.get()), width, height,
                       rsvg->imageSurfaceGetStride(surface.get()), QImage::Format_ARGB32_Premultiplied);
    // The image only borrows the surface's pixels. The surface is declared earlier, so it is
    // released after the image and outlives the encoding.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return out;
}

} // namespace FormulaImage
