// Dialogs and the keyboard on the test display, which has no window manager (as CI's):
// real keys through the X server, so that a key reaches only the window X gives it to.

#include "XInput.h"

#include "ui/ActionButton.h"
#include "ui/DialogFocus.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

namespace {

// The top-level X windows, bottom to top.
QList<xcb_window_t> stacking()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    QList<xcb_window_t> windows;
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        windows.append(children[i]);
    std::free(tree);
    return windows;
}

// The top-level X window that holds `widget`'s window: itself, or the frame a window
// manager has put it in.
xcb_window_t topLevelOf(const QWidget* widget)
{
    xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // The window handle's: a tool tip moved to its screen has a new X window that the
    // widget's id does not follow.
    xcb_window_t window = xcb_window_t(widget->windowHandle() ? widget->windowHandle()->winId() : widget->winId());
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return window;
        const xcb_window_t parent = tree->parent;
        const bool atRoot = parent == tree->root;
        std::free(tree);
        if (atRoot || parent == XCB_NONE)
            return window;
        window = parent;
    }
    return window;
}

bool isAbove(const QWidget* upper, const QWidget* lower)
{
    const QList<xcb_window_t> order = stacking();
    const qsizetype up = order.indexOf(topLevelOf(upper));
    const qsizetype down = order.indexOf(topLevelOf(lower));
    return up >= 0 && down >= 0 && up > down;
}

// Counts the repeats of held keys that reach the program.
class RepeatCounter : public QObject
{
public:
    RepeatCounter() { qApp->installEventFilter(this); }
    ~RepeatCounter() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

class DialogFocusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XInput::available())
            SKIP_WITHOUT_TOOL() << "needs an X display and xdotool";
        DialogFocus::install();
        window = std::make_unique<QWidget>();
        field = new QLineEdit(window.get());
        (new QVBoxLayout(window.get()))->addWidget(field);
        window->setGeometry(100, 100, 600, 400);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
    }

    // Has the keyboard, for the X server and for Qt, once both have settled: what one round
    // of events queued (a hand-over of the keys) has been through the X server too.
    static bool hasKeys(const QWidget* widget)
    {
        auto settled = [&] {
            return XInput::waitForDelivery() && XInput::waitForDelivery() && QApplication::activeWindow() == widget
                && inputFocus() == widget->winId();
        };
        return QTest::qWaitFor(settled, 5000);
    }

    // The window the X server gives typed keys to.
    static WId inputFocus()
    {
        xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const WId focus = reply ? reply->focus : 0;
        std::free(reply);
        return focus;
    }

    static QDialog* sheetOver(QWidget* parent)
    {
        auto* sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->resize(300, 200);
        sheet->open();
        return sheet;
    }

    static QMessageBox* alertOver(QWidget* parent)
    {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillex"), QStringLiteral("出错了"),
                                      QMessageBox::Ok, parent);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
        return alert;
    }

    // A real Escape closes `dialog` (it goes with its close).
    static bool escapeCloses(QWidget* dialog)
    {
        const QPointer<QWidget> watched(dialog);
        return XInput::xdotool({QStringLiteral("key"), QStringLiteral("Escape")})
            && QTest::qWaitFor([&] { return watched.isNull(); }, 5000);
    }

    // Typed keys reach the window's field again.
    void typingReachesTheWindow()
    {
        ASSERT_TRUE(hasKeys(window.get()));
        field->clear();
        ASSERT_TRUE(XInput::xdotool({QStringLiteral("type"), QStringLiteral("k2")}));
        ASSERT_TRUE(XInput::waitForDelivery());
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("k2"); }, 5000)) << field->text().toStdString();
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(DialogFocusTest, ADialogTakesTheKeysAndGivesThemBack)
{
    QPointer<QDialog> sheet = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(sheet));
    ASSERT_TRUE(escapeCloses(sheet)) << "Escape went elsewhere";
    typingReachesTheWindow();

    // Closed while the window it blocks holds the keys (given to it by another program,
    // as a test driver does before a click), the sheet still leaves them with the window.
    sheet = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(sheet));
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
    // The sheet asks for the keys back (queued); the answer is still with the X server.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    sheet->close();
    typingReachesTheWindow();
}

// The handwriting pad and its alert: two modal dialogs over one window. The alert opened
// from the window's presenter sits over the pad, keeps the keys, and gives them back to
// the pad; Qt alone would hand them to the window under both, which takes none.
TEST_F(DialogFocusTest, AnAlertOverADialogKeepsTheKeysAndGivesThemToTheDialog)
{
    QPointer<QDialog> pad = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(pad));
    EXPECT_EQ(DialogFocus::presenter(window.get()), pad.data());
    QPointer<QMessageBox> alert = alertOver(DialogFocus::presenter(window.get()));
    ASSERT_TRUE(hasKeys(alert));
    EXPECT_EQ(DialogFocus::blocker(window.get()), alert.data());
    EXPECT_EQ(DialogFocus::blocker(pad), alert.data());
    ASSERT_TRUE(escapeCloses(alert)) << "Escape did not reach the alert";
    ASSERT_TRUE(hasKeys(pad));
    ASSERT_TRUE(escapeCloses(pad)) << "Escape did not reach the pad";
    typingReachesTheWindow();

    // Two dialogs of the one window, side by side: the newer still has the keys.
    pad = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(pad));
    alert = alertOver(window.get());
    ASSERT_TRUE(hasKeys(alert));
    ASSERT_TRUE(escapeCloses(alert)) << "Escape did not reach the alert";
    ASSERT_TRUE(hasKeys(pad));
    pad->close();
    typingReachesTheWindow();
}

// Return held down in the handwriting pad: one recognition, one alert, and the key's
// repeats neither dismiss that alert unread nor start the recognition again.
TEST_F(DialogFocusTest, AHeldReturnAnswersOnceAndLeavesTheAlertItBroughtOpen)
{
    QPointer<QDialog> pad = sheetOver(window.get());
    auto* recognise = new ActionButton(ActionButton::Look::prominent, pad);
    recognise->setText(QStringLiteral("识别公式"));
    recognise->setKeyEquivalent(QKeySequence(Qt::Key_Return));
    (new QVBoxLayout(pad))->addWidget(recognise);
    recognise->show();
    int alerts = 0;
    QPointer<QMessageBox> alert;
    QObject::connect(recognise, &QAbstractButton::clicked, [&] {
        ++alerts;
        alert = alertOver(DialogFocus::presenter(window.get()));
    });
    ASSERT_TRUE(hasKeys(pad));

    RepeatCounter repeats;
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("keydown"), QStringLiteral("Return")}));
    const bool repeated = QTest::qWaitFor([&] { return repeats.count >= 3; }, 5000);
    ASSERT_TRUE(XInput::xdotool({QStringLiteral("keyup"), QStringLiteral("Return")}));
    ASSERT_TRUE(repeated) << "the display repeats no held key";
    ASSERT_TRUE(XInput::waitForDelivery());
    EXPECT_EQ(alerts, 1);
    ASSERT_TRUE(alert && alert->isVisible()) << "the held key dismissed the alert";
    ASSERT_TRUE(hasKeys(alert));
    ASSERT_TRUE(escapeCloses(alert));
    ASSERT_TRUE(hasKeys(pad));
    pad->close();
    typingReachesTheWindow();
}

// Each repeat of a held key comes from the X server as a release and a press with one time
// stamp. On a loaded machine Qt may read the release before the press has come in and pass
// both as real keys: the dialog still takes them for the repeat they are, and answers to a
// press of its own.
TEST_F(DialogFocusTest, ARepeatQtDidNotPairIsStillARepeat)
{
    QPointer<QDialog> pad = sheetOver(window.get());
    auto* recognise = new ActionButton(ActionButton::Look::prominent, pad);
    recognise->setText(QStringLiteral("识别公式"));
    (new QVBoxLayout(pad))->addWidget(recognise);
    recognise->show();
    recognise->setFocus();
    int clicks = 0;
    QObject::connect(recognise, &QAbstractButton::clicked, [&] { ++clicks; });
    const auto send = [&](QEvent::Type type, quint64 at) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
        key.setTimestamp(at);
        QApplication::sendEvent(recognise, &key);
        QTest::qWait(150); // a click is shown pressed for 100 ms first
    };

    send(QEvent::KeyPress, 5000);
    EXPECT_EQ(clicks, 1) << "the first press answers";
    for (const quint64 at : {5500, 5533, 5566}) {
        send(QEvent::KeyRelease, at);
        send(QEvent::KeyPress, at);
    }
    EXPECT_EQ(clicks, 1) << "a repeat answered";
    send(QEvent::KeyRelease, 5580);
    send(QEvent::KeyPress, 6200);
    EXPECT_EQ(clicks, 2) << "a press of its own did not answer";
    pad->close();
}

// The program brings its window forward (a link arrived) while a modal sheet is open
// over it: the sheet comes back on top with the keys.
TEST_F(DialogFocusTest, AWindowBroughtForwardKeepsItsModalSheetOnTop)
{
    QPointer<QDialog> sheet = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAbove(sheet, window.get()); }, 5000));
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(hasKeys(sheet));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(sheet, window.get()); }, 5000)) << "the sheet stayed under";

    // Raised alone, without the keys, the window does not cover its sheet either.
    window->raise();
    EXPECT_TRUE(QTest::qWaitFor([&] { return XInput::waitForDelivery() && isAbove(sheet, window.get()); }, 5000));
    ASSERT_TRUE(escapeCloses(sheet));
    typingReachesTheWindow();
}

// A dialog that closes while another window of the program has the keys leaves them
// there, and a window no longer shown is given nothing.
TEST_F(DialogFocusTest, KeysGoBackOnlyWhereTheyCameFromAndOnlyToAShownWindow)
{
    QWidget other;
    other.setGeometry(750, 100, 200, 200);
    other.show();
    QPointer<QDialog> sheet = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(sheet));
    other.activateWindow();
    ASSERT_TRUE(hasKeys(&other));
    sheet->close();
    EXPECT_TRUE(hasKeys(&other));

    sheet = sheetOver(window.get());
    ASSERT_TRUE(hasKeys(sheet));
    window->hide();
    sheet->close();
    ASSERT_TRUE(XInput::waitForDelivery());
    EXPECT_NE(QApplication::activeWindow(), window.get());
}

// The sheet's own drop-down list, menu and tool tip show above it, and stay there once the
// program has handled their showing: the sheet blocks the window under it, not what it
// opened itself. With a window manager too (the test runs a second time under one).
TEST_F(DialogFocusTest, ASheetsOwnPopupsShowAboveIt)
{
    QPointer<QDialog> sheet = sheetOver(window.get());
    auto* list = new QComboBox(sheet);
    list->addItems({QStringLiteral("跟随系统"), QStringLiteral("简体中文"), QStringLiteral("English")});
    auto* menu = new QMenu(list);
    menu->addAction(QStringLiteral("复制"));
    menu->addAction(QStringLiteral("粘贴"));
    (new QVBoxLayout(sheet))->addWidget(list);
    list->show();
    ASSERT_TRUE(hasKeys(sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAbove(sheet, window.get()); }, 5000));

    const QPoint inSheet = list->mapToGlobal(list->rect().center());
    const auto shownTip = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowType() == Qt::ToolTip && top->isVisible())
                return top;
        }
        return static_cast<QWidget*>(nullptr);
    };
    struct Case
    {
        const char* what;
        std::function<QWidget*()> open;
        std::function<void()> close;
    };
    const QList<Case> cases = {
        {"drop-down list",
         [&] {
             list->showPopup();
             return list->view()->window();
         },
         [&] { list->hidePopup(); }},
        {"menu", [&] { menu->popup(inSheet); return static_cast<QWidget*>(menu); }, [&] { menu->hide(); }},
        {"tool tip",
         [&] {
             // Over the list, as when the tip comes of itself: elsewhere it leaves at once.
             XInput::xdotool({QStringLiteral("mousemove"), QString::number(inSheet.x()), QString::number(inSheet.y())});
             XInput::waitForDelivery();
             QToolTip::showText(inSheet, QStringLiteral("选择界面语言"), list);
             return shownTip();
         },
         [] { QToolTip::hideText(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* popup = c.open();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        EXPECT_EQ(DialogFocus::blocker(popup), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(popup, sheet); }, 5000)) << "shown under the sheet";
        // What the showing brought (the exposure, an activation) has been handled.
        ASSERT_TRUE(XInput::waitForDelivery());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        ASSERT_TRUE(XInput::waitForDelivery());
        EXPECT_TRUE(isAbove(popup, sheet)) << "the sheet came back over it";
        EXPECT_TRUE(isAbove(sheet, window.get()));
        c.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 5000));
    }
    ASSERT_TRUE(hasKeys(sheet));
    ASSERT_TRUE(escapeCloses(sheet));
    typingReachesTheWindow();
}

// A file panel runs modal to the whole program (exec()); the list its name field completes
// into has no parent at all, and still shows above the panel.
TEST_F(DialogFocusTest, AModalPanelsCompletionsShowAboveIt)
{
    auto* panel = new QDialog(window.get());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::ApplicationModal);
    auto* name = new QLineEdit(panel);
    auto* completer = new QCompleter(new QStringListModel({QStringLiteral("formula-one.png"), QStringLiteral("formula-two.png")}, panel), name);
    name->setCompleter(completer);
    (new QVBoxLayout(panel))->addWidget(name);
    panel->resize(400, 120);
    QPointer<QDialog> shown = panel;
    panel->show(); // as exec() shows it: open() would make it modal to its window only
    ASSERT_TRUE(hasKeys(shown));
    name->setFocus();

    completer->setCompletionPrefix(QStringLiteral("form"));
    completer->complete();
    QWidget* list = completer->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    EXPECT_EQ(list->parentWidget(), nullptr) << "the case this covers";
    EXPECT_EQ(DialogFocus::blocker(list), nullptr);
    ASSERT_TRUE(XInput::waitForDelivery());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_TRUE(XInput::waitForDelivery());
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(list, shown); }, 5000)) << "the panel came back over its completions";
    list->hide();
    ASSERT_TRUE(escapeCloses(shown));
}
