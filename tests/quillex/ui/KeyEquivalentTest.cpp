#include "ui/ActionButton.h"

#include <gtest/gtest.h>

#include <QAction>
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
