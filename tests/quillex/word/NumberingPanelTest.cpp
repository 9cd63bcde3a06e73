// The numbering panel: what it opens with, how its controls edit the formats, what OK and
// Cancel send to the add-in, and how it looks in both languages.

#include "AddinHarness.h"
#include "FakeDesktop.h"
#include "TestEnvironment.h"

#include "core/Log.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "ui/SegmentedControl.h"
#include "ui/Style.h"
#include "word/NumberingEditor.h"
#include "word/NumberingFormatView.h"
#include "word/NumberingPanelController.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Searches the whole tree under `root` by type and object name. The check is EXPECT because
// gtest's ASSERT macros only work in functions returning void; after the recorded failure a null
// pointer is still returned.
template <typename T>
T* child(QWidget* root, const char* name)
{
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks segment `index` of a segmented picker, as the user would.
void choose(QWidget* root, const char* name, int index)
{
    // ASSERT leaves this helper alone, not the calling test, which goes on without the click.
    auto* control = child<SegmentedControl>(root, name);
    ASSERT_TRUE(control);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center());
}

int chosen(QWidget* root, const char* name)
{
    auto* control = child<SegmentedControl>(root, name);
    return control ? control->currentIndex() : -2;
}

QString logText()
{
    return QString::fromUtf8(TestFiles::read(WordBridge::logPath()));
}

// A panel wired to fakes for Word, the keyboard and the accessibility permission, over a real
// exchange folder. Declaration order matters: `addin` empties the folder and marks the add-in
// installed before the panel exists, `clock` precedes the two fakes built on it, and `panel` comes
// last because it takes the others. The language is process-wide, so the destructor puts it back
// to Chinese for later tests.
class NumberingPanelTest : public ::testing::Test
{
protected:
    NumberingPanelTest() { QFile::remove(WordBridge::logPath()); }
    ~NumberingPanelTest() override { L10nStore::shared().set(ResolvedLanguage::zhHans); }

    QDialog* open()
    {
        panel.present();
        QDialog* window = panel.window();
        EXPECT_NE(window, nullptr);
        return window;
    }

    AddinHarness addin;
    ManualScheduler clock;
    FakeAccessibility trust;
    RecordingKeyNudger keys{clock};
    FakeWordHost host{clock};
    NumberingPanelController panel{WordHandoff(host), WordNudge(trust, keys), host};
};

// A view over its own editor, for the bindings.
struct ViewFixture
{
    NumberingEditor editor{NumberSide::right, NumberingFormat(), NumberingFormat()};
    int done = 0;
    int cancelled = 0;
    // The callbacks capture `this`, so the fixture has to stay where it was built. `editor` is
    // declared before `view` because the view works directly on it: changes made through the view
    // are read back from `f.editor`.
    NumberingFormatView view{editor, [this] { ++done; }, [this] { ++cancelled; }};
};

} // namespace

TEST_F(NumberingPanelTest, OpensWithWhatTheAddinReported)
{
    // The left text does not fit the pattern of bracket, numbered parts and separator, so that
    // side opens in the advanced form. The right one does: `[{C3}-{E4}]` splits into square
    // brackets, chapter style 3, separator `-` and equation style 4.
    addin.writeNumberingState("side=left\nleft=Eq. {E1}\nright=[{C3}-{E4}]\n");
    QDialog* window = open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("修改公式编号格式"));
    EXPECT_EQ(window->size(), QSize(470, 448));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    auto* view = window->findChild<NumberingFormatView*>();
    ASSERT_TRUE(view);

    // The left side is shown: not a simple template, so in the advanced form with its text.
    EXPECT_EQ(chosen(window, "side"), 1);
    EXPECT_EQ(chosen(window, "mode"), 1);
    EXPECT_EQ(child<QLineEdit>(window, "advanced.text")->text(), QStringLiteral("Eq. {E1}"));
    EXPECT_TRUE(child<QLineEdit>(window, "advanced.text")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(window, "chapter.on")->isEnabled());
    EXPECT_EQ(child<QLabel>(window, "preview")->text(), QStringLiteral("Eq. 1"));

    choose(window, "side", 0);
    EXPECT_EQ(chosen(window, "mode"), 0);
    // Style digits count from 1 and combo rows from 0, so C3 is row 2. The preview renders C3 as
    // `A` and E4 as `i`, giving `[A-i]`.
    EXPECT_EQ(child<QComboBox>(window, "chapter.style")->currentIndex(), 2);
    EXPECT_EQ(child<QComboBox>(window, "bracket.kind")->currentText(), QStringLiteral("[ ]"));
    EXPECT_EQ(child<QLabel>(window, "preview")->text(), QStringLiteral("[A-i]"));

    EXPECT_TRUE(logText().contains(QStringLiteral("编号面板：开始")));
    EXPECT_TRUE(logText().contains(QStringLiteral("编号面板：已显示 frame=(")));

    // Opening again starts over from the file; the first window is gone.
    const QPointer<QDialog> first(window);
    // Names the side alone, in the short spelling `R`. Without a right line that format falls back
    // to the default `({C1}.{E1})`, hence the preview `(1.1)`.
    addin.writeNumberingState("side=R\n");
    QDialog* second = open();
    // Gives the event loop a turn, so that a deletion posted for later can happen. The QPointer
    // turns null once the dialog is destroyed; one that is merely hidden is accepted too.
    QTest::qWait(0);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(chosen(second, "side"), 0);
    EXPECT_EQ(child<QLabel>(second, "preview")->text(), QStringLiteral("(1.1)"));
}

TEST_F(NumberingPanelTest, OKSendsBothSidesThenBringsWordForwardAndNudgesOnce)
{
    trust.trusted = true;
    QDialog* window = open();
    ASSERT_TRUE(window);
    child<QCheckBox>(window, "section.on")->click(); // right: ({C1}.{S1}.{E1})
    choose(window, "side", 1);
    child<QCheckBox>(window, "bracket.on")->click(); // left: {C1}.{E1}
    child<QAbstractButton>(window, "ok")->click();

    // Both formats are sent although the left one was showing when OK was pressed: the editor
    // holds the two together, and the side on show becomes `side=L`.
    const QHash<QString, QString> sent = addin.numberingSet();
    EXPECT_EQ(sent.value(QStringLiteral("left")), QStringLiteral("{C1}.{E1}"));
    EXPECT_EQ(sent.value(QStringLiteral("right")), QStringLiteral("({C1}.{S1}.{E1})"));
    EXPECT_EQ(sent.value(QStringLiteral("side")), QStringLiteral("L"));
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_EQ(host.activations.size(), 1);
    // One nudge is four events, two arrow keys each pressed and released. The second round below
    // takes the count from 4 to 8.
    EXPECT_EQ(keys.events.size(), 4);

    // Word not running: nothing to bring forward, the nudge goes all the same.
    host.running = false;
    window = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Return in a text field has to act like OK. The closing is polled for up to five seconds, not
    // expected as soon as the key is sent.
    QTest::keyClick(child<QLineEdit>(window, "separator.text"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.window() == nullptr; }, 5000));
    EXPECT_EQ(host.activations.size(), 1);
    EXPECT_EQ(keys.events.size(), 8);
}

// The panel stays open through a switch of the interface language: its words follow, its
// edits stay.
TEST_F(NumberingPanelTest, FollowsALanguageSwitchKeepingItsEdits)
{
    L10nSettings& language = L10nSettings::shared();
    language.setSelection(AppLanguage::zhHans);
    QDialog* window = open();
    ASSERT_TRUE(window);
    child<QCheckBox>(window, "section.on")->click();
    choose(window, "side", 1);

    language.setSelection(AppLanguage::en);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Change Equation Number Format"));
    EXPECT_EQ(child<QAbstractButton>(window, "ok")->text(), QStringLiteral("OK"));
    // Exactly one view may remain in the window. With a leftover beside it, findChild could return
    // a control of the old view and the checks below would look at the wrong one.
    EXPECT_EQ(window->findChildren<NumberingFormatView*>().size(), 1);
    EXPECT_EQ(chosen(window, "side"), 1);
    choose(window, "side", 0);
    EXPECT_TRUE(child<QCheckBox>(window, "section.on")->isChecked());
    EXPECT_EQ(child<QLabel>(window, "preview")->text(), QStringLiteral("(1.1.1)"));
    child<QAbstractButton>(window, "ok")->click();
    EXPECT_EQ(addin.numberingSet().value(QStringLiteral("right")), QStringLiteral("({C1}.{S1}.{E1})"));
    // The fixture's destructor resets L10nStore but not this selection, so the test puts it back
    // itself.
    language.setSelection(AppLanguage::zhHans);
}

TEST_F(NumberingPanelTest, CancelEscapeAndTheCloseButtonWriteNothing)
{
    QDialog* window = open();
    ASSERT_TRUE(window);
    child<QCheckBox>(window, "chapter.on")->click();
    child<QAbstractButton>(window, "cancel")->click();
    EXPECT_EQ(panel.window(), nullptr);

    window = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(child<QLineEdit>(window, "separator.text"), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.window() == nullptr; }, 5000));

    window = open();
    window->close();
    EXPECT_EQ(panel.window(), nullptr);

    // The harness starts with an empty folder, so a numbering.set found here would have to come
    // from one of the three closings.
    EXPECT_FALSE(addin.exists(QStringLiteral("numbering.set")));
    EXPECT_TRUE(keys.events.isEmpty());
    EXPECT_TRUE(host.activations.isEmpty());
}

TEST(NumberingFormatViewTest, AdvancedFormStartsFromTheSimpleOneAndKeepsItsText)
{
    ViewFixture f;
    f.view.setAdvancedMode(true);
    EXPECT_EQ(f.editor.right().advanced, QStringLiteral("({C1}.{E1})"));
    EXPECT_FALSE(f.editor.right().simple);
    // setFormat takes a whole format, so the lambda copies the current one and changes a single
    // field. `{E2}` renders as `a`, and the angle brackets pass through as plain text.
    f.view.setFormat([&] {
        NumberingFormat n = f.view.format();
        n.advanced = QStringLiteral("<{E2}>");
        return n;
    }());
    EXPECT_EQ(f.view.preview(), QStringLiteral("<a>"));

    f.view.setAdvancedMode(false);
    EXPECT_TRUE(f.editor.right().simple);
    EXPECT_EQ(f.editor.right().advanced, QStringLiteral("<{E2}>"));
    EXPECT_EQ(f.view.preview(), QStringLiteral("(1.1)"));
    // The left side was never touched.
    EXPECT_EQ(f.editor.left(), NumberingFormat());
}

TEST(NumberingFormatViewTest, BracketAndSeparatorSwitches)
{
    ViewFixture f;
    // One row of the table: an action, then the bracket index and separator expected right after
    // it. Bracket 0 means none, an empty separator means off. The rows run in order on one editor,
    // each starting from the state the row before left, so moving or inserting a row can change
    // what later ones should expect.
    struct Step
    {
        std::function<void()> act;
        int bracket;
        const char* separator;
    };
    // Switching on what is already on keeps the choice, but switching off forgets it. Bracket 3
    // stays 3 on a second `true`, drops to 0 on `false` and returns as 1, not 3; the separator
    // likewise goes from `-` to empty and comes back as `.`.
    const QList<Step> steps = {
        {[&] { f.view.setBracketOn(true); }, 1, "."},  // already chosen: kept
        {[&] { f.view.setFormat([&] { NumberingFormat n = f.view.format(); n.bracket = 3; return n; }()); }, 3, "."},
        {[&] { f.view.setBracketOn(true); }, 3, "."},
        {[&] { f.view.setBracketOn(false); }, 0, "."},
        {[&] { f.view.setBracketOn(true); }, 1, "."},  // from none: round brackets
        {[&] { f.view.setSeparatorOn(true); }, 1, "."},
        {[&] { f.view.setFormat([&] { NumberingFormat n = f.view.format(); n.separator = QStringLiteral("-"); return n; }()); }, 1, "-"},
        {[&] { f.view.setSeparatorOn(true); }, 1, "-"},
        {[&] { f.view.setSeparatorOn(false); }, 1, ""},
        {[&] { f.view.setSeparatorOn(true); }, 1, "."},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(f.editor.right().bracket, steps[i].bracket) << i;
        EXPECT_EQ(f.editor.right().separator, QString::fromUtf8(steps[i].separator)) << i;
        EXPECT_EQ(f.view.bracketOn(), steps[i].bracket > 0) << i;
        EXPECT_EQ(f.view.separatorOn(), steps[i].separator[0] != 0) << i;
    }
    // The controls follow: no separator, its field is off.
    f.view.setSeparatorOn(false);
    EXPECT_FALSE(child<QLineEdit>(&f.view, "separator.text")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(&f.view, "separator.on")->isChecked());
    EXPECT_TRUE(child<QComboBox>(&f.view, "bracket.kind")->isEnabled());
}

TEST(NumberingFormatViewTest, PartsOffLeaveThePreviewAndPlacementFollowTheSide)
{
    ViewFixture f;
    // The word stands where the equation would be: with numbering on the right the number follows
    // it after four spaces, on the left it comes first.
    EXPECT_EQ(f.view.placement(), QStringLiteral("公式    (1.1)"));
    child<QCheckBox>(&f.view, "chapter.on")->click();
    EXPECT_FALSE(child<QComboBox>(&f.view, "chapter.style")->isEnabled());
    EXPECT_EQ(f.view.preview(), QStringLiteral("(1)"));
    child<QCheckBox>(&f.view, "equation.on")->click();
    EXPECT_EQ(f.view.preview(), QStringLiteral("(1)")); // nothing on: the equation number alone
    child<QCheckBox>(&f.view, "section.on")->click();
    child<QComboBox>(&f.view, "section.style")->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to make the view take the new row. Row 4 is style 5, shown as `I`.
    emit child<QComboBox>(&f.view, "section.style")->activated(4);
    EXPECT_EQ(f.view.preview(), QStringLiteral("(I)"));

    choose(&f.view, "side", 1);
    EXPECT_EQ(f.editor.side(), NumberSide::left);
    EXPECT_EQ(f.view.placement(), QStringLiteral("(1.1)    公式"));
    EXPECT_EQ(child<QLabel>(&f.view, "placement")->text(), QStringLiteral("(1.1)    公式"));
    choose(&f.view, "side", 0);
    EXPECT_EQ(f.view.preview(), QStringLiteral("(I)")); // the right side's edits stayed

    // In the advanced form the simple rows are off.
    f.view.setAdvancedMode(true);
    for (const char* name : {"chapter.on", "section.on", "equation.on", "bracket.on", "separator.on"})
        EXPECT_FALSE(child<QWidget>(&f.view, name)->isEnabled()) << name;
    EXPECT_TRUE(child<QLineEdit>(&f.view, "advanced.text")->isEnabled());
}

// Every text shows whole and nothing overlaps, in Chinese and in English; the pictures are
// kept beside the test binaries for a look.
TEST(NumberingFormatViewTest, EveryTextFitsInBothLanguages)
{
    Style::applyTo(*qApp);
    for (const ResolvedLanguage language : {ResolvedLanguage::zhHans, ResolvedLanguage::en}) {
        L10nStore::shared().set(language);
        NumberingEditor editor(NumberSide::right, NumberingFormat(), NumberingFormat());
        QDialog window;
        // The window owns the view and is declared after `editor`, so the view is destroyed before
        // the editor it works on. The callbacks are empty because no button is pressed here.
        auto* view = new NumberingFormatView(editor, {}, {}, &window);
        window.setFixedSize(view->size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        QList<QWidget*> leaves;
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (w->isVisible() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
                                   || qobject_cast<QLineEdit*>(w) || qobject_cast<SegmentedControl*>(w)))
                leaves.append(w);
        }
        for (QWidget* w : leaves) {
            const QRect r(w->mapTo(view, QPoint()), w->size());
            EXPECT_TRUE(view->rect().contains(r)) << w->objectName().toStdString() << " outside the panel";
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // A wrapped label needs the height its text takes at the present width. A
                // single-line one is held against its size hint in both directions, since its text
                // could also be cut off at the side.
                const int need = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                EXPECT_GE(label->height(), need) << label->text().toStdString();
                if (!label->wordWrap()) {
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()))
                    << button->text().toStdString();
            } else if (auto* control = qobject_cast<SegmentedControl*>(w)) {
                for (int i = 0; i < control->count(); ++i) {
                    EXPECT_GE(control->segmentRect(i).width(), QFontMetrics(control->font()).horizontalAdvance(control->segments()[i]))
                        << control->segments()[i].toStdString();
                }
            }
            for (QWidget* other : leaves) {
                // Skips the widget itself and pairs where one contains the other, such as a line
                // edit inside a combo box.
                if (other == w || other->isAncestorOf(w) || w->isAncestorOf(other))
                    continue;
                const QRect o(other->mapTo(view, QPoint()), other->size());
                // Touching edges do not count: a widget 10 wide at x 0 covers 0 to 9, so a
                // neighbour starting at 10 does not intersect it.
                EXPECT_FALSE(r.intersects(o)) << w->objectName().toStdString() << " / " << other->objectName().toStdString()
                                              << " " << (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text().toStdString() : "");
            }
        }
        const QString shot = TestEnvironment::binaryDir() + QStringLiteral("/numbering-panel-")
                             + (language == ResolvedLanguage::en ? QStringLiteral("en") : QStringLiteral("zh")) + QStringLiteral(".png");
        window.grab().save(shot);
    }
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}
