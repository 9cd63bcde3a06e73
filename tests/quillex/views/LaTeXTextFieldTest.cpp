// The main view's LaTeX field: pasting what the clipboard offers, and long single lines.

#include "views/LaTeXTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

namespace {

struct Shown
{
    Shown()
    {
        field.resize(400, 300);
        field.show();
        field.setFocus();
    }
    LaTeXTextField field;
};

} // namespace

// Qt 6.4 dereferences the first format of clipboard data that has none.
TEST(LaTeXTextFieldTest, ClipboardWithoutAnyFormatPastesNothingOnEveryRoad)
{
    Shown shown;
    LaTeXTextField& field = shown.field;
    field.setText(QStringLiteral("x^2"));
    const struct
    {
        const char* road;
        std::function<void()> paste;
    } roads[] = {
        {"Ctrl+V", [&] { QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(&field, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"paste()", [&] { field.paste(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        road.paste();
        EXPECT_EQ(field.toPlainText().toStdString(), "x^2");
    }
    EXPECT_FALSE(field.canPaste());

    // Text on the clipboard still pastes.
    field.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("+k"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.toPlainText().toStdString(), "x^2+k");
}

TEST(LaTeXTextFieldTest, OnlyLinesBeyondTheLimitWrapAnywhere)
{
    const QString limit(LaTeXTextField::longLine, u'x');
    const struct
    {
        const char* name;
        QString text;
        QTextOption::WrapMode mode;
    } cases[] = {
        {"empty", QString(), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a formula", QStringLiteral("\\frac{a}{b} + c"), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a line at the limit", limit, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one more", limit + u'+', QTextOption::WrapAnywhere},
        {"many lines at the limit", limit + u'\n' + limit + u'\n' + limit, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a long last line", QStringLiteral("a\n") + limit + QStringLiteral("yy"), QTextOption::WrapAnywhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaTeXTextField::wrapModeFor(c.text), c.mode) << c.name;
}

// Laid out under word-boundary wrapping, this line took minutes; the test's time-out
// catches a return of that.
TEST(LaTeXTextFieldTest, LongSingleLineIsShownWholeAndEditable)
{
    Shown shown;
    LaTeXTextField& field = shown.field;
    QString line;
    line.reserve(3'000'000);
    while (line.size() < 3'000'000)
        line += QStringLiteral("x+");
    field.setText(line);
    field.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    EXPECT_EQ(field.toPlainText(), line);
    EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAnywhere);

    // Back to a short formula: words wrap at their boundaries again.
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("a b"));
    EXPECT_EQ(field.toPlainText().toStdString(), "a b");
    EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // A paste that makes one line too long switches before it is laid out.
    QGuiApplication::clipboard()->setText(line);
    field.paste();
    EXPECT_EQ(field.wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(field.toPlainText().size(), line.size() + 3);
}
