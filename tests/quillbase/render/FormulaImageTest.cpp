/*
 * Checks how FormulaImage turns one rendered formula, an SVG text plus its size in em, into other
 * forms. standaloneSVG, webSVG and flatSVG rewrite the text: the first sizes it in thousandths of
 * an em, the second for a font size, and the third also replaces glyph references and
 * currentColor. png then draws such a text into pixels. The SVG tests compare strings, mostly on
 * tiny handwritten input, while the PNG tests decode the picture and measure its size, ink and
 * colours, with fixture files as real input.
 */
#include "render/FormulaImage.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

using FormulaImage::Rendered;

namespace {

// MathJax 3.2.2 output (tex2svg, display, fontCache local) of a few formulas.
QString fixture(const char* name)
{
    // An unreadable file gives an empty string; the tests assert on the text or the decoded
    // picture before they measure anything.
    QFile f(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/render/fixtures/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The metrics a real layout would report: the viewBox in thousandths of an em.
Rendered renderedFixture(const char* name)
{
    Rendered r;
    r.svg = fixture(name);
    // Captures 1 to 4 are min-x, min-y, width and height. The raw string needs its own delimiter x
    // because the pattern itself contains a parenthesis followed by a quote.
    const auto m = QRegularExpression(QStringLiteral(R"x(viewBox="([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)")x")).match(r.svg);
    r.widthEm = m.captured(3).toDouble() / 1000;
    r.heightEm = m.captured(4).toDouble() / 1000;
    // The baseline is at y = 0 and y grows downwards, so the lower edge of the viewBox is the
    // depth. A min-y of -800 with a height of 1000 gives 200 units, or 0.2 em.
    r.depthEm = (m.captured(2).toDouble() + m.captured(4).toDouble()) / 1000;
    return r;
}

// Cuts out the first "<svg" tag up to and including its ">", so checks on attributes cannot be met
// by a nested element.
QString rootTag(const QString& svg)
{
    const qsizetype start = svg.indexOf(QLatin1String("<svg"));
    return svg.mid(start, svg.indexOf(QLatin1Char('>'), start) - start + 1);
}

// No PNG and an undecodable PNG both end as a null image, so one isNull check covers both.
QImage decoded(const std::optional<QByteArray>& png)
{
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

// Share of visibly inked pixels in a rectangle given in fractions of the picture.
double ink(const QImage& image, double x0, double y0, double x1, double y1)
{
    const int left = int(x0 * image.width()), right = int(x1 * image.width());
    const int top = int(y0 * image.height()), bottom = int(y1 * image.height());
    int inked = 0, all = 0;
    // Half-transparent edge pixels count as ink once their alpha passes 96; right and bottom are
    // exclusive.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++all)
            inked += qAlpha(image.pixel(x, y)) > 96;
    // A rectangle that shrinks to no pixels counts as 0 instead of dividing by zero.
    return all ? double(inked) / all : 0;
}

bool wellFormed(const QString& xml)
{
    // atEnd also turns true on the first error, so the loop ends on broken input and hasError
    // tells the two endings apart.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

const QString kNs = QStringLiteral("xmlns=\"http://www.w3.org/2000/svg\"");

} // namespace

TEST(FormulaImageStandalone, SizesInThousandthsOfAnEmAndDropsTheAlignment)
{
    // The numbers are width, height and depth in em: 2.5 em becomes 2500.000. The old ex sizes are
    // replaced, and the root's style is dropped because a picture on its own has no text line to
    // align with.
    const Rendered r{QStringLiteral("<svg style=\"vertical-align: -0.5ex;\" width=\"3ex\" height=\"2ex\" viewBox=\"0 0 1 1\">"
                                    "<g style=\"x\"/></svg>"),
                     2.5, 1.25, 0.25};
    const QString s = FormulaImage::standaloneSVG(r);
    EXPECT_EQ(rootTag(s), QStringLiteral("<svg ") + kNs + QStringLiteral(" width=\"2500.000\" height=\"1250.000\" viewBox=\"0 0 1 1\">"));
    EXPECT_TRUE(s.contains(QLatin1String("<g style=\"x\"/>"))) << "nested elements are never touched";
}

TEST(FormulaImageStandalone, TinySizesNeverFallBelowTenUnits)
{
    // 0 em and 0.001 em would be 0 and 1 units; both are raised to 10.
    const Rendered r{QStringLiteral("<svg viewBox=\"0 0 1 1\"></svg>"), 0, 0.001, 0};
    const QString tag = rootTag(FormulaImage::standaloneSVG(r));
    EXPECT_TRUE(tag.contains(QLatin1String("width=\"10.000\""))) << tag.toStdString();
    EXPECT_TRUE(tag.contains(QLatin1String("height=\"10.000\""))) << tag.toStdString();
    // Missing attributes are inserted right after "<svg ".
    EXPECT_TRUE(tag.startsWith(QLatin1String("<svg ") + kNs + QLatin1String(" height=\"10.000\" width=\"10.000\" viewBox")))
        << tag.toStdString();
}

TEST(FormulaImageStandalone, KeepsAnExistingNamespaceAndHandlesNoRootTag)
{
    // The root already has the namespace, and a second xmlns would be a duplicate attribute, which
    // is not well-formed XML.
    const Rendered withNs{QStringLiteral("<svg ") + kNs + QStringLiteral(" width=\"1ex\"><svg width=\"2\"></svg></svg>"), 1, 1, 0};
    const QString s = FormulaImage::standaloneSVG(withNs);
    EXPECT_EQ(s.count(kNs), 1);
    EXPECT_TRUE(s.contains(QLatin1String("<svg width=\"2\">"))) << "only the root tag is resized";

    // With no root tag to rewrite, the text comes back unchanged.
    const Rendered noRoot{QStringLiteral("<g/>"), 1, 1, 0};
    EXPECT_EQ(FormulaImage::standaloneSVG(noRoot), QStringLiteral("<g/>"));
}

TEST(FormulaImageWeb, SizesForTheFontAndKeepsTheBaseline)
{
    // 2 em and 1.5 em at font size 22 give 44 and 33. Unlike the standalone form this one keeps
    // the style, since vertical-align sets the formula on the baseline of the surrounding text.
    const Rendered r{QStringLiteral("<svg style=\"vertical-align: -0.5ex;\" width=\"3ex\" height=\"2ex\"></svg>"), 2, 1.5, 0.25};
    EXPECT_EQ(rootTag(FormulaImage::webSVG(r, 22)),
              QStringLiteral("<svg ") + kNs + QStringLiteral(" style=\"vertical-align: -0.5ex;\" width=\"44.000\" height=\"33.000\">"));
    EXPECT_TRUE(FormulaImage::webSVG(r, 0.5).contains(QLatin1String("width=\"2.000\" height=\"1.500\"")))
        << "font sizes below 1 count as 1";
}

TEST(FormulaImageFlat, InlinesGlyphsAsInTheExample)
{
    // The use element points at G1 and has x but no y, so its glyph is wrapped in
    // translate(278.0,0.0). The defs block goes away once its content is copied, and currentColor
    // takes the colour passed in.
    const Rendered r{QStringLiteral("<svg style=\"vertical-align: 0ex;\" width=\"1ex\" height=\"1ex\">"
                                    "<defs><path id=\"G1\" d=\"M0 0L9 0\"></path></defs><g fill=\"currentColor\">"
                                    "<use data-c=\"31\" xlink:href=\"#G1\" x=\"278\"></use></g></svg>"),
                     1, 1, 0};
    EXPECT_EQ(FormulaImage::flatSVG(r, QStringLiteral("#000000")),
              QStringLiteral("<svg ") + kNs + QStringLiteral(" width=\"1000.000\" height=\"1000.000\">"
                             "<g fill=\"#000000\"><g transform=\"translate(278.0,0.0)\"><path id=\"G1\" d=\"M0 0L9 0\"></path></g></g></svg>"));
}

TEST(FormulaImageFlat, ResolvesReferencesCase)
{
    // Four shapes a reference can meet: a path with a closing tag, a self-closing rect, a group
    // with a child, and a path that is never closed. The last must come out self-closed, or it
    // would swallow what follows it.
    const QString defs = QStringLiteral(
        "<defs><path id=\"A\" d=\"a\"></path><rect id=\"R\" width=\"1\"/><g id=\"G\"><path d=\"g\"/></g>"
        "<path id=\"Open\" d=\"o\"></defs>");
    struct Case { const char* use; const char* expected; };
    const Case cases[] = {
        // xlink:href wins over href
        {R"x(<use href="#R" xlink:href="#A"/>)x", R"x(<path id="A" d="a"></path>)x"},
        // the plain href is the fallback
        {R"x(<use href="#R"></use>)x", R"x(<rect id="R" width="1"/>)x"},
        // a reference without "#" and a reference to nothing known disappear
        {R"x(<use xlink:href="A"></use>)x", ""},
        {R"x(<use xlink:href="#Nope"></use>)x", ""},
        // zero offsets without a transform: the bare glyph
        {R"x(<use xlink:href="#A" x="0" y="0"></use>)x", R"x(<path id="A" d="a"></path>)x"},
        // only a transform
        {R"x(<use xlink:href="#A" transform="scale(2)"></use>)x", R"x(<g transform="scale(2)"><path id="A" d="a"></path></g>)x"},
        // offset and transform, negative and fractional numbers
        {R"x(<use xlink:href="#A" x="-12.5" y="3" transform="scale(1,-1)"/>)x",
         R"x(<g transform="translate(-12.5,3.0) scale(1,-1)"><path id="A" d="a"></path></g>)x"},
        // unreadable numbers count as 0
        {R"x(<use xlink:href="#A" x="abc"></use>)x", R"x(<path id="A" d="a"></path>)x"},
        // white space between the tags, a group, a glyph without its closing tag
        {"<use xlink:href=\"#G\">\n  </use>", R"x(<g id="G"><path d="g"/></g>)x"},
        {R"x(<use xlink:href="#Open"></use>)x", R"x(<path id="Open" d="o"/>)x"},
    };
    for (const Case& c : cases) {
        const Rendered r{QStringLiteral("<svg>") + defs + QLatin1String(c.use) + QStringLiteral("</svg>"), 1, 1, 0};
        const QString flat = FormulaImage::flatSVG(r, QStringLiteral("#000000"));
        // Removes the root tag in front and the 6 characters of "</svg>" at the end. As the defs
        // are gone too, only the replacement of the use element is left.
        const QString body = flat.mid(flat.indexOf(QLatin1Char('>')) + 1).chopped(6);
        EXPECT_EQ(body, QLatin1String(c.expected)) << c.use;
    }
}

TEST(FormulaImageFlat, WithoutDefsEveryUseGoes)
{
    // A reference with nothing to resolve it is removed, while the group around it stays and still
    // gets its colour.
    const Rendered r{QStringLiteral("<svg><g stroke=\"currentColor\"><use xlink:href=\"#A\"/></g></svg>"), 1, 1, 0};
    EXPECT_TRUE(FormulaImage::flatSVG(r, QStringLiteral("red")).endsWith(QLatin1String("<g stroke=\"red\"></g></svg>")));
}

TEST(FormulaImageFlat, MathJaxOutputBecomesSelfContained)
{
    for (const char* name : {"mathjax-x2.svg", "mathjax-abs.svg", "mathjax-overbrace.svg", "mathjax-pmatrix.svg"}) {
        const Rendered r = renderedFixture(name);
        ASSERT_FALSE(r.svg.isEmpty()) << name;
        const QString flat = FormulaImage::flatSVG(r, QStringLiteral("#1C1C1E"));
        EXPECT_FALSE(flat.contains(QLatin1String("<use"))) << name;
        EXPECT_FALSE(flat.contains(QLatin1String("<defs"))) << name;
        EXPECT_FALSE(flat.contains(QLatin1String("currentColor"))) << name;
        // Groups may keep their data-c attribute, so those are subtracted; a remainder above 0
        // would be a glyph element that was not replaced.
        EXPECT_EQ(flat.count(QLatin1String("data-c=")) - flat.count(QLatin1String("<g data-c=")),
                  0) << "every glyph reference was inlined: " << name;
        EXPECT_TRUE(wellFormed(flat)) << name;
        EXPECT_TRUE(wellFormed(FormulaImage::standaloneSVG(r))) << name;
        EXPECT_TRUE(wellFormed(FormulaImage::webSVG(r, 22))) << name;
    }
}

TEST(FormulaImagePng, FollowsTheSizeRule)
{
    // Pixels are em times points times scale, so 2 em at 11 points and scale 4 make 88, with at
    // least 1 pixel per side. png gets the em size only through the width and height that
    // standaloneSVG writes; even 0.02 em is 20 units there, above its lower limit of 10.
    struct Case { double w, h, points, scale; int pw, ph; };
    const Case cases[] = {
        {2, 1, 11, 4, 88, 44},
        {0.03, 0.02, 10, 1, 1, 1},      // 0.3 x 0.2 pixels
        {1.0125, 0.5, 10, 2, 20, 10},   // 20.25 rounds down
        {1.0125, 0.5, 20, 2, 41, 20},   // 40.5 rounds away from zero
    };
    for (const Case& c : cases) {
        const Rendered r{QStringLiteral("<svg viewBox=\"0 0 100 100\"><rect width=\"100\" height=\"100\" fill=\"currentColor\"/></svg>"),
                         c.w, c.h, 0};
        const QImage image = decoded(FormulaImage::png(FormulaImage::standaloneSVG(r), c.points, c.scale));
        ASSERT_FALSE(image.isNull()) << c.w;
        EXPECT_EQ(image.size(), QSize(c.pw, c.ph)) << c.w << " x " << c.h;
    }
}

TEST(FormulaImagePng, RefusesWhatCannotBeDrawn)
{
    // An empty optional is the answer to text that is no SVG, to empty text, to a zero width and
    // to a root without any size.
    EXPECT_FALSE(FormulaImage::png(QStringLiteral("not svg"), 11, 4));
    EXPECT_FALSE(FormulaImage::png(QString(), 11, 4));
    EXPECT_FALSE(FormulaImage::png(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"10\"/>"), 11, 4));
    EXPECT_FALSE(FormulaImage::png(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), 11, 4));
}

TEST(FormulaImagePng, DrawsStretchyDelimitersBracesAndWhatFollowsThem)
{
    // MathJax draws these parts as nested <svg> elements; the superscript comes after them.
    const QImage abs = decoded(FormulaImage::png(FormulaImage::flatSVG(renderedFixture("mathjax-abs.svg"), "#000000"), 22, 4));
    ASSERT_FALSE(abs.isNull());
    // Rectangles are fractions of the picture, so they hold at any scale. The limits are low
    // because a thin stroke covers little of its rectangle, yet an undrawn part would leave it at
    // 0.
    EXPECT_GT(ink(abs, 0.0, 0.1, 0.2, 0.9), 0.02) << "left bar";
    EXPECT_GT(ink(abs, 0.8, 0.1, 1.0, 0.9), 0.02) << "right bar";

    const QImage brace = decoded(FormulaImage::png(FormulaImage::flatSVG(renderedFixture("mathjax-overbrace.svg"), "#000000"), 22, 4));
    ASSERT_FALSE(brace.isNull());
    EXPECT_GT(ink(brace, 0.2, 0.35, 0.3, 0.55), 0.05) << "brace extender";
    EXPECT_GT(ink(brace, 0.35, 0.0, 0.65, 0.3), 0.02) << "the n above the brace";

    const QImage matrix = decoded(FormulaImage::png(FormulaImage::flatSVG(renderedFixture("mathjax-pmatrix.svg"), "#000000"), 22, 4));
    ASSERT_FALSE(matrix.isNull());
    EXPECT_GT(ink(matrix, 0.0, 0.3, 0.2, 0.7), 0.02) << "middle of the left parenthesis";
    EXPECT_GT(ink(matrix, 0.3, 0.8, 0.7, 1.0), 0.02) << "fifth row";
}

TEST(FormulaImagePng, KeepsTheFlatColourOnATransparentGround)
{
    const QImage image = decoded(FormulaImage::png(FormulaImage::flatSVG(renderedFixture("mathjax-x2.svg"), "#D32F2F"), 22, 4));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Only fully opaque pixels are compared; edge pixels mix in transparency, and their
            // stored colour may be off by rounding.
            if (qAlpha(p) == 255) {
                ++solid;
                EXPECT_EQ(p, qRgb(0xD3, 0x2F, 0x2F));
            }
        }
    // Without this an empty picture would pass, as the loop above would have compared nothing.
    EXPECT_GT(solid, 50);
}

// MathJax colours its error box through the page's style sheet; a picture has none, so the
// flat SVG carries red text on a yellow box itself instead of a black block.
TEST(FormulaImagePng, ErrorBoxShowsItsMessage)
{
    const QString flat = FormulaImage::flatSVG(renderedFixture("mathjax-error.svg"), QStringLiteral("#000000"));
    EXPECT_TRUE(wellFormed(flat));
    const QImage image = decoded(FormulaImage::png(flat, 22, 4));
    ASSERT_FALSE(image.isNull());
    int yellow = 0, red = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Blended edge pixels belong to no colour class, but they still count in the total
            // that the shares below are measured against.
            if (c.alpha() < 255)
                continue;
            if (c.red() > 200 && c.green() > 200 && c.blue() < 80)
                ++yellow;
            else if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                ++red;
            else if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                ++dark;
        }
    const int all = image.width() * image.height();
    // The box must fill over half of the picture and the message over a fiftieth. A box drawn in
    // the flat colour, black here, would push dark over its limit.
    EXPECT_GT(yellow, all / 2);
    EXPECT_GT(red, all / 50);
    EXPECT_LT(dark, all / 50);
}
