/*
 * Checks fonts, palette and colours of the application style, then renders the named symbols and
 * measures their pixels. Style::applyTo changes the one shared QApplication, so the first test
 * leaves its style in place for whatever runs later in the process. The symbol tests take the
 * expected names from the source tree's list and pass pixmaps through inkOf, which reduces a
 * picture to counts that can be compared without reference images. Real fonts and a screen are
 * needed, as families and the logical DPI are read from the running platform.
 */
#include "ui/Style.h"
#include "ui/Symbols.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QProxyStyle>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>

namespace {

// The rows of ui/symbols.txt: system name -> tabler icon.
QStringList listedNames()
{
    // With QUILLEX_SOURCE_DIR unset the path starts at the file system root and the open fails.
    // The failure is recorded but the function goes on and returns an empty list, which the caller
    // must check for.
    QFile file(qEnvironmentVariable("QUILLEX_SOURCE_DIR") + QStringLiteral("/src/quillex/ui/symbols.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Splitting at newlines leaves an empty piece after a final newline, which would otherwise
        // count as a name.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        names << QString::fromLatin1(line).split(QRegularExpression(QStringLiteral("\\s+"))).first();
    }
    // Sorted because the caller compares the names in order, so Symbols::names() has to come back
    // in this same order.
    names.sort();
    return names;
}

// Pixels that are drawn at all, and whether they carry the colour asked for.
struct Ink
{
    int drawn = 0;
    int offColour = 0;
    double coverage = 0; // in whole pixels
};

// Measures in two ways: coverage sums the opacity of all pixels, while drawn and offColour count
// those at least half opaque. A pixel of alpha 64 adds about 0.25 to coverage and nothing to
// drawn.
Ink inkOf(const QPixmap& pixmap, const QColor& colour)
{
    Ink ink;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink.coverage += c.alphaF();
            // Faint edge pixels give no reliable colour once stored premultiplied: at alpha 10 one
            // step of a channel is worth about 25 levels, at alpha 128 about 2, which the
            // tolerance of 8 below absorbs.
            if (c.alpha() < 128)
                continue;
            ++ink.drawn;
            if (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8
                || std::abs(c.blue() - colour.blue()) > 8)
                ++ink.offColour;
        }
    }
    return ink;
}

} // namespace

TEST(Style, FusionWithTheInstalledFaces)
{
    Style::applyTo(*qApp);
    // Fusion draws, behind the program's own few standard icons.
    const auto* proxy = qobject_cast<const QProxyStyle*>(qApp->style());
    // QProxyStyle forwards to a base style, so the name to check is the base's; without a proxy
    // the application's style is the one that draws.
    const QStyle* drawing = proxy ? proxy->baseStyle() : qApp->style();
    EXPECT_EQ(drawing->name().toLower(), QStringLiteral("fusion"));
    // The faces must exist, or every screenshot differs from machine to machine.
    EXPECT_EQ(QFontInfo(Style::font(12)).family(), QString::fromLatin1(Style::uiFamily));
    // QFontInfo tells the family that was really matched, so a substituted font shows up here,
    // where QFont would just repeat the request.
    EXPECT_EQ(QFontInfo(Style::monospaceFont(12)).family(), QString::fromLatin1(Style::monospaceFamily));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Style::windowBackground());
}

// English reads in a proportional Latin face, quotation marks included; Chinese comes from
// the CJK face within the same text.
TEST(Style, LatinAndChineseEachFromTheirOwnFace)
{
    const QFont font = Style::font(13);
    // Names the family that supplies the glyphs of one character after font fallback. Anything but
    // a single glyph run gives an empty string, which then fails the comparison.
    const auto faceOf = [&](const QString& character) {
        QTextLayout layout(character, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        return runs.size() == 1 ? runs.first().rawFont().familyName() : QString();
    };
    for (const QString& latin : {QStringLiteral("\u201C"), QStringLiteral("I"), QStringLiteral("\u2019"), QStringLiteral("7")})
        EXPECT_EQ(faceOf(latin), QString::fromLatin1(Style::uiFamily)) << latin.toStdString();
    EXPECT_EQ(faceOf(QStringLiteral("公")), QString::fromLatin1(Style::uiCJKFamily));
    // Not full-width: a quotation mark is far narrower than an ideograph.
    const QFontMetricsF metrics(font);
    EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("\u201C")), metrics.horizontalAdvance(QStringLiteral("公")) * 0.6);
}

TEST(Style, PointsAreDeviceIndependentPixelsAlsoWhenFractional)
{
    for (const qreal points : {7.0, 9.5, 10.5, 11.5, 13.0, 15.0}) {
        const QFont font = Style::font(points);
        // A point is 1/72 inch, so the size in pixels is points * dpi / 72. At 96 dpi a request
        // for 13 must yield a font of 9.75 points, since 9.75 * 96 / 72 = 13.
        const qreal dpi = qApp->primaryScreen()->logicalDotsPerInchY();
        EXPECT_NEAR(font.pointSizeF() * dpi / 72.0, points, 1e-9) << points;
    }
    EXPECT_NEAR(Style::textPrimary().alphaF(), 0.85, 0.01);
    EXPECT_NEAR(Style::textSecondary().alphaF(), 0.50, 0.01);
    EXPECT_NEAR(Style::textTertiary().alphaF(), 0.26, 0.01);
    // rgb() leaves the alpha out, so this compares the hue and not the 0.16.
    EXPECT_EQ(Style::accent(0.16).rgb(), QColor(0x00, 0x7A, 0xFF).rgb());
}

TEST(Symbols, EveryListedNameIsShippedAndDrawsInItsColour)
{
    const QStringList listed = listedNames();
    ASSERT_FALSE(listed.isEmpty());
    // Joined into one string, a missing, extra or misplaced name shows in the failure message
    // beside the whole list.
    EXPECT_EQ(Symbols::names().join(u' ').toStdString(), listed.join(u' ').toStdString());
    const QColor colour(0xFF, 0x95, 0x00);
    for (const QString& name : listed) {
        const QPixmap pixmap = Symbols::pixmap(name, 12, colour, Style::Weight::regular, 1);
        ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
        EXPECT_EQ(pixmap.size(), QSize(Symbols::sideFor(12), Symbols::sideFor(12))) << name.toStdString();
        const Ink ink = inkOf(pixmap, colour);
        EXPECT_GT(ink.drawn, 3) << name.toStdString() << " draws almost nothing";
        EXPECT_EQ(ink.offColour, 0) << name.toStdString() << " keeps a colour of its own";
    }
}

TEST(Symbols, UnknownNamesGiveNothing)
{
    // Besides an unknown word, these are an empty name, path-like names and a valid name with
    // something appended. The lookup and the three ways of drawing must agree that none exists.
    for (const QString& name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("../ui/plus"),
                                QStringLiteral("plus/x"), QStringLiteral("LICENSE")}) {
        EXPECT_FALSE(Symbols::contains(name)) << name.toStdString();
        EXPECT_TRUE(Symbols::pixmap(name, 12, Qt::black).isNull()) << name.toStdString();
        EXPECT_TRUE(Symbols::icon(name, 12, Qt::black).isNull()) << name.toStdString();
        EXPECT_TRUE(Symbols::svg(name, Qt::black).isEmpty()) << name.toStdString();
    }
}

TEST(Symbols, DrawnAtTheDevicePixelRatioWithOpacityAndWeight)
{
    const QPixmap sharp = Symbols::pixmap(QStringLiteral("plus"), 10, Qt::black, Style::Weight::regular, 2);
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), QSize(Symbols::sideFor(10), Symbols::sideFor(10)));
    // size() counts device pixels and deviceIndependentSize() divides by the ratio, so at ratio 2
    // the side doubles while the layout size stays.
    EXPECT_EQ(sharp.size(), 2 * QSize(Symbols::sideFor(10), Symbols::sideFor(10)));

    // The colour's opacity carries into the pixels.
    const QImage faint = Symbols::pixmap(QStringLiteral("function"), 20, QColor(0, 0, 0, 64), Style::Weight::regular, 1).toImage();
    // A fully covered pixel should end near the requested alpha of 64. Opacity ignored would give
    // 255, and opacity applied twice about 16; both fall outside the bounds below.
    int strongest = 0;
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); ++x)
            strongest = std::max(strongest, qAlpha(faint.pixel(x, y)));
    EXPECT_GT(strongest, 40);
    EXPECT_LT(strongest, 80);

    // Heavier weights draw more ink for outline icons; filled ones are unaffected.
    auto drawn = [](const QString& name, Style::Weight weight) {
        // Coverage is compared instead of the pixel count, because a slightly thicker stroke may
        // just darken edge pixels without lifting them over the half-opaque threshold.
        return inkOf(Symbols::pixmap(name, 16, Qt::black, weight, 1), Qt::black).coverage;
    };
    EXPECT_GT(drawn(QStringLiteral("xmark"), Style::Weight::semibold), drawn(QStringLiteral("xmark"), Style::Weight::regular));
    EXPECT_DOUBLE_EQ(drawn(QStringLiteral("xmark.circle.fill"), Style::Weight::semibold),
                     drawn(QStringLiteral("xmark.circle.fill"), Style::Weight::regular));
    // The colour must be written into the SVG itself, with no currentColor left for a renderer to
    // resolve.
    EXPECT_TRUE(Symbols::svg(QStringLiteral("xmark"), QColor(0x12, 0x34, 0x56)).contains("#123456"));
    EXPECT_FALSE(Symbols::svg(QStringLiteral("xmark"), QColor(0x12, 0x34, 0x56)).contains("currentColor"));
}
