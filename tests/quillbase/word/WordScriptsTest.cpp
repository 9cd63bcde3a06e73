/*
 * Holds the AppleScript text and time limits from WordScripts to fixed expectations. Four scripts
 * are compared whole with fixture files, the escaping runs through a table of values, and two more
 * scripts are checked by their key fragments. Paths and names are spliced into quoted AppleScript
 * strings, so the escaping decides whether a script still parses.
 */
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "word/WordScripts.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The whole file is compared, so even an extra line break at its end makes a script differ.
QString fixture(const char* name)
{
    return QString::fromUtf8(
        TestFiles::read(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/word/fixtures/") + QLatin1String(name)));
}

// A path with both characters that need escaping.
const QString awkwardPath = QStringLiteral("/tmp/a \"b\"\\c.docx");

TEST(WordScriptsTest, QuotedScriptsAreKeptByteForByte)
{
    EXPECT_EQ(WordScripts::insert(awkwardPath), (WordScripts::Script{fixture("insert.applescript"), 60s}));
    EXPECT_EQ(WordScripts::selectedFormulaLatex(), (WordScripts::Script{fixture("selected-latex.applescript"), 25s}));
    EXPECT_EQ(WordScripts::probeSelection(), (WordScripts::Script{fixture("probe.applescript"), 20s}));
    EXPECT_EQ(WordScripts::saveActiveDocumentCopy(awkwardPath), (WordScripts::Script{fixture("save-copy.applescript"), 30s}));
}

TEST(WordScriptsTest, EscapingDoublesBackslashesBeforeQuotingQuotes)
{
    struct Case
    {
        QString value;
        QString escaped;
    };
    // For a backslash followed by a quote, escaping the quote first would give two backslashes and
    // a quote, and doubling would then leave four backslashes and a bare quote that ends the
    // string.
    const Case cases[] = {
        {QStringLiteral("plain 公式.docx"), QStringLiteral("plain 公式.docx")},
        {QStringLiteral("a\"b"), QStringLiteral("a\\\"b")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        // A backslash before a quote: both escaped, the quote's own backslash not doubled.
        {QStringLiteral("\\\""), QStringLiteral("\\\\\\\"")},
        {QStringLiteral("\" & do shell script \"x"), QStringLiteral("\\\" & do shell script \\\"x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordScripts::escaped(c.value), c.escaped) << c.value.toStdString();
}

TEST(WordScriptsTest, WrittenScriptsCarryTheirLimitAndEscapedValue)
{
    const WordScripts::Script macro = WordScripts::runMacro(QStringLiteral("Quillex\"Refresh"));
    // The limit is stated twice, in the field and in the script's own timeout line, and the two
    // must change together.
    EXPECT_EQ(macro.timeLimit, 20s);
    EXPECT_TRUE(macro.text.startsWith(QStringLiteral("with timeout of 20 seconds\n    tell application \"Microsoft Word\"\n")));
    EXPECT_TRUE(macro.text.contains(QStringLiteral("run VB macro macro name \"Quillex\\\"Refresh\"\n")));
    EXPECT_TRUE(macro.text.endsWith(QStringLiteral("return \"ok\"\nend timeout")));

    const WordScripts::Script recompile = WordScripts::recompileMacroDocument(awkwardPath);
    EXPECT_EQ(recompile.timeLimit, 180s);
    EXPECT_TRUE(recompile.text.startsWith(QStringLiteral("with timeout of 180 seconds\n")));
    EXPECT_TRUE(recompile.text.contains(QStringLiteral("open (POSIX file \"/tmp/a \\\"b\\\"\\\\c.docx\")\n        delay 2\n")));
    // The document is closed by the time the result is returned, so the message uses docName
    // rather than d.
    EXPECT_TRUE(recompile.text.contains(QStringLiteral("close d saving no\n        return \"saved: \" & docName\n")));
    EXPECT_TRUE(recompile.text.endsWith(QStringLiteral("end timeout")));
}

} // namespace
