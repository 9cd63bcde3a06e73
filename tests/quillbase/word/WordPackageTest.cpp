#include "FormatsTestSupport.h"

#include "WordPictureSample.h"
#include "word/WordPackage.h"

#include <gtest/gtest.h>

namespace {

using FormatsTest::part;

QString document(const QByteArray& docx)
{
    return QString::fromUtf8(part(docx, QStringLiteral("word/document.xml")).value_or(QByteArray()));
}

} // namespace

// The equation carries its link when it fits and says so when it does not; the warnings are
// those of the same parse that wrote the equation.
TEST(WordPackage, EquationWithItsLinkAndWarnings)
{
    const struct
    {
        QString latex;
        bool roundTrip;
        bool linked;
        bool linkTooLong;
    } cases[] = {
        {QStringLiteral("\\frac{a}{b} + \\foo"), true, true, false},
        {QStringLiteral("x^2"), false, false, false},
        {QStringLiteral("x+") + QString(3000, QLatin1Char('y')), true, false, true},
    };
    for (const auto& c : cases) {
        const auto built = WordPackage::equation({c.latex, PreviewStyle::standard(), true, c.roundTrip, QUuid(), QStringLiteral("e")});
        ASSERT_TRUE(built.hasValue()) << c.latex.left(20).toStdString();
        EXPECT_EQ(built->linked, c.linked) << c.latex.left(20).toStdString();
        EXPECT_EQ(built->linkTooLong, c.linkTooLong) << c.latex.left(20).toStdString();
        EXPECT_EQ(document(built->docx).contains(QStringLiteral("<w:hyperlink")), c.linked);
        EXPECT_EQ(built->warnings, WordExport::build(c.latex).warnings);
    }
    EXPECT_FALSE(WordPackage::equation({QString(), PreviewStyle::standard()}).hasValue());
}

// Size and colour come from the style, never below the smallest size; a PNG package holds the
// bitmap alone, an SVG one the vector beside it; an SVG that draws nothing makes no package.
TEST(WordPackage, PictureInTheStylesSizeAndColour)
{
    PreviewStyle small = PreviewStyle::standard();
    small.fontSize = 3;
    PreviewStyle red = PreviewStyle::standard();
    red.colorHex = QStringLiteral("#FF0000");

    const auto png = WordPackage::picture({QStringLiteral("x^2"), small}, mathjaxX2Sample(), WordInsertFormat::png);
    ASSERT_TRUE(png.hasValue());
    EXPECT_EQ(png->points, WordPackage::smallestPointSize);
    EXPECT_EQ(png->color, QString(WordPackage::defaultColor));
    EXPECT_TRUE(part(png->docx, QStringLiteral("word/media/math1.png")).has_value());
    EXPECT_FALSE(part(png->docx, QStringLiteral("word/media/math1.svg")).has_value());

    const auto svg = WordPackage::picture({QStringLiteral("x^2"), red}, mathjaxX2Sample(), WordInsertFormat::svg);
    ASSERT_TRUE(svg.hasValue());
    EXPECT_EQ(svg->points, red.fontSize);
    EXPECT_EQ(svg->color, QStringLiteral("#FF0000"));
    EXPECT_TRUE(part(svg->docx, QStringLiteral("word/media/math1.svg")).has_value());

    FormulaImage::Rendered broken;
    broken.svg = QStringLiteral("<not svg");
    const auto none = WordPackage::picture({QStringLiteral("x")}, broken, WordInsertFormat::png);
    ASSERT_FALSE(none.hasValue());
    EXPECT_EQ(none.error().step, WordPackage::PictureFailure::Step::bitmap);
}

TEST(WordPackage, FormatInUse)
{
    EXPECT_EQ(WordPackage::formatInUse(WordInsertFormat::native, QStringLiteral("\\ce{H2O}")), WordInsertFormat::svg);
    EXPECT_EQ(WordPackage::formatInUse(WordInsertFormat::native, QStringLiteral("x")), WordInsertFormat::native);
    EXPECT_EQ(WordPackage::formatInUse(WordInsertFormat::png, QStringLiteral("\\ce{H2O}")), WordInsertFormat::png);
}
