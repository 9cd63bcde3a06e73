// The main view's LaTeX field: pasting what the clipboard offers.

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
