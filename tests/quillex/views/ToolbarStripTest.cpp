/*
 * Checks that the toolbar and the source strip follow the model, and that the keyboard shortcuts
 * work while the editor has the keys. Most tests use a window that holds the toolbar, the strip
 * and a real editor in one column, all over one model, and send their keys to the editor's text
 * view. A second fixture swaps in a fake image measurement that finds each picture blurry, so that
 * the badge can be tested and the measurements counted.
 */
#include "ModelFixture.h"

#include "engines/ImageQuality.h"
#include "l10n/L10n.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "views/EditorSeam.h"
#include "views/InputBar.h"
#include "views/SourceStrip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

TEST(SourceStripText, ImageSizeInPixelsWithTheMultiplicationSign)
{
    EXPECT_EQ(SourceStrip::imageSizeText(QImage(640, 180, QImage::Format_RGB32)), QStringLiteral("640×180 px"));
    // After the three digits of 640, index 3 must hold U+00D7 and not the letter x, which looks
    // much the same in a failure message.
    EXPECT_EQ(SourceStrip::imageSizeText(QImage(640, 180, QImage::Format_RGB32)).at(3), QChar(0x00D7));
    EXPECT_EQ(SourceStrip::imageSizeText(QImage(1, 1, QImage::Format_RGB32)), QStringLiteral("1×1 px"));
    // A null image has no size to show and gives empty text, not "0×0 px".
    EXPECT_EQ(SourceStrip::imageSizeText(QImage()), QString());
}

namespace {

// The toolbar and the strip in a window of their own, over the model fixture.
class ToolbarStripTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        makeModel();
        // Made before the widgets, since the toolbar and the editor view are both given this
        // controller.
        editor = EditorSeam::makeController(*model);
        auto* column = new QVBoxLayout(&window);
        bar = new InputBar(*model, *editor, &window);
        strip = new SourceStrip(*model, &window);
        field = EditorSeam::makeEditorView(*model, *editor, &window);
        column->addWidget(bar);
        column->addWidget(strip);
        column->addWidget(field);
        window.resize(900, 400);
        window.show();
        window.activateWindow();
        // Shortcuts and focus need an active window, so without one the fixture fails here instead
        // of in puzzling ways later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The editor's text view inside the hosted editor.
    QWidget* textView() const { return EditorSeam::textView(*editor); }
    // Sends the key to the text view, so a shortcut has to work from where the user types, not
    // just with the toolbar focused.
    void key(int key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(textView(), Qt::Key(key), modifiers); }

    QWidget window;
    std::unique_ptr<EditorSeam::Controller> editor;
    InputBar* bar = nullptr;
    SourceStrip* strip = nullptr;
    QWidget* field = nullptr;
};

} // namespace

TEST_F(ToolbarStripTest, CopyAndWordAreInertWithoutLatex)
{
    model->setLatex(QString());
    EXPECT_FALSE(bar->copyButton()->isEnabled());
    EXPECT_FALSE(bar->wordButton()->isEnabled());
    // A marker: if it is still on the clipboard after both shortcuts, neither of them copied
    // anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    // The shortcut must not even make a disabled button look pressed.
    EXPECT_FALSE(bar->copyButton()->isDown());
    EXPECT_FALSE(bar->wordButton()->isDown());
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    // One typed character enables both, and the key copies.
    QTest::keyClicks(textView(), QStringLiteral("x"));
    EXPECT_EQ(model->latex(), QStringLiteral("x"));
    EXPECT_TRUE(bar->copyButton()->isEnabled());
    EXPECT_TRUE(bar->wordButton()->isEnabled());
    key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The copy may land after the key event returns, so the clipboard is polled.
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardText() == QStringLiteral("x"); }, 2000));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("LaTeX 已复制")));
}

TEST_F(ToolbarStripTest, WordButtonSavesToWordWhileEditingAFormulaFromWord)
{
    model->setLatex(QStringLiteral("a+b"));
    EXPECT_EQ(bar->wordButton()->text(), L(QStringLiteral("插入 Word")));
    EXPECT_EQ(bar->wordButton()->symbol(), QStringLiteral("w.square.fill"));
    // The flag alone changes the label and the symbol. The formula stays the same throughout, and
    // lowering the flag brings the first label back.
    model->setEditingFromWord(true);
    EXPECT_EQ(bar->wordButton()->text(), L(QStringLiteral("保存到 Word")));
    EXPECT_EQ(bar->wordButton()->symbol(), QStringLiteral("arrow.uturn.backward.square"));
    model->setEditingFromWord(false);
    EXPECT_EQ(bar->wordButton()->text(), L(QStringLiteral("插入 Word")));
}

TEST_F(ToolbarStripTest, SpinnerAndRecognizeButtonFollowTheRun)
{
    EXPECT_FALSE(bar->spinner()->isVisible());
    // Sized so that the strip's size label can be checked against known numbers below.
    startRun(picture(640, 180));
    EXPECT_TRUE(model->isRecognizing());
    EXPECT_TRUE(bar->spinner()->isVisible());
    EXPECT_TRUE(strip->recognizingLabel()->isVisible());
    EXPECT_FALSE(strip->recognizeButton()->isEnabled());
    EXPECT_TRUE(bar->captureButton()->isEnabled()) << "capture is never disabled";
    EXPECT_EQ(strip->sizeLabel()->text(), QStringLiteral("640×180 px"));
    EXPECT_EQ(strip->titleLabel()->text(), QStringLiteral("测试"));

    engines.succeed(0, output(QStringLiteral("x^2")));
    // The spinner and the button are read only after the model has taken in the result, which
    // happens in the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRecognizing(); }, 2000));
    EXPECT_FALSE(bar->spinner()->isVisible());
    EXPECT_FALSE(strip->recognizingLabel()->isVisible());
    EXPECT_TRUE(strip->recognizeButton()->isEnabled());

    // Ctrl+R recognises again.
    key(Qt::Key_R, Qt::ControlModifier);
    // Two in all: the run started above and the one from the key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engines.count() == 2; }, 2000));
}

namespace {

// A strip over a model whose pictures measure blurry, with the measurements counted.
class BlurryStripTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        // The measurement is replaced before the model is made, because the model takes its
        // services when it is created.
        AppModel::Services s = services();
        s.inspectImage = [this](const QImage&) {
            // Counted per call, so a test can tell a badge that was reworded from a picture that
            // was measured again.
            ++inspections;
            ImageQuality quality;
            quality.verdict = ImageQuality::Verdict::blurry;
            return std::optional<ImageQuality>(quality);
        };
        makeModel(s);
        strip = std::make_unique<SourceStrip>(*model);
        strip->show();
    }

    int inspections = 0;
    std::unique_ptr<SourceStrip> strip;
};

} // namespace

TEST_F(BlurryStripTest, BadgeFollowsTheEnhancementSettingWithoutMeasuringAgain)
{
    // Set explicitly, so the badge's first wording does not depend on the setting's default.
    settings.setAutoEnhance(false);
    model->setImage(picture(), LocalText(), false);
    // Read before the event loop has run, when the model has no verdict yet.
    EXPECT_FALSE(strip->badgeLabel()->isVisible()) << "no badge before the measurement";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->imageQuality().has_value(); }, 2000));
    EXPECT_TRUE(strip->badgeLabel()->isVisible());
    EXPECT_EQ(strip->badgeLabel()->text(), L(QStringLiteral("图像模糊 · 可增强")));
    EXPECT_EQ(strip->verdictSymbol()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(strip->titleLabel()->text(), L(QStringLiteral("原图"))) << "an empty source reads as the source image";
    // Changes the badge from "can be enhanced" to "enhanced" at once, with the verdict already
    // held by the model.
    settings.setAutoEnhance(true);
    EXPECT_EQ(strip->badgeLabel()->text(), L(QStringLiteral("图像模糊 · 已增强")));
    // One picture, one measurement: the change of setting reused it.
    EXPECT_EQ(inspections, 1);
}

TEST_F(ToolbarStripTest, NewNoteGivesTheEditorTheKeyboard)
{
    model->setLatex(QStringLiteral("a"));
    // Takes the focus away from the editor first, so that finding it there afterwards is the work
    // of the click.
    bar->newButton()->setFocus();
    QTest::mouseClick(bar->newButton(), Qt::LeftButton);
    EXPECT_EQ(model->latex(), QString());
    // Polled, as the focus may move only on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return textView()->hasFocus(); }, 2000));
}
