#include "ColumnsFixture.h"
#include "UnwrittenFifo.h"

#include "model/NoteSession.h"
#include "ui/ActionButton.h"
#include "ui/CapsuleBadge.h"
#include "ui/SearchField.h"
#include "views/columns/HistoryListModel.h"
#include "views/columns/HistorySidebar.h"
#include "views/columns/HistoryThumbnails.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

namespace {

class HistorySidebarTest : public ColumnsFixture
{
protected:
    HistorySidebar& makeSidebar()
    {
        if (!model)
            makeModel();
        sidebar = std::make_unique<HistorySidebar>(*model);
        show(*sidebar);
        return *sidebar;
    }

    QListView* list() const { return sidebar->listView(); }
    QString count() const { return sidebar->findChild<CapsuleBadge*>(QStringLiteral("historyCount"))->text(); }
    QLabel* emptyLabel() const { return sidebar->findChild<QLabel*>(QStringLiteral("historyEmpty")); }
    ActionButton* button(const char* name) const { return sidebar->findChild<ActionButton*>(QString::fromLatin1(name)); }

    // The LaTeX of the rows, in order.
    QStringList rows() const
    {
        QStringList out;
        for (const HistoryItem& item : sidebar->listModel()->records())
            out.append(item.latex);
        return out;
    }

    // Opens the row's context menu as a right click does and gives the menu shown.
    QMenu* openMenu(int row)
    {
        const QPoint at = centreOf(list(), row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu && menu->objectName() == QStringLiteral("historyRowMenu"));
        return menu;
    }

    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    QMessageBox* confirmation() const { return sidebar->findChild<QMessageBox*>(QStringLiteral("historyClearConfirm")); }

    static QAbstractButton* buttonTitled(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    std::unique_ptr<HistorySidebar> sidebar;
};

} // namespace

TEST_F(HistorySidebarTest, EmptyHistoryShowsTwoLineInvitationAndDimmedClear)
{
    makeSidebar();
    EXPECT_EQ(count(), QStringLiteral("0"));
    ASSERT_TRUE(emptyLabel()->isVisible());
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("还没有公式记录\n截图识别或直接新建一条"));
    EXPECT_EQ(emptyLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(button("historyClear")->isEnabled());

    // English, after a language change.
    L10nStore::shared().set(ResolvedLanguage::en);
    sidebar->retranslate();
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("No formulas yet\nCapture a screenshot or start a new note"));
    EXPECT_EQ(sidebar->findChild<SearchField*>(QStringLiteral("historySearch"))->lineEdit()->placeholderText(),
              QStringLiteral("Search Formulas"));
    EXPECT_EQ(button("historyClear")->text(), QStringLiteral("Clear"));
}

TEST_F(HistorySidebarTest, SearchFiltersRowsWhileTheCountShowsAll)
{
    addRecords({QStringLiteral("\\alpha+1"), QStringLiteral("x^2"), QStringLiteral("a + b")});
    makeSidebar();
    EXPECT_EQ(count(), QStringLiteral("3"));
    EXPECT_EQ(rows(), (QStringList{"a + b", "x^2", "\\alpha+1"}));

    const struct { QString search; QStringList rows; } cases[] = {
        {QStringLiteral("ALPHA"), {"\\alpha+1"}},
        {QStringLiteral(" "), {"a + b"}},
        {QStringLiteral("快速识别"), {}}, // the engine label is not searched
        {QString(), {"a + b", "x^2", "\\alpha+1"}},
    };
    for (const auto& c : cases) {
        sidebar->setSearchText(c.search);
        EXPECT_EQ(rows(), c.rows) << qPrintable(c.search);
        EXPECT_EQ(count(), QStringLiteral("3"));
        EXPECT_EQ(emptyLabel()->isVisible(), c.rows.isEmpty());
        if (c.rows.isEmpty()) {
            EXPECT_EQ(emptyLabel()->text(), QStringLiteral("没有匹配的记录"));
        }
    }
}

TEST_F(HistorySidebarTest, RowsShowEngineAndAgeInTheInterfaceLanguage)
{
    addRecords({QStringLiteral("E=mc^2\n% second line")});
    makeSidebar();
    const QModelIndex row = sidebar->listModel()->index(0);
    EXPECT_EQ(row.data(HistoryListModel::TitleRole).toString(), QStringLiteral("E=mc^2"));
    EXPECT_EQ(row.data(HistoryListModel::EngineRole).toString(), QStringLiteral("快速识别"));
    EXPECT_EQ(row.data(HistoryListModel::AgeRole).toString(), QStringLiteral("刚刚"));
    L10nStore::shared().set(ResolvedLanguage::en);
    sidebar->retranslate();
    EXPECT_EQ(sidebar->listModel()->index(0).data(HistoryListModel::AgeRole).toString(), QStringLiteral("Just now"));
    EXPECT_EQ(sidebar->listModel()->index(0).data(HistoryListModel::EngineRole).toString(), QStringLiteral("Fast Recognition"));
}

// Ages move on while the program stays open, with no other change to the list.
TEST_F(HistorySidebarTest, AgeMovesOnWhileTheListStaysAsItIs)
{
    HistoryItem record;
    record.id = QUuid::createUuid();
    record.latex = QStringLiteral("x");
    record.engine = QStringLiteral("快速识别");
    // Stored in whole seconds: a few seconds short of the 45 that end "刚刚".
    record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-42);
    QDir().mkpath(history.directory());
    QFile file(history.historyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonArray{record.toJson()}).toJson());
    file.close();
    history.load();
    makeSidebar();
    const auto age = [&] { return sidebar->listModel()->index(0).data(HistoryListModel::AgeRole).toString(); };
    EXPECT_EQ(age(), QStringLiteral("刚刚"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return age() == QStringLiteral("0 分钟前"); }, 10000)) << age().toStdString();
}

TEST_F(HistorySidebarTest, ClickLoadsTheRecordAndTheRowShowsTheSelection)
{
    const QList<HistoryItem> items = addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    makeModel();
    makeSidebar();
    EXPECT_EQ(model->selectedHistoryID(), items[0].id); // the newest, restored at start
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(list(), 2));
    EXPECT_EQ(model->selectedHistoryID(), items[2].id);
    EXPECT_EQ(model->latex(), QStringLiteral("a"));
    EXPECT_TRUE(sidebar->listModel()->index(2).data(HistoryListModel::SelectedRole).toBool());
    EXPECT_FALSE(sidebar->listModel()->index(0).data(HistoryListModel::SelectedRole).toBool());
}

TEST_F(HistorySidebarTest, HoverFollowsThePointerFromRowToRow)
{
    const QList<HistoryItem> items = addRecords({QStringLiteral("a"), QStringLiteral("b")});
    makeSidebar();
    QTest::mouseMove(list()->viewport(), centreOf(list(), 0));
    EXPECT_EQ(sidebar->hoveredHistoryID(), items[0].id);
    QTest::mouseMove(list()->viewport(), centreOf(list(), 1));
    EXPECT_EQ(sidebar->hoveredHistoryID(), items[1].id);
    EXPECT_FALSE(sidebar->listModel()->index(0).data(HistoryListModel::HoveredRole).toBool());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list()->viewport(), &leave);
    EXPECT_FALSE(sidebar->hoveredHistoryID());
}

// Rows that move under a resting pointer take the tint with them no further: it stays on
// the row under the pointer, whichever record that is now.
TEST_F(HistorySidebarTest, HoverStaysWithThePointerWhenRowsMove)
{
    const QList<HistoryItem> items = addRecords({QStringLiteral("a"), QStringLiteral("b")});
    makeSidebar();
    const QPoint top = centreOf(list(), 0);
    QTest::mouseMove(list()->viewport(), top);
    ASSERT_EQ(sidebar->hoveredHistoryID(), items[0].id);

    const HistoryItem added = history.add(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("快速识别"));
    ASSERT_EQ(rows().first(), QStringLiteral("c"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar->hoveredHistoryID() == added.id; }, 2000));
    EXPECT_FALSE(sidebar->listModel()->index(1).data(HistoryListModel::HoveredRole).toBool());

    // The search leaves the pointer over no row at all.
    sidebar->setSearchText(QStringLiteral("zzz"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sidebar->hoveredHistoryID(); }, 2000));
    sidebar->setSearchText(QString());

    // Once the pointer has left, no change brings the tint back.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list()->viewport(), &leave);
    history.add(QStringLiteral("d"), QStringLiteral("d"), QStringLiteral("快速识别"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sidebar->hoveredHistoryID());
}

TEST_F(HistorySidebarTest, SelectionHiddenBySearchClearsItAndScrollsToTheRow)
{
    QStringList latexes;
    for (int i = 0; i < 60; ++i)
        latexes.append(QStringLiteral("x_{%1}").arg(i));
    const QList<HistoryItem> items = addRecords(latexes); // items[0] is x_{59}
    makeSidebar();

    // A record the search shows: the search stays.
    sidebar->setSearchText(QStringLiteral("x_{5"));
    model->noteSession().selectHistory(items[1]); // x_{58}
    EXPECT_EQ(sidebar->searchText(), QStringLiteral("x_{5"));

    // One it hides: the search empties and the list centres the row.
    const HistoryItem& oldest = items.last(); // x_{0}, the last row
    model->noteSession().selectHistory(oldest);
    EXPECT_EQ(sidebar->searchText(), QString());
    EXPECT_EQ(rows().size(), 60);
    const int row = sidebar->listModel()->rowOf(oldest.id);
    ASSERT_EQ(row, 59);
    QTRY_VERIFY_WITH_TIMEOUT(list()->verticalScrollBar()->value() == list()->verticalScrollBar()->maximum()
                                 && list()->verticalScrollBar()->maximum() > 0,
                             2000);

    // A middle row ends at the centre of the visible area.
    model->noteSession().selectHistory(items[30]);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(list()->visualRect(sidebar->listModel()->index(30)).center().y()
                                      - list()->viewport()->height() / 2)
                                 <= 2,
                             2000);
}

TEST_F(HistorySidebarTest, ClearAsksFirstThenEmptiesHistoryAndSelection)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b")});
    makeModel();
    makeSidebar();
    const QString editorText = model->latex();
    sidebar->setSearchText(QStringLiteral("a"));

    QTest::mouseClick(button("historyClear"), Qt::LeftButton);
    QMessageBox* box = confirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(sidebar->showClearConfirm());
    EXPECT_EQ(box->text(), QStringLiteral("确定清空全部识别历史？"));
    buttonTitled(box, QStringLiteral("取消"))->click();
    QTRY_VERIFY(!sidebar->showClearConfirm());
    EXPECT_EQ(history.items().size(), 2);
    EXPECT_TRUE(model->selectedHistoryID());

    QTest::mouseClick(button("historyClear"), Qt::LeftButton);
    box = confirmation();
    ASSERT_TRUE(box);
    buttonTitled(box, QStringLiteral("清空"))->click();
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_FALSE(model->selectedHistoryID());
    EXPECT_EQ(model->latex(), editorText); // the editor keeps the note, unsaved
    // The search stays over an empty list, which invites a first record.
    EXPECT_EQ(sidebar->searchText(), QStringLiteral("a"));
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("还没有公式记录\n截图识别或直接新建一条"));
    EXPECT_EQ(count(), QStringLiteral("0"));
    EXPECT_FALSE(button("historyClear")->isEnabled());
}

// Clear all right after typing, within the wait before the save: the save waiting for the
// note ends with the history, so the note never comes back as its one entry, neither then nor
// after a restart. Until the next edit the history stays empty.
TEST_F(HistorySidebarTest, ClearEndsTheSaveWaitingForTheNote)
{
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "an entry's note" : "a new note");
        history.clear();
        addRecords({QStringLiteral("a"), QStringLiteral("b")});
        makeModel();
        makeSidebar();
        if (!bound)
            model->noteSession().newNote();
        model->setLatex(QStringLiteral("typed"));
        ASSERT_TRUE(model->noteSession().hasPendingSave());

        QTest::mouseClick(button("historyClear"), Qt::LeftButton);
        QMessageBox* box = confirmation();
        ASSERT_TRUE(box);
        buttonTitled(box, QStringLiteral("清空"))->click();
        EXPECT_FALSE(model->noteSession().hasPendingSave());
        // Quitting writes what is still waiting: nothing is.
        model->noteSession().flushPendingSave();
        EXPECT_TRUE(history.items().isEmpty());
        EXPECT_EQ(model->latex(), QStringLiteral("typed"));
        EXPECT_FALSE(model->selectedHistoryID());
        EXPECT_TRUE(HistoryStore(history.directory(), defaults, HistoryRepairs{}).items().isEmpty());

        // The next edit is a new note again.
        model->setLatex(QStringLiteral("typed again"));
        model->noteSession().flushPendingSave();
        ASSERT_EQ(history.items().size(), 1);
        EXPECT_EQ(history.items().first().latex, QStringLiteral("typed again"));
        sidebar.reset();
        model.reset();
    }
}

TEST_F(HistorySidebarTest, CopyFromTheMenuTouchesNeitherSelectionNorStatus)
{
    const QList<HistoryItem> items = addRecords({QStringLiteral("\\frac{1}{2}"), QStringLiteral("y")});
    makeModel();
    makeSidebar();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const auto selected = model->selectedHistoryID();
    const QString status = model->statusMessage();

    QMenu* menu = openMenu(1);
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* a : menu->actions())
        titles.append(a->text());
    EXPECT_EQ(titles, (QStringList{"复制 LaTeX", "删除"}));
    action(menu, QStringLiteral("复制 LaTeX"))->trigger();
    menu->close();

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\\frac{1}{2}"));
    EXPECT_EQ(model->selectedHistoryID(), selected);
    EXPECT_EQ(model->statusMessage(), status);
    EXPECT_EQ(model->latex(), QStringLiteral("y"));
}

TEST_F(HistorySidebarTest, DeletingTheSelectedRowLoadsTheNewestOrAnEmptyNote)
{
    const QList<HistoryItem> items = addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    makeModel();
    makeSidebar();
    model->noteSession().selectHistory(items[1]); // "b"

    QMenu* menu = openMenu(1);
    ASSERT_TRUE(menu);
    action(menu, QStringLiteral("删除"))->trigger();
    menu->close();
    EXPECT_EQ(rows(), (QStringList{"c", "a"}));
    EXPECT_EQ(model->selectedHistoryID(), items[0].id);
    EXPECT_EQ(model->latex(), QStringLiteral("c"));

    // A row that is not selected goes without moving the selection.
    menu = openMenu(1);
    action(menu, QStringLiteral("删除"))->trigger();
    menu->close();
    EXPECT_EQ(model->selectedHistoryID(), items[0].id);

    menu = openMenu(0);
    action(menu, QStringLiteral("删除"))->trigger();
    menu->close();
    EXPECT_FALSE(model->selectedHistoryID());
    EXPECT_EQ(model->latex(), QString());
    EXPECT_EQ(model->statusMessage(), QStringLiteral("空空的，新建一条吧"));
    EXPECT_TRUE(emptyLabel()->isVisible());
}

TEST_F(HistorySidebarTest, NewNoteFocusesTheEditorOnTheNextTurnAndGearOpensSettings)
{
    addRecords({QStringLiteral("a")});
    makeModel();
    makeSidebar();
    QWidget window;
    auto* elsewhere = new QLineEdit(&window);
    auto* editor = new QLineEdit(&window);
    editor->move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    elsewhere->setFocus();
    ASSERT_EQ(window.focusWidget(), elsewhere);
    int asked = 0;
    sidebar->setEditorTextView([&]() -> QWidget* {
        ++asked;
        return editor;
    });
    QTest::mouseClick(button("historyNew"), Qt::LeftButton);
    EXPECT_FALSE(model->selectedHistoryID());
    EXPECT_EQ(asked, 0); // not before the next turn
    QTRY_COMPARE(window.focusWidget(), editor);

    EXPECT_FALSE(model->showSettings());
    QTest::mouseClick(button("historySettings"), Qt::LeftButton);
    EXPECT_TRUE(model->showSettings());
}

TEST_F(HistorySidebarTest, ThumbnailsDecodeOnceAndMissingPicturesShowTheSymbol)
{
    history.add(QStringLiteral("no picture"), QString(), QStringLiteral("快速识别"));
    const HistoryItem broken = history.add(QStringLiteral("broken"), QString(), QStringLiteral("快速识别"), picture(40, 20));
    const HistoryItem gone = history.add(QStringLiteral("gone"), QString(), QStringLiteral("快速识别"), picture(40, 20));
    const HistoryItem wide = history.add(QStringLiteral("wide"), QString(), QStringLiteral("快速识别"), picture(900, 90));
    {
        QFile file(history.imagePath(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture");
    }
    ASSERT_TRUE(QFile::remove(history.imagePath(gone)));
    makeSidebar();
    list()->viewport()->repaint();
    HistoryThumbnails& thumbnails = sidebar->thumbnails();
    thumbnails.waitForPending();

    using State = HistoryThumbnails::State;
    EXPECT_EQ(thumbnails.state(history.items()[3]), State::absent);
    EXPECT_EQ(thumbnails.state(broken), State::absent);
    EXPECT_EQ(thumbnails.state(gone), State::absent);
    ASSERT_EQ(thumbnails.state(wide), State::ready);
    // Scaled once to the cell (30 by 26 inside its insets), proportions kept.
    const QPixmap shown = thumbnails.thumbnail(wide, 1);
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(30, 3));

    // Deleted records leave the cache.
    model->noteSession().deleteHistory(wide);
    EXPECT_EQ(thumbnails.state(wide), State::notRequested);
}

// What the state folder holds is outside input: a FIFO in place of a picture shows the
// symbol and is never waited on, not even when the column goes; a direction override inside
// a formula cannot reverse the rest of its row.
TEST_F(HistorySidebarTest, RowsStandFirmAgainstWhatTheStateFolderHolds)
{
    const HistoryItem stuck = history.add(QStringLiteral("stuck"), QString(), QStringLiteral("快速识别"), picture(40, 20));
    const UnwrittenFifo fifo(history.imagePath(stuck));
    history.add(QStringLiteral("a") + QChar(0x202e) + QStringLiteral("b c") + QChar(0x2066) + QStringLiteral("d"), QString(),
                QStringLiteral("快速识别"));
    makeSidebar();
    list()->viewport()->repaint();
    sidebar->thumbnails().waitForPending();
    EXPECT_EQ(sidebar->thumbnails().state(stuck), HistoryThumbnails::State::absent);
    EXPECT_EQ(sidebar->listModel()->index(0).data(HistoryListModel::TitleRole).toString(), QStringLiteral("ab cd"));
    sidebar.reset();
    EXPECT_FALSE(fifo.waitedOn());
}

TEST_F(HistorySidebarTest, SavedEditsAndDeletionsKeepTheListInPlace)
{
    QStringList latexes;
    for (int i = 0; i < 80; ++i)
        latexes.append(QStringLiteral("y_{%1}").arg(i));
    const QList<HistoryItem> items = addRecords(latexes);
    makeModel();
    makeSidebar();
    QScrollBar* bar = list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    ASSERT_GT(place, 0);

    history.setContent(items[0].id, QStringLiteral("y_{79}+1"), QString()); // the note's auto-save
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(sidebar->listModel()->index(0).data(HistoryListModel::TitleRole).toString(), QStringLiteral("y_{79}+1"));

    model->noteSession().deleteHistory(items[79]); // not the selection: nothing to follow
    EXPECT_EQ(bar->value(), place);
}

// The list by keys: Tab into it starts on the record in the editor; the arrows move the
// current row, Enter or Space loads it, Delete or Backspace deletes it as the row menu's
// Delete does (the selection moving by the model's rule, the keys staying on the row's place),
// Shift+F10 opens that menu on it. Only while the list has the keys is there a current row.
TEST_F(HistorySidebarTest, KeysOnTheListLoadDeleteAndOpenTheRowMenu)
{
    const QList<HistoryItem> items = addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    makeModel();
    makeSidebar();
    sidebar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar.get()));
    model->noteSession().selectHistory(items[1]); // "c"
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(list(), 2));
    EXPECT_EQ(model->latex(), QStringLiteral("b"));
    EXPECT_FALSE(list()->currentIndex().isValid()) << "a click leaves no current row behind";
    EXPECT_FALSE(list()->hasFocus()) << "a click took the keys";

    list()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list()->currentIndex().row(), 2); // "b", in the editor
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(model->latex(), QStringLiteral("c"));
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(model->latex(), QStringLiteral("a"));

    // The selected "a" goes: the newest is loaded; the keys stay at the end of the list.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{"d", "c", "b"}));
    EXPECT_EQ(model->latex(), QStringLiteral("d"));
    EXPECT_EQ(list()->currentIndex().row(), 2);
    // One not selected goes alone.
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Backspace);
    EXPECT_EQ(rows(), (QStringList{"d", "b"}));
    EXPECT_EQ(model->selectedHistoryID(), items[0].id);
    EXPECT_EQ(list()->currentIndex().row(), 1);

    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("historyRowMenu"));
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return); // Delete, on the row the menu was opened on
    EXPECT_EQ(rows(), QStringList{"d"});

    list()->clearFocus();
    EXPECT_FALSE(list()->currentIndex().isValid());
    // Rows are read out by their formula, with the engine and age as their description.
    const QModelIndex row = list()->model()->index(0, 0);
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("d"));
    EXPECT_EQ(row.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("快速识别 · 刚刚"));
    EXPECT_EQ(list()->accessibleName(), QStringLiteral("公式记录"));
}
