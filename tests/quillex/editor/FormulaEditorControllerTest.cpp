/*
 * Checks how snippets with numbered stops enter the text, and how Tab then moves through those
 * stops. Most tests insert through the controller, press keys on the text view, and compare the
 * text, the caret and the stops still pending. An edit drops the stops, while moving the caret
 * keeps them. The last tests cover the focus step that an insert leaves queued for a later turn of
 * the event loop, including when the editor or controller is deleted before it runs.
 */
#include "EditorTestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// $1 and $2 turn into empty stops and $0 is the end mark; the marks themselves never reach the
// text. In an empty editor this gives nine characters, with stops at 6 and 8.
const QString fraction = QStringLiteral(R"(\frac{$1}{$2}$0)");

// Runs every step queued before: a marker queued now runs after them.
void runQueuedSteps()
{
    bool reached = false;
    QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    // A timeout fails the test but returns only from this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 5000));
}

class FormulaEditorControllerTest : public ::testing::Test
{
protected:
    EditorWindow w;
};

TEST_F(FormulaEditorControllerTest, TabHopsThroughTheStopsThenFallsThrough)
{
    w.controller->insert(fraction);
    EXPECT_EQ(w.editor->text(), QStringLiteral(R"(\frac{}{})"));
    EXPECT_EQ(w.caret(), 6);
    // Right after an insert the count includes the stop the caret stands in. After a Tab it covers
    // only the stops beyond the caret, hence 2 here and 0 at position 8.
    EXPECT_EQ(w.controller->pendingPlaceholders(), 2);

    QTest::keyClick(w.view(), Qt::Key_Tab);
    EXPECT_EQ(w.caret(), 8);
    EXPECT_EQ(w.controller->pendingPlaceholders(), 0);
    // No stop after the caret: this Tab is used up and ends the hopping.
    QTest::keyClick(w.view(), Qt::Key_Tab);
    EXPECT_EQ(w.editor->text(), QStringLiteral(R"(\frac{}{})"));
    EXPECT_TRUE(w.controller->placeholders().isEmpty());
    // Only now does Tab type.
    QTest::keyClick(w.view(), Qt::Key_Tab);
    EXPECT_EQ(w.editor->text(), QStringLiteral("\\frac{}{\t}"));
}

TEST_F(FormulaEditorControllerTest, SelectionFillsTheFirstStopAndOnlyEmptyStopsAreKept)
{
    w.editor->setText(QStringLiteral("a x+1 b"));
    // The anchor is 2 and the caret 5. The selected text goes into $1, so only $2 is left empty,
    // at 13: two characters before the snippet, then eleven up to the second brace.
    w.setCaret(5, 2); // "x+1"
    w.controller->insert(fraction);
    EXPECT_EQ(w.editor->text(), QStringLiteral(R"(a \frac{x+1}{} b)"));
    EXPECT_EQ(w.caret(), 13);
    EXPECT_EQ(w.controller->placeholders(), (QList<TextRange>{{13, 0}}));
    EXPECT_EQ(w.controller->pendingPlaceholders(), 1);

    // Without an empty stop the caret goes to the end mark and nothing is remembered.
    w.editor->setText(QStringLiteral("2"));
    w.setCaret(1, 0);
    w.controller->insert(QStringLiteral(R"(\sqrt{$1}$0)"));
    EXPECT_EQ(w.editor->text(), QStringLiteral(R"(\sqrt{2})"));
    EXPECT_EQ(w.caret(), 8);
    EXPECT_EQ(w.controller->pendingPlaceholders(), 0);
}

TEST_F(FormulaEditorControllerTest, AnEditEndsTheStops)
{
    w.controller->insert(fraction);
    QTest::keyClicks(w.view(), QStringLiteral("y"));
    EXPECT_EQ(w.controller->pendingPlaceholders(), 0);
    QTest::keyClick(w.view(), Qt::Key_Tab);
    // The letter moved the caret from 6 to 7, and with the stops gone Tab types a tab character
    // there instead of jumping to the second pair of braces.
    EXPECT_EQ(w.editor->text(), QStringLiteral("\\frac{y\t}{}"));

    // Undo is an edit too, and takes the snippet back in one step.
    w.editor->setText(QString());
    w.controller->insert(fraction);
    QTest::keyClick(w.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.editor->text(), QString());
    EXPECT_EQ(w.controller->pendingPlaceholders(), 0);
}

TEST_F(FormulaEditorControllerTest, TabSearchesFromTheCaret)
{
    w.controller->insert(fraction);
    QTest::keyClick(w.view(), Qt::Key_Tab);
    w.setCaret(0); // clicked back to the start
    QTest::keyClick(w.view(), Qt::Key_Tab);
    // The search starts at the caret and not at the stop reached last, so from 0 it finds 6 again,
    // with the stop at 8 still to come.
    EXPECT_EQ(w.caret(), 6);
    EXPECT_EQ(w.controller->pendingPlaceholders(), 1);
}

TEST_F(FormulaEditorControllerTest, OnlyAPlainTabIsOfferedToTheStops)
{
    int asked = 0;
    // Copied before the handler is replaced; the counting wrapper passes the call on to this copy,
    // as calling the view's handler from inside it would recurse without end.
    const auto stops = w.view()->placeholderHandler;
    w.view()->placeholderHandler = [&] {
        ++asked;
        return stops();
    };
    struct Press
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 nativeModifiers;
    };
    for (const Press& press : {Press{"shift", Qt::Key_Backtab, Qt::ShiftModifier, 0},
                               Press{"control", Qt::Key_Tab, Qt::ControlModifier, 0},
                               Press{"alt", Qt::Key_Tab, Qt::AltModifier, 0},
                               Press{"keypad", Qt::Key_Tab, Qt::KeypadModifier, 0},
                               Press{"capsLock", Qt::Key_Tab, Qt::NoModifier, 0x2}}) {
        w.editor->setText(QString());
        w.controller->insert(fraction);
        // Built by hand because Caps Lock has no flag among Qt's keyboard modifiers and shows only
        // in the native ones, which QTest::keyClick cannot set.
        QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers, 0, 0, press.nativeModifiers);
        QApplication::sendEvent(w.view(), &event);
        EXPECT_EQ(asked, 0) << press.name;
        // The caret starts at 6 in each round, so 8 would mean that the key had hopped to the
        // second stop.
        EXPECT_NE(w.caret(), 8) << press.name;
    }
    w.editor->setText(QString());
    w.controller->insert(fraction);
    QTest::keyClick(w.view(), Qt::Key_Tab);
    // A plain Tab does reach the wrapper, which shows that the zeros above come from the modifiers
    // and not from a handler that is never called.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.caret(), 8);
}

TEST_F(FormulaEditorControllerTest, RecognisedTextIsSpacedAndEndsTheStops)
{
    w.editor->setText(QStringLiteral("2x"));
    w.setCaret(2);
    w.controller->insert(QStringLiteral("$1$0")); // a stop to forget
    ASSERT_EQ(w.controller->pendingPlaceholders(), 1);
    w.controller->insertRecognized(QStringLiteral("\\alpha"));
    // A space is put in between, as the text before the caret ends in a letter; the caret lands
    // after the insertion, at 3 + 6 = 9.
    EXPECT_EQ(w.editor->text(), QStringLiteral("2x \\alpha"));
    EXPECT_EQ(w.caret(), 9);
    EXPECT_EQ(w.controller->pendingPlaceholders(), 0);

    // Blank recognised text adds nothing, not even the separating space.
    w.controller->insertRecognized(QStringLiteral("  \n"));
    EXPECT_EQ(w.editor->text(), QStringLiteral("2x \\alpha"));
}

TEST_F(FormulaEditorControllerTest, WithoutTextViewNothingHappens)
{
    FormulaEditorController alone;
    alone.insert(fraction);
    alone.insertRecognized(QStringLiteral("x"));
    EXPECT_FALSE(alone.advancePlaceholder());
    EXPECT_EQ(alone.pendingPlaceholders(), 0);
}

TEST_F(FormulaEditorControllerTest, KeyboardReturnsToTheEditorOnTheNextTurn)
{
    auto* other = new QLineEdit(w.window.get());
    w.window->layout()->addWidget(other);
    other->setFocus();
    // Focus has to start elsewhere, or the return to the editor would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));
    w.controller->insert(fraction);
    EXPECT_TRUE(other->hasFocus()); // not at once: the click that led here is still going on
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.view()->hasFocus(); }, 2000));
}

TEST_F(FormulaEditorControllerTest, DelayedFocusDoesNothingOnceTheEditorIsGone)
{
    w.controller->insert(fraction);
    // The window drops its deleted child, so it is not destroyed twice. From here on w.view() must
    // not be called, since it goes through this pointer.
    delete w.editor;
    runQueuedSteps();
    EXPECT_EQ(w.controller->textView(), nullptr);
    EXPECT_FALSE(w.controller->advancePlaceholder());

    // A controller gone before its turn takes its pending step with it.
    EditorWindow second;
    second.controller->insert(fraction);
    delete second.controller;
    runQueuedSteps();
    // The insert itself took effect at once; only the focus step was waiting.
    EXPECT_EQ(second.editor->text(), QStringLiteral(R"(\frac{}{})"));
}

} // namespace
