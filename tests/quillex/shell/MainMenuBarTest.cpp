// The main window's menu bar by keys: Escape in a menu opened from the keyboard gives the keys
// back at once, and a bar that holds them shows its current title.

#include "shell/MainMenuBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QTest>

namespace {

// The bar as the style sees it: what it is asked to draw for a title.
class ProbedMenuBar : public MainMenuBar
{
public:
    QStyle::State stateOf(QAction* action) const
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.state;
    }
};

class MainMenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar = new ProbedMenuBar;
        window.setMenuBar(bar);
        file = bar->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("New"));
        QMenu* recent = file->addMenu(QStringLiteral("Recent"));
        recent->addAction(QStringLiteral("one"));
        bar->addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("Undo"));
        field = new QLineEdit;
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }

    QMainWindow window;
    ProbedMenuBar* bar = nullptr;
    QMenu* file = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(MainMenuBarTest, EscapeInAMenuGivesTheKeysBackInOnePress)
{
    QTest::keyClick(field, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000)) << "Alt+F opened no menu";
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_FALSE(file->isVisible());
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));

    // Escape in a submenu closes that submenu only, as everywhere.
    QTest::keyClick(field, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    QMenu* recent = file->actions().at(1)->menu();
    file->setActiveAction(file->actions().at(1));
    QTest::keyClick(file, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->isVisible(); }, 2000));
    QTest::keyClick(recent, Qt::Key_Escape);
    EXPECT_FALSE(recent->isVisible());
    EXPECT_TRUE(file->isVisible());
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(MainMenuBarTest, ABarHoldingTheKeysShowsItsTitle)
{
    QAction* fileTitle = file->menuAction();
    EXPECT_FALSE(bar->stateOf(fileTitle) & QStyle::State_Sunken);
    // Alt alone: the keys in the bar, its first title current, every menu closed.
    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(field, Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(bar->hasFocus());
    ASSERT_EQ(bar->activeAction(), fileTitle);
    ASSERT_FALSE(file->isVisible());
    EXPECT_TRUE(bar->stateOf(fileTitle) & QStyle::State_Selected);
    EXPECT_TRUE(bar->stateOf(fileTitle) & QStyle::State_Sunken) << "drawn as any other title";
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(bar->stateOf(fileTitle) & QStyle::State_Sunken);
}
