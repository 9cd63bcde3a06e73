#include "../model/ModelFixture.h"
#include "L10nTestSupport.h"
#include "EditorTestSupport.h"
#include "editor/FormulaEditorView.h"
#include "editor/IssueLine.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Style.h"

#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>

namespace {

class FormulaEditorViewTest : public ModelFixture
{
protected:
    FormulaEditorViewTest()
    {
        L10nSettings::shared().setSelection(AppLanguage::zhHans);
        makeModel();
        window = std::make_unique<QWidget>();
        controller = new FormulaEditorController(window.get());
        pane = new FormulaEditorView(*model, *controller, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(pane);
        window->resize(620, 320);
        window->show();
        QApplication::setActiveWindow(window.get());
        std::ignore = QTest::qWaitForWindowActive(window.get());
    }

    FormulaTextView* view() const { return pane->textEditor()->textView(); }
    void setCaret(int position) const
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(position);
        view()->setTextCursor(cursor);
    }

    std::unique_ptr<QWidget> window;
    FormulaEditorController* controller = nullptr;
    FormulaEditorView* pane = nullptr;
};

TEST_F(FormulaEditorViewTest, QuickTemplateShowsTheStopHintUntilTheStopsEnd)
{
    ASSERT_EQ(pane->quickButtons().size(), 6);
    pane->quickButtons().first()->click();
    EXPECT_EQ(model->latex(), QStringLiteral(R"(\frac{}{})"));
    EXPECT_EQ(pane->statusLine(), QStringLiteral("Tab 跳到下一个空位（还剩 2 个）"));
    QTest::keyClick(view(), Qt::Key_Tab);
    EXPECT_EQ(view()->textCursor().position(), 8);
    EXPECT_EQ(pane->statusLine(), QStringLiteral("9 字符"));
    QTest::keyClick(view(), Qt::Key_Tab);
    QTest::keyClick(view(), Qt::Key_Tab);
    EXPECT_EQ(model->latex(), QStringLiteral("\\frac{}{\t}"));
}

TEST_F(FormulaEditorViewTest, QuickTemplatesTakeTheSelectionAndNameThemselves)
{
    const QStringList snippets = {R"(\frac{x}{})", R"(\sqrt{x})", R"(^{x})", R"(_{x})", R"(\sum_{x}^{})", R"(\int_{x}^{})"};
    const QStringList chinese = {"分式", "根号", "上标", "下标", "求和", "积分"};
    for (int i = 0; i < 6; ++i) {
        model->setLatex(QStringLiteral("x"));
        view()->selectAll();
        pane->quickButtons()[i]->click();
        EXPECT_EQ(model->latex(), snippets[i]);
        EXPECT_EQ(pane->quickButtons()[i]->toolTip(), chinese[i]);
        // Read out by what it makes, not by its glyph.
        EXPECT_EQ(pane->quickButtons()[i]->accessibleName(), chinese[i]);
    }
    InterfaceLanguage english(AppLanguage::en);
    EXPECT_EQ(pane->quickButtons()[0]->toolTip(), QStringLiteral("Fraction"));
    EXPECT_EQ(pane->quickButtons()[5]->toolTip(), QStringLiteral("Integral"));
    EXPECT_EQ(pane->quickButtons()[5]->accessibleName(), QStringLiteral("Integral"));
}

TEST_F(FormulaEditorViewTest, TheFirstProblemShowsAndAClickSelectsIt)
{
    model->setLatex(QStringLiteral("x}"));
    EXPECT_EQ(pane->statusLine(), QStringLiteral("多出来一个 }"));
    EXPECT_EQ(pane->issueLine()->color(), Style::red());
    EXPECT_TRUE(pane->issueLine()->isVisible());
    pane->issueLine()->click();
    EXPECT_EQ(view()->textCursor().selectionStart(), 1);
    EXPECT_EQ(view()->textCursor().selectionEnd(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->hasFocus(); }, 2000));
    // From the keyboard: Enter on the line (a Tab stop) does the same.
    setCaret(0);
    pane->issueLine()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane->issueLine(), Qt::Key_Return);
    EXPECT_EQ(view()->textCursor().selectionStart(), 1);
    EXPECT_TRUE(view()->hasFocus());

    // More findings are counted; a first warning is orange even when errors follow.
    model->setLatex(QStringLiteral(R"(a\\b} {)"));
    EXPECT_EQ(pane->statusLine(),
              QStringLiteral(R"(公式里单独的 \\ 不换行——想分行请用 aligned 或 split 环境（共 3 处）)"));
    EXPECT_EQ(pane->issueLine()->color(), Style::orange());
    // A problem wins over the stop hint.
    model->setLatex(QString());
    controller->insert(QStringLiteral("{$1"));
    EXPECT_EQ(pane->statusLine(), QStringLiteral("这个 { 没有闭合"));
}

TEST_F(FormulaEditorViewTest, WithoutProblemsTheStatusCountsCharacters)
{
    model->setLatex(QString());
    EXPECT_EQ(pane->statusLine(), QStringLiteral("0 字符"));
    EXPECT_TRUE(pane->hint()->isVisible());
    QTest::keyClicks(view(), QStringLiteral("e"));
    EXPECT_FALSE(pane->hint()->isVisible());
    view()->insertPlainText(QStringLiteral("\u0301")); // a combining mark, typed
    EXPECT_EQ(pane->statusLine(), QStringLiteral("1 字符"));

    InterfaceLanguage english(AppLanguage::en);
    EXPECT_EQ(pane->statusLine(), QStringLiteral("1 characters"));
    EXPECT_TRUE(pane->hint()->text().contains(QStringLiteral("Ctrl+V"))) << qPrintable(pane->hint()->text());
}

TEST_F(FormulaEditorViewTest, HintLetsClicksThroughToTheText)
{
    model->setLatex(QString());
    ASSERT_TRUE(pane->hint()->isVisible());
    // In the interface font, not the text view's monospaced one.
    EXPECT_NE(QFontInfo(pane->hint()->font()).family(), QFontInfo(view()->font()).family());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, pane->hint()->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->hasFocus(); }, 2000));
}

TEST_F(FormulaEditorViewTest, PaletteSwitchFollowsTheModel)
{
    ASSERT_FALSE(model->showFormulaPalette());
    EXPECT_EQ(pane->paletteSwitch()->fill(), Style::accent(0.12));
    pane->paletteSwitch()->click();
    EXPECT_TRUE(model->showFormulaPalette());
    EXPECT_EQ(pane->paletteSwitch()->fill(), Style::accent(0.22));
    model->setShowFormulaPalette(false); // the menu or the toolbar
    EXPECT_EQ(pane->paletteSwitch()->fill(), Style::accent(0.12));
}

TEST_F(FormulaEditorViewTest, PasteWithAPictureOnTheClipboardRecognisesIt)
{
    model->setLatex(QStringLiteral("x"));
    setCaret(1);
    auto* mime = new QMimeData;
    mime->setImageData(picture(60, 20));
    mime->setText(QStringLiteral("not this"));
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model->latex(), QStringLiteral("x"));
    // The picture is decoded off the main thread; the bound only ends a hung test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->image().isNull(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return engines.count() == 1; }, 20000));

    // Text alone is pasted; an empty clipboard changes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("+1"));
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model->latex(), QStringLiteral("x+1"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model->latex(), QStringLiteral("x+1"));
}

TEST_F(FormulaEditorViewTest, OutsideLaTeXReplacesTheTextAndKeepsTheCaretInside)
{
    model->setLatex(QString(50, u'a'));
    setCaret(40);
    model->setLatex(QString(25, u'b')); // a recognition, a history entry
    EXPECT_EQ(view()->text(), QString(25, u'b'));
    EXPECT_EQ(view()->textCursor().position(), 25);
}

TEST_F(FormulaEditorViewTest, OtherLineBreaksAreStoredOnceInTheEditorsForm)
{
    QSignalSpy changes(model.get(), &AppModel::latexChanged);
    model->setLatex(QStringLiteral("a\r\nb"));
    EXPECT_EQ(model->latex(), QStringLiteral("a\nb"));
    EXPECT_EQ(view()->text(), QStringLiteral("a\nb"));
    EXPECT_EQ(changes.count(), 2); // from outside, then stored once in the editor's form
    // Later updates find the texts equal and write nothing back.
    model->setLatex(QStringLiteral("a\nb"));
    pane->textEditor()->setText(QStringLiteral("a\r\nb"));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FormulaEditorViewTest, TypedEditsReachTheModel)
{
    model->setLatex(QString());
    QSignalSpy changes(model.get(), &AppModel::latexChanged);
    QTest::keyClicks(view(), QStringLiteral("k+1"));
    EXPECT_EQ(model->latex(), QStringLiteral("k+1"));
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(FormulaEditorViewTest, AMegabyteOnOneLineArrivesWhole)
{
    const QString line = QStringLiteral("\\frac{a}{b}").repeated(100000);
    model->setLatex(line);
    EXPECT_TRUE(view()->text() == line);
    EXPECT_TRUE(model->latex() == line);
    EXPECT_EQ(view()->wordWrapMode(), QTextOption::WrapAnywhere);
}

} // namespace

// At the narrowest editor (the window at its minimum size) the footer's buttons keep
// their whole labels in both languages.
TEST_F(FormulaEditorViewTest, NarrowestFooterKeepsItsButtonsWhole)
{
    pane->setHandwritingHandler([] {});
    // Placed as the split area places it: the editor's share, whatever its content asks.
    window->layout()->removeWidget(pane);
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        InterfaceLanguage shown(language);
        for (const QString& latex : {QStringLiteral("x}"), QStringLiteral("x^2+a=b")}) {
            SCOPED_TRACE(latex.toStdString() + (language == AppLanguage::en ? " en" : " zh"));
            model->setLatex(latex);
            pane->setGeometry(0, 0, 420, 300);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<ActionButton*> buttons = {pane->paletteSwitch(), pane->handwritingButton()};
            buttons += pane->quickButtons();
            for (ActionButton* button : buttons) {
                if (button->isVisible()) {
                    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
                }
            }
            if (pane->issueLine()->isVisible()) {
                EXPECT_LE(pane->issueLine()->geometry().right(), pane->width()) << "the problem line runs off the footer";
            }
        }
    }
}

// With room beside it the problem line shows its whole message, not an ellipsis.
TEST_F(FormulaEditorViewTest, AProblemWithRoomIsShownWhole)
{
    window->layout()->removeWidget(pane);
    pane->setGeometry(0, 0, 620, 300);
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        InterfaceLanguage shown(language);
        for (const QString& latex : {QStringLiteral("x}"), QStringLiteral("x^")}) {
            model->setLatex(latex);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ASSERT_TRUE(pane->issueLine()->isVisible());
            ASSERT_GE(pane->issueLine()->width(), pane->issueLine()->sizeHint().width());
            EXPECT_EQ(pane->issueLine()->shownText(), pane->issueLine()->text()) << latex.toStdString();
        }
    }
}

// The status line has the footer's room first: the quick templates give way, the last one
// first, until its whole text shows; what still does not fit is in its tooltip.
TEST_F(FormulaEditorViewTest, TheStatusLineGetsTheRoomBeforeTheQuickTemplates)
{
    pane->setHandwritingHandler([] {});
    window->layout()->removeWidget(pane);
    const auto visibleTemplates = [&] {
        qsizetype shown = 0;
        for (ActionButton* button : pane->quickButtons())
            shown += button->isVisible() ? 1 : 0;
        // Always the first ones: the last template goes first.
        for (qsizetype i = 0; i < pane->quickButtons().size(); ++i)
            EXPECT_EQ(pane->quickButtons()[i]->isVisible(), i < shown) << i;
        return shown;
    };
    const auto shownStatus = [&] {
        return pane->issueLine()->isVisible() ? pane->issueLine()->shownText() : pane->statusText()->shownText();
    };
    const auto setWidth = [&](int width) {
        pane->setGeometry(0, 0, width, 300);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    const auto template3 = [&] {
        model->setLatex(QString());
        controller->insert(QStringLiteral("\\sum_{$1}^{$2}{$3}$0"));
    };
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"count", [&] { model->setLatex(QStringLiteral("x^2+a=b")); }},
        {"stops", template3},
        {"one problem", [&] { model->setLatex(QStringLiteral("x^")); }},
        {"three problems", [&] { model->setLatex(QStringLiteral(R"(a\\b} {)")); }},
    };
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        InterfaceLanguage shown(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == AppLanguage::en ? " en" : " zh"));
            setWidth(1000);
            c.make();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_EQ(visibleTemplates(), 6);
            EXPECT_EQ(shownStatus(), pane->statusLine());

            // The editor's share of the window at its default size: no template keeps its
            // place while the text is cut; a short line leaves them all.
            setWidth(470);
            EXPECT_TRUE(shownStatus() == pane->statusLine() || visibleTemplates() == 0);
            if (std::string(c.name) == "count") {
                EXPECT_EQ(visibleTemplates(), 6);
            }

            // Narrower than a problem needs: every template gone before the text is cut,
            // and the whole of it in the tooltip.
            setWidth(250);
            EXPECT_TRUE(shownStatus() == pane->statusLine() || visibleTemplates() == 0);
            if (pane->issueLine()->isVisible()) {
                EXPECT_EQ(visibleTemplates(), 0);
            }
            const QString tip = pane->issueLine()->isVisible() ? pane->issueLine()->toolTip()
                                                               : pane->statusText()->toolTip();
            EXPECT_TRUE(tip.contains(pane->statusLine())) << tip.toStdString();

            // Room again brings them back.
            setWidth(1000);
            EXPECT_EQ(visibleTemplates(), 6);
        }
    }
}

// Text set from outside (a restored note, a recognition) is no undo step: the first undo
// takes back the first edit.
TEST_F(FormulaEditorViewTest, TheFirstUndoTakesBackTheFirstEdit)
{
    model->setLatex(QStringLiteral("a+b"));
    auto later = std::make_unique<FormulaEditorView>(*model, *controller, window.get());
    for (FormulaTextView* text : {view(), later->textEditor()->textView()}) {
        EXPECT_FALSE(text->document()->isUndoAvailable());
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("c"));
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text->text(), QStringLiteral("a+b"));
    }
}
