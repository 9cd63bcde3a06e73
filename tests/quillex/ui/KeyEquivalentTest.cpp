#include "ui/ActionButton.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window whose menu holds the same keys as one of its buttons, as the main window's
// menu and toolbar do.
class KeyEquivalentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* central = new QWidget(&window);
        button = new ActionButton(ActionButton::Look::bordered, central);
        button->setKeyEquivalent(keys);
        // A title set later keeps the keys (a button's own shortcut would become its mnemonic).
        button->setText(QStringLiteral("复制"));
        other = new ActionButton(ActionButton::Look::bordered, central);
        other->setText(QStringLiteral("另一个"));
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(button);
        layout->addWidget(other);
        window.setCentralWidget(central);
        menuItem = window.menuBar()->addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("复制 LaTeX"));
        menuItem->setShortcut(keys);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
    }

    void press() { QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); }

    const QKeySequence keys{Qt::CTRL | Qt::SHIFT | Qt::Key_C};
    QMainWindow window;
    ActionButton* button = nullptr;
    ActionButton* other = nullptr;
    QAction* menuItem = nullptr;
};

} // namespace

TEST_F(KeyEquivalentTest, TheButtonWinsWhileItCanAct)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QSignalSpy triggered(menuItem, &QAction::triggered);
    press();
    EXPECT_TRUE(clicked.wait(1000));
    EXPECT_EQ(triggered.count(), 0);
}

TEST_F(KeyEquivalentTest, DisabledOrHiddenButtonsLeaveTheKeyToTheMenu)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QSignalSpy triggered(menuItem, &QAction::triggered);
    button->setEnabled(false);
    press();
    EXPECT_EQ(triggered.count(), 1);
    button->setEnabled(true);
    button->hide();
    press();
    EXPECT_EQ(triggered.count(), 2);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(KeyEquivalentTest, WithoutAMenuADisabledButtonIgnoresItsKeys)
{
    menuItem->setShortcut(QKeySequence());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setEnabled(false);
    press();
    // A key that reached the button would have pressed it down at once (animated click).
    EXPECT_FALSE(button->isDown());
    button->setEnabled(true);
    press();
    EXPECT_TRUE(button->isDown());
    EXPECT_TRUE(clicked.wait(1000));
    EXPECT_EQ(clicked.count(), 1);
}

// A new title (another language) keeps the keys: Qt's own setText would replace them by
// the title's mnemonic.
TEST_F(KeyEquivalentTest, ANewTitleKeepsTheKeys)
{
    button->setText(QStringLiteral("Copy"));
    EXPECT_EQ(button->keyEquivalent(), keys);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    press();
    EXPECT_TRUE(clicked.wait(1000));
}

// On Linux's terms: Return and Enter press the focused button; the default button (Return
// as its key equivalent) takes them only where no button has the focus.
TEST(KeyEquivalentDefaultTest, ReturnPressesTheFocusedButtonElseTheDefault)
{
    QWidget sheet;
    auto* download = new ActionButton(ActionButton::Look::bordered, &sheet);
    download->setText(QStringLiteral("下载模型"));
    auto* field = new QLineEdit(&sheet);
    auto* done = new ActionButton(ActionButton::Look::prominent, &sheet);
    done->setText(QStringLiteral("完成"));
    done->setKeyEquivalent(QKeySequence(Qt::Key_Return));
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(download);
    layout->addWidget(field);
    layout->addWidget(done);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QSignalSpy downloads(download, &QAbstractButton::clicked);
    QSignalSpy closes(done, &QAbstractButton::clicked);

    // Each press clicks once (Return and Enter with the animation, Space on its release).
    auto pressed = [&](int times) { return QTest::qWaitFor([&] { return downloads.count() == times; }, 1000); };
    download->setFocus();
    QTest::keyClick(download, Qt::Key_Return);
    EXPECT_TRUE(pressed(1));
    QTest::keyClick(download, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(pressed(2));
    QTest::keyClick(download, Qt::Key_Space);
    EXPECT_TRUE(pressed(3));
    EXPECT_FALSE(done->isDown());
    EXPECT_EQ(closes.count(), 0);

    // A modified Return is no press of the focused button.
    QTest::keyClick(download, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(download->isDown());

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(closes.wait(1000));
    EXPECT_EQ(downloads.count(), 3);
}

// Return that picks an item in an open combo box list is the list's: the window's
// default button (a sheet's Done) must not take it too.
TEST(KeyEquivalentPopupTest, ReturnInAnOpenListIsNotTheButtons)
{
    QWidget sheet;
    auto* done = new ActionButton(ActionButton::Look::prominent, &sheet);
    done->setText(QStringLiteral("完成"));
    done->setKeyEquivalent(QKeySequence(Qt::Key_Return));
    auto* choice = new QComboBox(&sheet);
    choice->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(choice);
    layout->addWidget(done);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    choice->setFocus();

    QSignalSpy clicked(done, &QAbstractButton::clicked);
    choice->showPopup();
    QAbstractItemView* list = choice->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(choice->currentIndex(), 1);
    EXPECT_FALSE(list->window()->isVisible());
    // A key that reached the button would have pressed it down at once (animated click).
    EXPECT_FALSE(done->isDown());
    EXPECT_EQ(clicked.count(), 0);

    // Outside the list the key is the button's again.
    QTest::keyClick(choice, Qt::Key_Return);
    EXPECT_TRUE(clicked.wait(1000));
}
