#include "EditorTestSupport.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

namespace {

class LaTeXTextEditorTest : public ::testing::Test
{
protected:
    LaTeXTextEditorTest() { QGuiApplication::clipboard()->clear(); }

    QStringList completionRows() const
    {
        QStringList rows;
        QAbstractItemModel* model = w.view()->completer()->completionModel();
        for (int i = 0; i < model->rowCount(); ++i)
            rows.append(model->index(i, 0).data().toString());
        return rows;
    }

    EditorWindow w;
};

TEST_F(LaTeXTextEditorTest, OutsideTextKeepsTheCaretWithinTheNewText)
{
    w.editor->setText(QString(50, u'a'));
    w.setCaret(40);
    w.editor->setText(QString(25, u'b'));
    EXPECT_EQ(w.caret(), 25);
    w.setCaret(20);
    w.editor->setText(QString(60, u'c'));
    EXPECT_EQ(w.caret(), 20);
}

TEST_F(LaTeXTextEditorTest, OutsideTextNeverPutsTheCaretInsideACharacter)
{
    w.editor->setText(QString(10, u'a'));
    w.setCaret(3);
    // Offset 3 falls inside the surrogate pair of the new text, 5 between "e" and its mark.
    w.editor->setText(QStringLiteral("ab\U0001D400e\u0301x"));
    EXPECT_EQ(w.caret(), 2);
    w.setCaret(5);
    w.editor->setText(QStringLiteral("ab\U0001D400e\u0301y"));
    EXPECT_EQ(w.caret(), 4);
}

TEST_F(LaTeXTextEditorTest, OutsideTextForgetsTheStopsButIsNoEdit)
{
    QSignalSpy edited(w.editor, &LaTeXTextEditor::textEdited);
    w.controller->insert(QStringLiteral(R"(\frac{$1}{$2}$0)"));
    ASSERT_EQ(w.controller->pendingPlaceholders(), 2);
    edited.clear();
    w.editor->setText(QStringLiteral("x+y"));
    EXPECT_EQ(w.controller->pendingPlaceholders(), 0);
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(LaTeXTextEditorTest, LineBreaksAreNormalisedOnceAndOtherCharactersKept)
{
    w.editor->setText(QStringLiteral("a\r\nb\rc\u2028d\u00A0e"));
    EXPECT_EQ(w.editor->text(), QStringLiteral("a\nb\nc\nd\u00A0e"));
    EXPECT_EQ(w.view()->text(), w.editor->text());
    // The same text again, in either form, leaves the editor alone (undo history included).
    QTest::keyClicks(w.view(), QStringLiteral("z"));
    w.editor->setText(QStringLiteral("za\r\nb\rc\u2028d\u00A0e"));
    w.editor->setText(QStringLiteral("za\nb\nc\nd\u00A0e"));
    EXPECT_TRUE(w.view()->document()->isUndoAvailable());
}

TEST_F(LaTeXTextEditorTest, EveryEditIsReportedWithTheWholeText)
{
    QSignalSpy edited(w.editor, &LaTeXTextEditor::textEdited);
    QTest::keyClicks(w.view(), QStringLiteral("x^2"));
    ASSERT_EQ(edited.count(), 3);
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("x^2"));
    QTest::keyClick(w.view(), Qt::Key_Return);
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("x^2\n"));
}

TEST_F(LaTeXTextEditorTest, CompletionOffersCatalogueCommandsOnRequest)
{
    QTest::keyClicks(w.view(), QStringLiteral("\\fra"));
    EXPECT_FALSE(w.view()->completer()->popup()->isVisible()); // never while typing
    QTest::keyClick(w.view(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(w.view()->completer()->popup()->isVisible());
    EXPECT_EQ(completionRows(), QStringList{QStringLiteral("\\frac")});
    QTest::keyClick(w.view()->completer()->popup(), Qt::Key_Return);
    EXPECT_EQ(w.editor->text(), QStringLiteral("\\frac"));
    EXPECT_FALSE(w.view()->completer()->popup()->isVisible());

    // Typing on narrows the list; a run without a command start offers nothing.
    w.editor->setText(QStringLiteral("x+\\l"));
    w.setCaret(4);
    QTest::keyClick(w.view(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(w.view()->completer()->popup()->isVisible());
    QTest::keyClicks(w.view(), QStringLiteral("ong"));
    EXPECT_EQ(completionRows(), (QStringList{QStringLiteral("\\longleftarrow"), QStringLiteral("\\longrightarrow")}));
    for (const QString& text : {QStringLiteral("a\\al"), QStringLiteral("\\alpha\\be"), QStringLiteral("fra")}) {
        w.view()->completer()->popup()->hide();
        w.editor->setText(text);
        w.setCaret(int(text.size()));
        EXPECT_FALSE(w.view()->complete()) << qPrintable(text);
        EXPECT_FALSE(w.view()->completer()->popup()->isVisible()) << qPrintable(text);
    }
}

TEST_F(LaTeXTextEditorTest, PasteOffersThePictureFirst)
{
    int asked = 0;
    bool picture = true;
    w.editor->setImagePasteHandler([&] {
        ++asked;
        return picture;
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("\\beta"));

    // The Paste key, Shift+Insert and the context menu's Paste all ask first.
    QTest::keyClick(w.view(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.view(), Qt::Key_Insert, Qt::ShiftModifier);
    std::unique_ptr<QMenu> menu(w.view()->createStandardContextMenu());
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste"))
            paste = action;
    }
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(w.editor->text(), QString());

    // No picture: the text is pasted.
    picture = false;
    QTest::keyClick(w.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(w.editor->text(), QStringLiteral("\\beta"));
}

// The middle button pastes the selection: the picture hook reads the clipboard, so it is
// never asked, whatever the clipboard holds.
TEST_F(LaTeXTextEditorTest, PastingTheSelectionNeverAsksForThePicture)
{
    int asked = 0;
    w.editor->setImagePasteHandler([&] {
        ++asked;
        return true;
    });
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(QImage(4, 4, QImage::Format_RGB32));
    if (clipboard->supportsSelection())
        clipboard->setText(QStringLiteral("\\alpha"), QClipboard::Selection);
    w.view()->pasteFrom(QClipboard::Selection);
    EXPECT_EQ(asked, 0);
    if (clipboard->supportsSelection()) {
        EXPECT_EQ(w.editor->text(), QStringLiteral("\\alpha"));
    }
    w.view()->pasteFrom(QClipboard::Clipboard);
    EXPECT_EQ(asked, 1);
}

TEST_F(LaTeXTextEditorTest, PasteWithAnEmptyClipboardDoesNothing)
{
    int asked = 0;
    w.editor->setImagePasteHandler([&] {
        ++asked;
        return false;
    });
    w.editor->setText(QStringLiteral("x"));
    // No clipboard data at all, and data offering no format (an empty X11 clipboard, on
    // which Qt's own paste reads a format that is not there).
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(w.view(), Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    QTest::keyClick(w.view(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.view(), Qt::Key_Insert, Qt::ShiftModifier);
    w.view()->paste();
    EXPECT_EQ(w.editor->text(), QStringLiteral("x"));
    EXPECT_EQ(asked, 3);

    // An image handler that empties the clipboard meanwhile leaves nothing stale behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("y"));
    w.editor->setImagePasteHandler([] {
        QGuiApplication::clipboard()->clear();
        return false;
    });
    QTest::keyClick(w.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.editor->text(), QStringLiteral("x"));
}

TEST_F(LaTeXTextEditorTest, PicturesDraggedOverTheTextAreLeftToTheWindow)
{
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/formula.png"))});
    QMimeData text;
    text.setText(QStringLiteral("\\gamma"));
    for (QMimeData* data : {&picture, &file, &text}) {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.view()->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), data == &text) << qPrintable(data->formats().join(u' '));
    }
}

TEST_F(LaTeXTextEditorTest, FindRowSearchesAsYouType)
{
    w.editor->setText(QStringLiteral("a+b+ab"));
    w.setCaret(0);
    QTest::keyClick(w.view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.editor->findRow()->isVisible());
    EXPECT_TRUE(w.editor->findField()->hasFocus());
    QTest::keyClicks(w.editor->findField(), QStringLiteral("b"));
    EXPECT_EQ(w.view()->textCursor().selectionStart(), 2);
    QTest::keyClick(w.editor->findField(), Qt::Key_Return);
    EXPECT_EQ(w.view()->textCursor().selectionStart(), 5);
    QTest::keyClick(w.editor->findField(), Qt::Key_Return); // wraps around
    EXPECT_EQ(w.view()->textCursor().selectionStart(), 2);
    QTest::keyClick(w.editor->findField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.view()->textCursor().selectionStart(), 5);
    QTest::keyClicks(w.editor->findField(), QStringLiteral("z"));
    EXPECT_FALSE(w.editor->findNext());
    QTest::keyClick(w.editor->findField(), Qt::Key_Escape);
    EXPECT_FALSE(w.editor->findRow()->isVisible());
    EXPECT_TRUE(w.view()->hasFocus());
}

TEST_F(LaTeXTextEditorTest, ALongSingleLineWrapsAnywhereAndStaysIntact)
{
    const QString line = QStringLiteral("\\alpha").repeated(2000);
    w.editor->setText(QStringLiteral("short"));
    // Never laid out wrapping at word boundaries on the way, not even while Qt first
    // clears the document: that layout alone is what takes minutes for megabytes.
    QList<QTextOption::WrapMode> modes;
    const auto watch = QObject::connect(w.view()->document(), &QTextDocument::contentsChange,
                                        [&] { modes.append(w.view()->wordWrapMode()); });
    w.editor->setText(line);
    QObject::disconnect(watch);
    ASSERT_FALSE(modes.isEmpty());
    for (const QTextOption::WrapMode mode : modes)
        EXPECT_EQ(mode, QTextOption::WrapAnywhere);
    EXPECT_EQ(w.view()->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_TRUE(w.editor->text() == line);
    EXPECT_EQ(w.view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Its shaping is kept between layouts: a caret blink or a keystroke would redo it whole.
    EXPECT_TRUE(w.view()->document()->firstBlock().layout()->cacheEnabled());
    // Nor is it shaped (half of each key's time); a short text is, so that a combining
    // mark sits over its letter.
    const auto shaped = [&] { return !(w.view()->font().styleStrategy() & QFont::PreferNoShaping); };
    EXPECT_FALSE(shaped());
    w.setCaret(6000);
    QTest::keyClicks(w.view(), QStringLiteral("y"));
    EXPECT_TRUE(w.view()->document()->firstBlock().layout()->cacheEnabled());

    // On the way out the long line leaves before the wrapping changes (a switch to a short
    // note froze the window for seconds to minutes).
    QList<std::pair<QTextOption::WrapMode, int>> removals;
    const auto out = QObject::connect(w.view()->document(), &QTextDocument::contentsChange,
                                      [&](int, int removed, int) { removals.append({w.view()->wordWrapMode(), removed}); });
    w.editor->setText(QStringLiteral("x"));
    QObject::disconnect(out);
    const auto longRemoval = std::find_if(removals.cbegin(), removals.cend(),
                                          [](const auto& r) { return r.second > FormulaTextView::longLine; });
    ASSERT_NE(longRemoval, removals.cend());
    EXPECT_EQ(longRemoval->first, QTextOption::WrapAnywhere);
    EXPECT_EQ(w.view()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_FALSE(w.view()->document()->firstBlock().layout()->cacheEnabled());
    EXPECT_TRUE(shaped());
    // Pasted, too.
    QGuiApplication::clipboard()->setText(line);
    w.setCaret(1);
    w.view()->paste();
    EXPECT_EQ(w.view()->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_FALSE(shaped());
    EXPECT_TRUE(w.editor->text() == QStringLiteral("x") + line);
}

// A long text that arrives before the window's first paint waits for that paint: the window
// shows at once, the text is the editor's all the while, and nothing typed or inserted
// meanwhile lands in an empty view.
TEST(LaTeXTextEditorDeferredTest, ALongTextBeforeTheFirstPaintGoesInAfterIt)
{
    const QString whole = QStringLiteral("x^{2}+").repeated(FormulaTextView::deferredText / 6 + 10);
    const auto unshown = [] {
        auto window = std::make_unique<QWidget>();
        auto* controller = new FormulaEditorController(window.get());
        auto* editor = new LaTeXTextEditor(*controller, window.get());
        (new QVBoxLayout(window.get()))->addWidget(editor);
        window->resize(480, 300);
        return std::tuple{std::move(window), controller, editor};
    };

    {
        SCOPED_TRACE("shown");
        auto [window, controller, editor] = unshown();
        QSignalSpy edits(editor, &LaTeXTextEditor::textEdited);
        editor->setText(whole);
        EXPECT_TRUE(editor->textView()->document()->isEmpty());
        EXPECT_TRUE(editor->textView()->text() == whole);
        EXPECT_EQ(editor->textView()->text(6, 11), QStringLiteral("x^{2}"));
        window->show();
        QTRY_VERIFY(!editor->textView()->hasPendingText());
        EXPECT_TRUE(editor->textView()->document()->toPlainText() == whole);
        EXPECT_TRUE(editor->text() == whole);
        EXPECT_EQ(edits.count(), 0);
    }
    {
        SCOPED_TRACE("typed into before the paint");
        auto [window, controller, editor] = unshown();
        QSignalSpy edits(editor, &LaTeXTextEditor::textEdited);
        editor->setText(whole);
        QTest::keyClicks(editor->textView(), QStringLiteral("a"));
        ASSERT_EQ(edits.count(), 1);
        EXPECT_TRUE(edits.first().first().toString() == QStringLiteral("a") + whole);
    }
    {
        SCOPED_TRACE("inserted into before the paint");
        auto [window, controller, editor] = unshown();
        editor->setText(whole);
        controller->insert(QStringLiteral("\\alpha"));
        EXPECT_TRUE(editor->text() == QStringLiteral("\\alpha") + whole);
    }
    {
        SCOPED_TRACE("replaced before the paint");
        auto [window, controller, editor] = unshown();
        editor->setText(whole);
        editor->setText(QStringLiteral("y"));
        EXPECT_FALSE(editor->textView()->hasPendingText());
        EXPECT_EQ(editor->textView()->document()->toPlainText(), QStringLiteral("y"));
    }
}

} // namespace

// Tab stays in the editor (it hops between caret stops, or types); Ctrl+Tab and Ctrl+Shift+Tab
// leave it forwards and backwards in the window's order, as Shift+Tab does, typing nothing.
TEST_F(LaTeXTextEditorTest, CtrlTabLeavesTheEditorWhereTabStays)
{
    auto* before = new QLineEdit(w.window.get());
    auto* after = new QLineEdit(w.window.get());
    before->show();
    after->show();
    QWidget::setTabOrder(before, w.view());
    QWidget::setTabOrder(w.view(), after);
    w.view()->setFocus();

    QTest::keyClick(w.view(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.view());
    EXPECT_EQ(w.editor->text(), QStringLiteral("\t"));

    QTest::keyClick(w.view(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), after);
    w.view()->setFocus();
    QTest::keyClick(w.view(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    w.view()->setFocus();
    QTest::keyClick(w.view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(w.editor->text(), QStringLiteral("\t"));
}
