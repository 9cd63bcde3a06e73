#include "TestEnvironment.h"
#include "l10n/L10nTables.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

QString zh(const L10nPair& p) { return QString::fromUtf8(p.zh); }
QString en(const L10nPair& p) { return QString::fromUtf8(p.en); }

bool hasCjk(const QString& s)
{
    for (QChar c : s)
        if ((c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0x3000 && c.unicode() <= 0x303F)
            || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
            return true;
    return false;
}

QStringList placeholders(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("%(@|l?l?d)"));
    QStringList out;
    for (auto it = re.globalMatch(s); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// The text of a C++ string literal's body (the escapes the sources use).
QString unescaped(const QString& body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) != u'\\' || i + 1 == body.size()) {
            out += body.at(i);
            continue;
        }
        const QChar next = body.at(++i);
        out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return out;
}

} // namespace

TEST(L10nTables, SizesAndKeys)
{
    EXPECT_EQ(EnglishUIStrings::pairs().size(), 331u);
    EXPECT_EQ(EnglishDataStrings::pairs().size(), 292u);
    EXPECT_EQ(L10nTables::enShort().size(), 4);
    EXPECT_EQ(L10nTables::templatePairs().size(), 47u);
    // Every template is usable: a marker on each side, as many parts on both.
    EXPECT_EQ(L10nTables::enTemplates().size(), 47);

    // Unique within each list (the dictionaries lose nothing) and disjoint across them.
    EXPECT_EQ(EnglishUIStrings::values().size(), 331);
    EXPECT_EQ(EnglishDataStrings::values().size(), 292);
    const auto added = EnglishAddedStrings::pairs();
    EXPECT_EQ(L10nTables::en().size(), qsizetype(331 + 292 + added.size()));
    for (const L10nPair& p : EnglishDataStrings::pairs())
        EXPECT_FALSE(EnglishUIStrings::values().contains(zh(p))) << p.zh;
    for (const L10nPair& p : added)
        EXPECT_FALSE(EnglishUIStrings::values().contains(zh(p)) || EnglishDataStrings::values().contains(zh(p))) << p.zh;
}

TEST(L10nTables, EveryRowHasEnglish)
{
    // Only " 识别" translates to nothing, so a name followed by it loses the suffix in English.
    for (auto table : {EnglishUIStrings::pairs(), EnglishDataStrings::pairs(), EnglishAddedStrings::pairs(),
                       L10nTables::templatePairs()}) {
        for (const L10nPair& p : table) {
            const QString key = zh(p);
            const QString value = en(p);
            EXPECT_FALSE(key.isEmpty());
            if (key == QStringLiteral(" 识别"))
                EXPECT_TRUE(value.isEmpty());
            else
                EXPECT_FALSE(value.trimmed().isEmpty()) << p.zh;
            EXPECT_FALSE(hasCjk(value)) << p.zh << " -> " << p.en;
            EXPECT_EQ(placeholders(value), placeholders(key)) << p.zh;
        }
    }
}

TEST(L10nTables, DataPairWinsOverInterfacePair)
{
    EXPECT_EQ(L10nTables::en().value(QStringLiteral("小学")), QStringLiteral("Elementary"));
    EXPECT_EQ(L10nTables::enShort().value(QStringLiteral("小学")), QStringLiteral("Primary"));
    EXPECT_EQ(L10nTables::en().value(QStringLiteral("还没有公式记录\n截图识别或直接新建一条")),
              QStringLiteral("No formulas yet\nCapture a screenshot or start a new note"));
}

TEST(L10nTables, TemplateMatching)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"SVG 源码已复制（2048 字节，可直接粘进 HTML）", "SVG source copied (2048 bytes, ready to paste into HTML)"},
        {"服务返回错误（HTTP 500）：内部错误", "Server returned an error (HTTP 500): 内部错误"},
        {"\\left 和 \\right 数量不一致（3/2）", "Unbalanced \\left and \\right (3/2)"},
        {"连续重复 12 个字符", "12 identical characters in a row"},
        {"已载入", "Loaded "},
        // Two templates fit; the first in table order wins.
        {"图片 12 字符", "图片 12 characters"},
        {"\\begin{aligned} 配到了 \\end{cases}", "\\begin{aligned} paired with \\end{cases}"},
        {"键36", "Key 36"},
        {"保存 a.png 失败：磁盘已满", "Could not save a.png: 磁盘已满"},
    };
    for (const Case& c : cases) {
        const auto result = L10nTables::matchEnglishPattern(QString::fromUtf8(c.text));
        ASSERT_TRUE(result.has_value()) << c.text;
        EXPECT_EQ(*result, QString::fromUtf8(c.expected)) << c.text;
    }
    // Fixed parts in another order, or text after the last fixed part, do not fit.
    for (const char* text : {"）：x服务返回错误（HTTP 1", "SVG 源码已复制（2048 字节，可直接粘进 HTML）。"})
        EXPECT_FALSE(L10nTables::matchEnglishPattern(QString::fromUtf8(text)).has_value()) << text;
}

// A text made in either language reads back to its Chinese source, so it can be looked up
// again after the language changed: rows, templates and rows with %@ values alike.
TEST(L10nTables, EnglishReadsBackToItsSource)
{
    struct Case { const char* english; const char* source; };
    const Case cases[] = {
        {"Manual Edit", "手动编辑"},
        {"Download failed: Connection refused", "下载失败：Connection refused"},
        {"Model ready (76 MB)", "模型已就绪（76 MB）"},
        {"Downloading tokenizer.json (0.1 / 0.0 MB)", "正在下载 tokenizer.json（0.1 / 0.0 MB）"},
        {"Server returned an error (HTTP 500): 内部错误", "服务返回错误（HTTP 500）：内部错误"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L10nTables::chineseFor(QString::fromUtf8(c.english)), QString::fromUtf8(c.source)) << c.english;
    // The empty English of " 识别" leads nowhere, and Chinese or unknown text is no English.
    for (const char* text : {"", "下载失败", "something else"})
        EXPECT_FALSE(L10nTables::chineseFor(QString::fromUtf8(text))) << text;
}

TEST(L10nTables, EnglishTemplateRejectsBadPatterns)
{
    EXPECT_FALSE(EnglishTemplate::make(QStringLiteral("没有标记"), QStringLiteral("no marker")));
    EXPECT_FALSE(EnglishTemplate::make(QStringLiteral("⟦V⟧ 和 ⟦V⟧"), QStringLiteral("⟦V⟧ only")));
    // Overlapping fixed parts: "ab" at the start and "ba" at the end of "aba".
    const auto t = EnglishTemplate::make(QStringLiteral("ab⟦V⟧ba"), QStringLiteral("x⟦V⟧y"));
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->match(u"aba"));
    EXPECT_EQ(t->match(u"abba"), QStringLiteral("xy"));
}

// Every literal text handed to L() or L10n::format() in the sources has a row or a template.
TEST(L10nTables, EveryLiteralPassedToLookupIsTranslated)
{
    const QString root = QDir::cleanPath(TestEnvironment::sourceDir() + QStringLiteral("/../src"));
    ASSERT_TRUE(QFile::exists(root)) << qPrintable(root);
    // A literal, possibly written as adjacent pieces, handed whole to a lookup.
    static const QRegularExpression call(QStringLiteral(
        "\\b(?:L|LShort|L10n::format|translate|translateShort)\\(\\s*QStringLiteral\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\)\\s*[,)]"));
    static const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    int checked = 0;
    for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();) {
            QString literal;
            for (auto p = piece.globalMatch(m.next().captured(1)); p.hasNext();)
                literal += p.next().captured(1);
            literal = unescaped(literal);
            const bool known = L10nTables::en().contains(literal) || L10nTables::enShort().contains(literal)
                || L10nTables::matchEnglishPattern(literal).has_value();
            EXPECT_TRUE(known) << qPrintable(it.filePath()) << ": " << qPrintable(literal);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}
