#include "QStringPrinter.h"

#include "core/Graphemes.h"

#include <gtest/gtest.h>

// The count without offsets agrees with the full split on every kind of text: simple ASCII
// (CR LF is one character), combining marks, surrogate pairs, emoji sequences.
TEST(GraphemesTest, CountWithoutOffsetsAgreesWithTheSplit)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("x"),
        QStringLiteral("\\frac{a}{b}"),
        QStringLiteral("a\r\nb\r\n"),
        QStringLiteral("\r\r\n\n"),
        QStringLiteral("e\u0301te\u0301"),            // e with a combining acute, twice
        QString::fromUtf16(u"\U0001D465 + \U0001D466"), // mathematical italic x and y
        QString::fromUtf16(u"\U0001F469\u200D\U0001F4BB ok"), // one emoji sequence
        QStringLiteral("公式 α²"),
        QStringLiteral("\r\n\u0301"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Graphemes::countOf(text), Graphemes(text).count());
    }
    EXPECT_EQ(Graphemes::countOf(QStringLiteral("a\r\nb")), 3);
    EXPECT_EQ(Graphemes::countOf(QStringLiteral("e\u0301")), 1);
}

// The first characters of a text end on a character boundary, CR LF and clusters whole.
TEST(GraphemesTest, FirstCharactersEndOnABoundary)
{
    struct Case
    {
        QString text;
        qsizetype n;
        QString first;
    };
    const Case cases[] = {
        {QStringLiteral("\\frac{a}{b}"), 5, QStringLiteral("\\frac")},
        {QStringLiteral("ab"), 5, QStringLiteral("ab")},
        {QStringLiteral("ab"), 0, QString()},
        {QString(), 3, QString()},
        {QStringLiteral("a\r\nb"), 2, QStringLiteral("a\r\n")},
        {QStringLiteral("e\u0301te\u0301"), 1, QStringLiteral("e\u0301")},
        {QString::fromUtf16(u"\U0001D465\U0001D466"), 1, QString::fromUtf16(u"\U0001D465")},
        {QString::fromUtf16(u"\U0001F469\u200D\U0001F4BB ok"), 2, QString::fromUtf16(u"\U0001F469\u200D\U0001F4BB ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Graphemes::firstOf(c.text, c.n), c.first);
    }
}
