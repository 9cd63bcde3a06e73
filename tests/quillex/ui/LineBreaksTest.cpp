#include "ui/LineBreaks.h"
#include "ui/Style.h"

#include <gtest/gtest.h>

#include <QTextLayout>

#include <algorithm>

namespace {

// The lines a wrapping label makes of `text` at `width`.
QStringList linesAt(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

QString visible(QString text)
{
    return text.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' '));
}

} // namespace

// At no width does a quoted name come apart ("传」" alone on the last line); the text reads
// the same, and what lies outside the quotes still breaks where it did.
TEST(LineBreaks, QuotedNamesStayOnOneLine)
{
    const QString hint = QStringLiteral("直接输入 LaTeX；也可以按 Ctrl+V 粘一张公式截图，或用上方「截图 / 上传」");
    const QString kept = LineBreaks::keepingQuotesWhole(hint);
    EXPECT_EQ(visible(kept), hint);
    const QFont font = Style::font(12);
    for (int width = 60; width <= 600; width += 7) {
        const QStringList lines = linesAt(kept, font, width);
        const auto quote = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(u'「'); });
        ASSERT_NE(quote, lines.end()) << width;
        EXPECT_TRUE(quote->contains(u'」')) << width << ": " << visible(lines.join(u'|')).toStdString();
    }
    // Several quotes, one left open, and surrogate pairs inside: each character whole.
    const QString mixed = QStringLiteral("点「插入」再点「编号 → 格式」，𝑥「未完");
    EXPECT_EQ(visible(LineBreaks::keepingQuotesWhole(mixed)), mixed);
    EXPECT_EQ(LineBreaks::keepingQuotesWhole(QStringLiteral("no quotes here")), QStringLiteral("no quotes here"));
    EXPECT_EQ(LineBreaks::keepingQuotesWhole(QStringLiteral("「𝑥」")), QStringLiteral("「\u2060𝑥\u2060」"));
}
