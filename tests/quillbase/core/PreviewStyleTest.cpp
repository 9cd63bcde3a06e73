/*
 * Pins down what a PreviewStyle does to formula source, which options it hands to JavaScript, and
 * how it survives storage as JSON. A small builder sets the letter and digit flags; the restyling
 * tests pass source through styled() and compare the output exactly, while the brace reader is
 * driven on its own. The option tests compare whole strings, so key order, number format and
 * escaping are all part of the expected result. The locale test collects its strings under a
 * comma-decimal locale and compares them only once the old locale is back.
 */
#include "core/PreviewStyle.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

namespace {

// The digit flags come bold first and italic last, the reverse of the letter pair, so that italic
// digits can default to off. Size and colour keep the values of a fresh PreviewStyle.
PreviewStyle style(bool lettersItalic, bool lettersBold, bool digitsBold, bool digitsItalic = false)
{
    PreviewStyle s;
    s.lettersItalic = lettersItalic;
    s.lettersBold = lettersBold;
    s.digitsBold = digitsBold;
    s.digitsItalic = digitsItalic;
    return s;
}

} // namespace

TEST(PreviewStyle, StandardStyleChangesNothing)
{
    // Italic digits leave the source alone: the flag travels through jsOptions() instead, so
    // needsRestyling() must stay false for both values.
    for (bool digitsItalic : {false, true}) {
        const PreviewStyle s = style(true, false, false, digitsItalic);
        EXPECT_FALSE(s.needsRestyling());
        for (const QString& text : {QString(), QStringLiteral("x^2+\\alpha 12"), QStringLiteral("\\text{a} b")})
            EXPECT_EQ(s.styled(text), text);
    }
}

// Runs of ASCII letters or digits are wrapped as a whole, and only where their style differs from
// the standard one. With bold digits and plain italic letters, 12x_3 becomes
// \mathbf{12}x_\mathbf{3}: the x stays bare.
TEST(PreviewStyle, Restyling)
{
    const PreviewStyle upright = style(false, false, false);
    const PreviewStyle boldItalic = style(true, true, false);
    const PreviewStyle boldItalicDigits = style(true, true, true);
    const PreviewStyle boldDigits = style(true, false, true);
    const PreviewStyle bold = style(false, true, false);
    struct Case { PreviewStyle s; QString in; QString out; };
    // Protection depends on the command. After \begin{array} the column group {cc} is left alone
    // too, while after \begin{matrix} only the name is, so the same {cc} there is restyled as
    // content.
    const Case cases[] = {
        {upright, QStringLiteral("x^2+\\alpha"), QStringLiteral("\\mathrm{x}^2+\\alpha")},
        {boldItalic, QStringLiteral("ab+1"), QStringLiteral("\\mathbfit{ab}+1")},
        {boldItalicDigits, QStringLiteral("ab+1"), QStringLiteral("\\mathbfit{ab}+\\mathbf{1}")},
        {bold, QStringLiteral("ab"), QStringLiteral("\\mathbf{ab}")},
        {boldDigits, QStringLiteral("12x_3"), QStringLiteral("\\mathbf{12}x_\\mathbf{3}")},
        {upright, QStringLiteral("\\text{speed} v"), QStringLiteral("\\text{speed} \\mathrm{v}")},
        {upright, QStringLiteral("\\begin{array}{cc} a & b \\end{array}"),
         QStringLiteral("\\begin{array}{cc} \\mathrm{a} & \\mathrm{b} \\end{array}")},
        {upright, QStringLiteral("\\begin{matrix}{cc}"), QStringLiteral("\\begin{matrix}{\\mathrm{cc}}")},
        // No group right after the name: nothing is protected.
        {upright, QStringLiteral("\\text {ab}"), QStringLiteral("\\text {\\mathrm{ab}}")},
        {upright, QStringLiteral("\\text{ab"), QStringLiteral("\\text{\\mathrm{ab}")},
        {upright, QStringLiteral("\\frac{ab}{c}"), QStringLiteral("\\frac{\\mathrm{ab}}{\\mathrm{c}}")},
        {upright, QStringLiteral("a\\"), QStringLiteral("\\mathrm{a}\\")},
        // Only the first argument of \textcolor is protected.
        {upright, QStringLiteral("\\textcolor{red}{x}"), QStringLiteral("\\textcolor{red}{\\mathrm{x}}")},
        // Escaped braces do not end a protected group.
        {upright, QStringLiteral("\\text{a\\}b} c"), QStringLiteral("\\text{a\\}b} \\mathrm{c}")},
        // One-character command names, directly written Greek and Chinese letters.
        {upright, QStringLiteral("\\{x\\}\\,y"), QStringLiteral("\\{\\mathrm{x}\\}\\,\\mathrm{y}")},
        {upright, QStringLiteral("α中x"), QStringLiteral("α中\\mathrm{x}")},
        {upright, QStringLiteral("\\alpha中x y"), QStringLiteral("\\alpha中x \\mathrm{y}")},
        // A letter with a combining mark is one character, not an ASCII letter.
        {upright, QStringLiteral("x\u0302y"), QStringLiteral("x\u0302\\mathrm{y}")},
        {upright, QStringLiteral("a\r\nb"), QStringLiteral("\\mathrm{a}\r\n\\mathrm{b}")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.styled(c.in), c.out) << c.in.toStdString();
}

TEST(PreviewStyle, ReadGroup)
{
    const QString text = QStringLiteral("{a{\\x}b}c");
    QList<QStringView> chars;
    // The views point into text, so text must outlive chars. One UTF-16 unit per entry is enough
    // because this sample is pure ASCII.
    for (qsizetype i = 0; i < text.size(); ++i)
        chars.append(QStringView(text).mid(i, 1));
    const auto g = PreviewStyle::readGroup(chars, 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->text, QStringLiteral("{a{\\x}b}"));
    EXPECT_EQ(g->body, QStringLiteral("a{}b")); // backslash pairs of nested groups stay out
    // The closing brace that matches index 0 stands at index 7, so reading goes on at 8, the final
    // c.
    EXPECT_EQ(g->next, 8);
    // Index 1 holds the letter a, not an opening brace, and 99 lies past the nine entries; both
    // yield no group.
    EXPECT_FALSE(PreviewStyle::readGroup(chars, 1));
    EXPECT_FALSE(PreviewStyle::readGroup(chars, 99));
}

TEST(PreviewStyle, JsOptions)
{
    PreviewStyle s;
    // The size is written even at its default, with one decimal, while an unset colour and upright
    // digits leave their keys out.
    EXPECT_EQ(s.jsOptions(), QStringLiteral("{\"size\":22.0}"));
    s.fontSize = 15.5;
    s.colorHex = QStringLiteral("#D32F2F");
    s.digitsItalic = true;
    // Bold letters must not show up in the options, since styled() already puts them into the
    // source.
    s.lettersBold = true;
    EXPECT_EQ(s.jsOptions(), QStringLiteral("{\"size\":15.5,\"color\":\"#D32F2F\",\"digitItalic\":true}"));
    // An empty string drops the colour key, just as a colour that was never set does.
    s.colorHex = QString();
    EXPECT_EQ(s.jsOptions(), QStringLiteral("{\"size\":15.5,\"digitItalic\":true}"));
    // A stored colour cannot break out of its string.
    s.colorHex = QStringLiteral("red\"});alert(1);//\\\n");
    // The quote gains a backslash, the backslash is doubled and the newline becomes \n, so the
    // value remains a single string literal.
    EXPECT_EQ(s.jsOptions(),
              QStringLiteral("{\"size\":15.5,\"color\":\"red\\\"});alert(1);//\\\\\\n\",\"digitItalic\":true}"));
}

TEST(PreviewStyle, JsonCoding)
{
    PreviewStyle s;
    s.fontSize = 30;
    s.colorHex = QStringLiteral("#123456");
    s.digitsBold = true;
    // fromJson() may return nothing, and an empty result would fail this comparison as well.
    EXPECT_EQ(PreviewStyle::fromJson(s.toJson()), s);
    EXPECT_FALSE(PreviewStyle::standard().toJson().contains("colorHex"));

    const auto noColour = PreviewStyle::fromJson(
        R"({"fontSize":22,"lettersItalic":true,"lettersBold":false,"digitsItalic":false,"digitsBold":false})");
    ASSERT_TRUE(noColour);
    EXPECT_FALSE(noColour->colorHex);
    // Unlike the colour, digitsBold is required: without it the whole style is rejected, not
    // filled in with a default.
    EXPECT_FALSE(PreviewStyle::fromJson(R"({"fontSize":22,"lettersItalic":true,"lettersBold":false,"digitsItalic":false})"));
    // A size given as a string is rejected, not converted to a number.
    EXPECT_FALSE(PreviewStyle::fromJson(
        R"({"fontSize":"22","lettersItalic":true,"lettersBold":false,"digitsItalic":false,"digitsBold":false})"));
    EXPECT_FALSE(PreviewStyle::fromJson("[]"));
}

// Qt calls setlocale(): under a comma-decimal C locale the options must still say 22.0.
TEST(PreviewStyle, NumbersIgnoreTheCLocale)
{
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty())
        SKIP_WITHOUT_TOOL() << "localedef is not installed (Debian package locales)";
    QTemporaryDir dir;
    QProcess p;
    // The output name contains a slash, so localedef writes the compiled locale into the temporary
    // directory and needs no rights to the system's locale archive.
    p.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                        dir.path() + QStringLiteral("/de_DE.UTF-8")});
    // Exit code 1 means that localedef gave warnings but still created the locale, so only higher
    // codes count as failure.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() > 1)
        SKIP_WITHOUT_TOOL() << "cannot build the de_DE locale: " << p.readAllStandardError().toStdString();
    // LOCPATH tells the C library where to look for locales, so it has to be set before
    // setlocale() asks for de_DE.
    const QByteArray oldLocpath = qgetenv("LOCPATH");
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    // Copied into a string because the storage behind setlocale()'s result may be overwritten by
    // the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        SKIP_WITHOUT_TOOL() << "the de_DE locale does not load";
    // A control sample: if plain C formatting did not print a comma here, the checks on the
    // options would prove nothing.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", 22.0);
    const std::string cFormatted = buffer;

    PreviewStyle s;
    const QString options = s.jsOptions();
    s.fontSize = 15.5;
    const QString fraction = s.jsOptions();

    std::setlocale(LC_NUMERIC, previous.c_str());
    // A null value means that LOCPATH was not set at all, which is a different state from set but
    // empty.
    if (oldLocpath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocpath);

    EXPECT_EQ(cFormatted, "22,0"); // the locale really is in force
    EXPECT_EQ(options, QStringLiteral("{\"size\":22.0}"));
    EXPECT_EQ(fraction, QStringLiteral("{\"size\":15.5}"));
}
