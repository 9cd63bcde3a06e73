#include "SettingsFixture.h"

#include "core/AppVersion.h"
#include "settings/AboutPane.h"
#include "settings/AIServicePane.h"
#include "settings/EnginePane.h"
#include "settings/GeneralPane.h"
#include "settings/HotKeyRecorder.h"
#include "settings/LineLimitedLabel.h"
#include "settings/TexoModelPane.h"
#include "settings/WordPane.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/HoverRow.h"
#include "ui/SegmentedControl.h"
#include "word/AddinState.h"
#include "word/WordRibbonInstaller.h"
#include "LoopbackHttpServer.h"
#include "TestFiles.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtMath>

#include <optional>

using Pane = SettingsView::Pane;

namespace {

class SettingsFrameTest : public SettingsFixture
{
protected:
    // A models' server that starts every file and then says nothing: a download runs until
    // it is cancelled.
    void stallDownloads()
    {
        LoopbackHttpServer::Response stalled = LoopbackHttpServer::Response::text(200, QByteArray(1024, 'x'));
        stalled.bodyLimit = 0;
        stalled.stallAfterLimit = true;
        server.emplace();
        server->setFallback([stalled](const LoopbackHttpServer::Request&) { return stalled; });
        installer.setBaseURLs({server->baseUrl()});
    }

    // The sheet opened to mend what `pane` holds, with the keys; null when it did not come.
    SettingsView* openActiveSheetOn(Pane pane)
    {
        model->openSettings(SettingsView::rawValue(pane));
        if (!QTest::qWaitFor([this] { return host->sheet() && host->sheet()->isVisible(); }, 2000))
            return nullptr;
        dialog = host->sheet();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog))
            return nullptr;
        return dialog->findChild<SettingsView*>();
    }

    std::optional<LoopbackHttpServer> server;
};

void click(HoverRow* row)
{
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
}

} // namespace

TEST(SettingsPane, RawValuesAreTheCaseNamesAndNothingElse)
{
    const QList<std::pair<QString, std::optional<Pane>>> cases = {
        {QStringLiteral("engine"), Pane::engine}, {QStringLiteral("texo"), Pane::texo},
        {QStringLiteral("ppformula"), Pane::ppformula}, {QStringLiteral("ai"), Pane::ai},
        {QStringLiteral("word"), Pane::word}, {QStringLiteral("general"), Pane::general},
        {QStringLiteral("about"), Pane::about}, {QString(), std::nullopt},
        {QStringLiteral("General"), std::nullopt}, {QStringLiteral(" general"), std::nullopt},
        {QStringLiteral("ppformulanet"), std::nullopt},
    };
    for (const auto& [raw, pane] : cases)
        EXPECT_EQ(SettingsView::pane(raw), pane) << raw.toStdString();
    for (const Pane pane : SettingsView::allPanes())
        EXPECT_EQ(SettingsView::pane(SettingsView::rawValue(pane)), pane);
    EXPECT_EQ(SettingsView::allPanes().size(), 7);
}

TEST_F(SettingsFrameTest, EveryOpeningStartsOnTheEnginePaneWithNoNotes)
{
    window.show();
    SettingsView* view = openSheet();
    ASSERT_TRUE(view);
    QPointer<QDialog> first = dialog;
    EXPECT_EQ(first->size(), QSize(660, 520));
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("settingsSidebar"))->width(), 200);
    EXPECT_EQ(view->selectedPane(), Pane::engine);
    EXPECT_TRUE(view->paneWidget(Pane::engine)->isVisible());

    // Another pane, a note: then "Done".
    click(view->sidebarRow(Pane::word));
    EXPECT_EQ(view->selectedPane(), Pane::word);
    EXPECT_TRUE(view->wordPane()->isVisible());
    EXPECT_FALSE(view->enginePane()->isVisible());
    view->wordPane()->toggleWordRibbon();
    ASSERT_TRUE(view->wordPane()->ribbonNote());
    view->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000)) << "a closed sheet is deleted";
    EXPECT_FALSE(model->showSettings());

    view = openSheet();
    ASSERT_TRUE(view);
    EXPECT_NE(dialog.data(), nullptr);
    EXPECT_EQ(view->selectedPane(), Pane::engine);
    EXPECT_FALSE(view->wordPane()->ribbonNote());
    EXPECT_FALSE(view->wordPane()->ribbonNoteLabel()->isVisibleTo(view->wordPane()));
}

// A sheet opened to mend something (no model, no key) opens where it is mended, the
// Download button or the key field in view; the next opening is on the engine pane again.
TEST_F(SettingsFrameTest, ASheetOpenedToMendSomethingOpensOnItsPane)
{
    for (const Pane pane : {Pane::texo, Pane::ai}) {
        model->openSettings(SettingsView::rawValue(pane));
        ASSERT_TRUE(QTest::qWaitFor([this] { return host->sheet() && host->sheet()->isVisible(); }, 2000));
        dialog = host->sheet();
        SettingsView* view = dialog->findChild<SettingsView*>();
        EXPECT_EQ(view->selectedPane(), pane);
        EXPECT_TRUE(view->paneWidget(pane)->isVisible());
        closeSheet();
    }
    SettingsView* view = openSheet();
    EXPECT_EQ(view->selectedPane(), Pane::engine);
}

TEST_F(SettingsFrameTest, ReturnPressesDone)
{
    SettingsView* view = openSheet();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QSignalSpy clicked(view->doneButton(), &QAbstractButton::clicked);
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : view, Qt::Key_Return);
    EXPECT_TRUE(clicked.wait(1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

// Opened to mend the missing model, the sheet starts on the download: Return starts it
// rather than closing the sheet, the keys follow to Cancel and back, and Escape closes.
TEST_F(SettingsFrameTest, ASheetOpenedToMendSomethingStartsWithTheKeysOnItsAction)
{
    stallDownloads();
    SettingsView* view = openActiveSheetOn(Pane::texo);
    ASSERT_TRUE(view);
    TexoModelPane* pane = view->texoPane();
    ASSERT_EQ(QApplication::focusWidget(), pane->downloadButton());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_KeyboardFocusChange)) << "its ring shows where Return goes";

    QSignalSpy done(view->doneButton(), &QAbstractButton::clicked);
    QTest::keyClick(pane->downloadButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer.isDownloading(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), pane->cancelButton()) << "the keys stay where the button was";
    QTest::keyClick(pane->cancelButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer.isDownloading(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), pane->downloadButton());
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(dialog->isVisible());

    QTest::keyClick(pane->downloadButton(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_FALSE(model->showSettings());

    // Opened for the missing key, on the key's field.
    view = openActiveSheetOn(Pane::ai);
    ASSERT_TRUE(view);
    EXPECT_EQ(QApplication::focusWidget(), view->aiPane()->keyField());
}

// A run that starts while another window has the keys: Cancel takes Download's place as the
// sheet's key holder too, so the keys come back to it rather than to the next stop after the
// hidden Download.
TEST_F(SettingsFrameTest, ARunStartingWhileTheSheetIsInactiveGivesItsKeysToCancel)
{
    stallDownloads();
    window.show();
    SettingsView* view = openActiveSheetOn(Pane::texo);
    ASSERT_TRUE(view);
    TexoModelPane* pane = view->texoPane();
    ASSERT_EQ(QApplication::focusWidget(), pane->downloadButton());

    // Another window of the program has the keys, one the sheet does not block.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    installer.start();
    ASSERT_TRUE(installer.isDownloading());
    ASSERT_FALSE(pane->downloadButton()->isVisible());
    EXPECT_EQ(dialog->focusWidget(), pane->cancelButton()) << "the sheet's keys stayed on the hidden Download";

    elsewhere.hide();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_EQ(QApplication::focusWidget(), pane->cancelButton());
    QTest::keyClick(pane->cancelButton(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !installer.isDownloading(); }, 2000)) << "Return cancelled nothing";
    EXPECT_EQ(QApplication::focusWidget(), pane->downloadButton());
}

// The sidebar and the engine rows are lists: the arrows move through them, and the sheet
// opened as usual starts on the sidebar.
TEST_F(SettingsFrameTest, TheArrowsMoveThroughTheSidebarAndTheEngines)
{
    SettingsView* view = openSheet();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    HoverRow* engineRow = view->sidebarRow(Pane::engine);
    ASSERT_EQ(QApplication::focusWidget(), engineRow);

    QTest::keyClick(engineRow, Qt::Key_Down);
    EXPECT_EQ(view->selectedPane(), Pane::texo);
    EXPECT_EQ(QApplication::focusWidget(), view->sidebarRow(Pane::texo));
    QTest::keyClick(view->sidebarRow(Pane::texo), Qt::Key_End);
    EXPECT_EQ(view->selectedPane(), Pane::about);
    QTest::keyClick(view->sidebarRow(Pane::about), Qt::Key_Home);
    EXPECT_EQ(view->selectedPane(), Pane::engine);

    // Tab leaves the sidebar for the pane: its engine rows, one stop.
    QTest::keyClick(engineRow, Qt::Key_Tab);
    EnginePane* engines = view->enginePane();
    ASSERT_EQ(QApplication::focusWidget(), engines->row(EngineKind::texo));
    QTest::keyClick(engines->row(EngineKind::texo), Qt::Key_Down);
    EXPECT_EQ(settings.engine(), EngineKind::ppformula);
    EXPECT_EQ(model->lastEngineName(), EngineKinds::title(EngineKind::ppformula));
    QTest::keyClick(engines->row(EngineKind::ppformula), Qt::Key_Down);
    EXPECT_EQ(settings.engine(), EngineKind::ai);
    QTest::keyClick(engines->row(EngineKind::ai), Qt::Key_Up);
    EXPECT_EQ(settings.engine(), EngineKind::ppformula);
    EXPECT_TRUE(dialog->isVisible());

    // Then Done, and round to the sidebar.
    QTest::keyClick(engines->row(EngineKind::ppformula), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->doneButton());
    QTest::keyClick(view->doneButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), engineRow);
}

// Every control of every pane that takes a click takes Tab too, in the order the pane reads
// (left to right, then down), between the sidebar and Done; each is named for a screen reader
// in the interface language (a list by its rows).
TEST_F(SettingsFrameTest, TabReachesEveryControlInReadingOrderAndEachHasAName)
{
    // Every control enabled: a formula, Word, a key.
    word.installed = true;
    model->setLatex(QStringLiteral("x^2"));
    settings.setApiKey(QStringLiteral("sk-test"));
    const auto takesClicks = [](QWidget* w) {
        if (auto* row = qobject_cast<HoverRow*>(w))
            return row->isSelected(); // a list is one stop, its selected row
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)
            || qobject_cast<SegmentedControl*>(w);
    };
    const auto name = [](QWidget* w) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    // Sorted, for a readable difference.
    const auto described = [](const QList<QWidget*>& widgets) {
        QStringList names;
        for (const QWidget* w : widgets)
            names << (w->objectName().isEmpty() ? w->parentWidget()->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className())
                                               : w->objectName());
        names.sort();
        return names.join(u' ').toStdString();
    };
    for (const AppLanguage shown : {AppLanguage::zhHans, AppLanguage::en}) {
        SCOPED_TRACE(shown == AppLanguage::en ? "en" : "zh");
        language->setSelection(shown);
        SettingsView* view = openSheet();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        for (const Pane pane : SettingsView::allPanes()) {
            SCOPED_TRACE(SettingsView::rawValue(pane).toStdString());
            HoverRow* row = view->sidebarRow(pane);
            click(row);
            row->setFocus(Qt::TabFocusReason);
            QList<QWidget*> stops;
            for (QWidget* at = row; stops.size() < 40;) {
                QTest::keyClick(at, Qt::Key_Tab);
                at = QApplication::focusWidget();
                ASSERT_TRUE(at);
                if (at == row)
                    break;
                stops << at;
            }
            ASSERT_FALSE(stops.isEmpty());
            EXPECT_EQ(stops.takeLast(), view->doneButton()) << "Done is not the last stop";

            QList<QWidget*> clickable;
            for (QWidget* w : view->paneWidget(pane)->findChildren<QWidget*>()) {
                if (w->isVisible() && w->isEnabled() && takesClicks(w))
                    clickable << w;
            }
            EXPECT_EQ(described(stops), described(clickable));
            for (qsizetype i = 1; i < stops.size(); ++i) {
                const QRect a(stops[i - 1]->mapToGlobal(QPoint()), stops[i - 1]->size());
                const QRect b(stops[i]->mapToGlobal(QPoint()), stops[i]->size());
                const bool oneRow = a.top() <= b.bottom() && b.top() <= a.bottom();
                EXPECT_TRUE(oneRow ? a.left() < b.left() : a.top() < b.top())
                    << stops[i - 1]->objectName().toStdString() << " before " << stops[i]->objectName().toStdString();
            }

            stops << row << view->doneButton();
            for (QWidget* stop : std::as_const(stops)) {
                const QString named = name(stop);
                EXPECT_FALSE(named.trimmed().isEmpty()) << stop->metaObject()->className() << " " << stop->objectName().toStdString();
                if (shown == AppLanguage::en) {
                    EXPECT_FALSE(named.contains(han)) << named.toStdString();
                }
            }
        }
        closeSheet();
    }
}

TEST_F(SettingsFrameTest, AboutLineInBothLanguages)
{
    SettingsView* view = openSheet();
    EXPECT_EQ(view->aboutPane()->versionLine()->text(),
              QStringLiteral("Quillex ") + AppVersion::display() + QStringLiteral(" · 公式截图识别工具"));
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(view->aboutPane()->versionLine()->text(),
              QStringLiteral("Quillex ") + AppVersion::display() + QStringLiteral(" · Formula screenshot recognition"));
}

// Choosing English in the language row translates the open sheet at once.
TEST_F(SettingsFrameTest, ChoosingALanguageTranslatesTheOpenSheet)
{
    SettingsView* view = openSheet();
    view->setSelectedPane(Pane::general);
    GeneralPane* general = view->generalPane();
    EXPECT_EQ(view->heading()->text(), QStringLiteral("设置"));
    EXPECT_EQ(general->languageNote()->text(), QStringLiteral("切换后立即生效，不用重启。"));

    QComboBox* picker = general->languagePicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("跟随系统"));
    const int english = picker->findData(QStringLiteral("en"));
    ASSERT_GE(english, 0);
    emit picker->activated(english);

    EXPECT_EQ(language->selection(), AppLanguage::en);
    EXPECT_EQ(defaults.string(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(view->heading()->text(), QStringLiteral("Settings"));
    EXPECT_EQ(view->doneButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(view->sidebarTitle(Pane::general)->text(), QStringLiteral("General"));
    EXPECT_EQ(view->sidebarTitle(Pane::engine)->text(), QStringLiteral("Recognition Engine"));
    EXPECT_EQ(general->languageNote()->text(), QStringLiteral("Takes effect immediately; no restart needed."));
    EXPECT_EQ(general->resetButton()->text(), QStringLiteral("Restore Defaults"));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Follow System"));
    EXPECT_EQ(picker->currentIndex(), english);
    EXPECT_EQ(view->selectedPane(), Pane::general);
}

// A title longer than the sidebar is wide wraps, whole, rather than widening the sidebar
// or being cut; the rows under it move down and every one still fits.
TEST_F(SettingsFrameTest, LongTitlesWrapInsteadOfWideningTheSidebar)
{
    language->setSelection(AppLanguage::en);
    SettingsView* view = openSheet();
    QTest::qWait(0);
    QLabel* title = view->sidebarTitle(Pane::ppformula);
    EXPECT_EQ(title->text(), QStringLiteral("Mixed-Layout Recognition Model"));
    const int lineHeight = QFontMetrics(title->font()).lineSpacing();
    EXPECT_GE(title->height(), 2 * lineHeight) << "on two lines";
    EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "no line lost";
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("settingsSidebar"))->width(), 200);
    const QWidget* done = view->doneButton();
    const QWidget* about = view->sidebarRow(Pane::about);
    EXPECT_LE(about->mapTo(view, QPoint(0, about->height())).y(), done->mapTo(view, QPoint(0, 0)).y());
}

// The add-in state file says whether the tab counts as installed, not a template file
// that happens to lie in Word's startup folder.
TEST_F(SettingsFrameTest, TheWordPaneShowsTheRecordedTemplateState)
{
    TestFiles::write(WordRibbonInstaller::installedPath(), "a template left behind");
    QFile::remove(WordBridge::AddinState::fileLocation());
    SettingsView* view = openSheet();
    EXPECT_FALSE(view->wordPane()->ribbonInstalled());
    EXPECT_EQ(view->wordPane()->ribbonStateLabel()->text(), QStringLiteral("Word 功能区里还没有 Quillex 选项卡"));
    closeSheet();

    WordBridge::AddinState::setInstalled(true);
    view = openSheet();
    EXPECT_TRUE(view->wordPane()->ribbonInstalled());
    EXPECT_EQ(view->wordPane()->ribbonButton()->text(), QStringLiteral("卸载选项卡"));
    WordBridge::AddinState::setInstalled(false);
    QFile::remove(WordRibbonInstaller::installedPath());
}

// Closing the sheet while it records leaves no key filter behind: keys typed afterwards
// reach the main window as usual.
TEST_F(SettingsFrameTest, ClosingWhileRecordingLeavesNoFilterBehind)
{
    QLineEdit elsewhere;
    elsewhere.show();
    SettingsView* view = openSheet();
    GeneralPane* general = view->generalPane();
    general->toggleRecording();
    QPointer<HotKeyRecorder> recorder = &general->recorder();
    ASSERT_TRUE(recorder->isMonitoring());

    // While it records, a key typed anywhere is taken.
    QTest::keyClicks(&elsewhere, QStringLiteral("a"));
    EXPECT_EQ(elsewhere.text(), QString());

    dialog->close();
    EXPECT_FALSE(recorder && recorder->isMonitoring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(recorder.isNull());
    QTest::keyClicks(&elsewhere, QStringLiteral("ab"));
    EXPECT_EQ(elsewhere.text(), QStringLiteral("ab"));
    EXPECT_EQ(settings.hotkeyKeyCode(), 19);

    view = openSheet();
    EXPECT_FALSE(view->generalPane()->isRecordingHotkey());
}

TEST(LineLimitedLabel, WrapsAndCutsTheLastAllowedLine)
{
    LineLimitedLabel label(2);
    label.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    label.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    const int narrow = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("one two three")) + 2;
    const QStringList lines = label.linesAt(narrow);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("one two three"));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(label.heightForWidth(narrow), qCeil(2 * QFontMetricsF(label.font()).lineSpacing()));

    // Line breaks inside the text flow like blanks; a short text takes one line.
    label.setText(QStringLiteral("a\nb"));
    EXPECT_EQ(label.linesAt(narrow), QStringList{QStringLiteral("a b")});
    label.setText(QString());
    EXPECT_TRUE(label.linesAt(narrow).isEmpty());
}

namespace {

// What the shown pane cuts off: a part reaching past the detail area's width, a button or
// one-line label narrower than its text, a wrapping text shorter than its lines. Labels that
// cut their text on purpose, with an ellipsis, are judged only by where they lie.
QStringList clippedParts(SettingsView* view)
{
    QStringList clipped;
    QWidget* viewport = view->detailArea()->viewport();
    for (QWidget* part : viewport->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(viewport) || part->isWindow())
            continue;
        QString name = QString::fromLatin1(part->metaObject()->className()) + u' ' + part->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(part))
            name += QStringLiteral(" \"") + button->text() + u'"';
        if (auto* label = qobject_cast<QLabel*>(part))
            name += QStringLiteral(" \"") + label->text().left(40) + u'"';
        const QRect at(part->mapTo(viewport, QPoint(0, 0)), part->size());
        if (at.left() < 0 || at.right() >= viewport->width())
            clipped << name + QStringLiteral(" runs past the pane's width");
        if (qobject_cast<QAbstractButton*>(part) && part->width() < part->sizeHint().width())
            clipped << name + QStringLiteral(" is cut");
        if (auto* label = qobject_cast<QLabel*>(part)) {
            if (!label->wordWrap() && label->width() < label->sizeHint().width())
                clipped << name + QStringLiteral(" is cut");
            if (label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                clipped << name + QStringLiteral(" loses lines");
        }
    }
    return clipped;
}

} // namespace

// Fitting the sheet to its panes must not ask for another layout of the pane on screen, or
// the two call each other for as long as the sheet is open (the main thread at full load).
TEST_F(SettingsFrameTest, AnOpenSheetComesToRest)
{
    SettingsView* view = openSheet();
    QWidget* content = view->detailArea()->widget();
    struct Counter : QObject
    {
        int layouts = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            layouts += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } counter;
    for (const AppLanguage shown : {AppLanguage::en, AppLanguage::zhHans}) {
        language->setSelection(shown);
        view->setSelectedPane(Pane::texo);
        QTest::qWait(100); // settled
        content->installEventFilter(&counter);
        counter.layouts = 0;
        QTest::qWait(300);
        content->removeEventFilter(&counter);
        EXPECT_LT(counter.layouts, 3) << "layouts of a sheet at rest";
    }
}

// Every pane fits the sheet in both languages, in each state its model can be in; the fast
// model's pane while it downloads holds the progress, Cancel and the longest status.
TEST_F(SettingsFrameTest, EveryPaneFitsTheSheetInBothLanguages)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response slow = LoopbackHttpServer::Response::text(200, QByteArray(4 * 1024 * 1024, 'x'),
                                                                           "application/octet-stream");
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 40;
    server.setFallback([slow](const LoopbackHttpServer::Request&) { return slow; });
    installer.setBaseURLs({server.baseUrl()});
    SettingsView* view = openSheet();
    // Wrapping texts take a second pass of layout once their width is known.
    // The sheet refits itself one turn after its panes have grown.
    const auto settle = [] {
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    };
    // The pane's last part lies above the sheet's bottom inset: nothing to scroll to.
    const auto expectWhole = [&](Pane pane) {
        const QWidget* shown = view->paneWidget(pane);
        const int bottom = shown->mapTo(view->detailArea()->viewport(), QPoint(0, shown->height())).y();
        EXPECT_LE(bottom + 20, view->detailArea()->viewport()->height())
            << SettingsView::rawValue(pane).toStdString() << " runs past the sheet";
        EXPECT_EQ(view->detailArea()->verticalScrollBar()->value(), 0);
    };
    const auto expectFits = [&](const char* state) {
        settle();
        EXPECT_EQ(clippedParts(view).join(u'\n').toStdString(), "")
            << state << " in " << SettingsView::rawValue(view->selectedPane()).toStdString();
    };
    for (const AppLanguage shown : {AppLanguage::zhHans, AppLanguage::en}) {
        SCOPED_TRACE(shown == AppLanguage::en ? "en" : "zh");
        language->setSelection(shown);
        // The sheet keeps its size where that holds every pane (Chinese) and grows to hold
        // the tallest where the English texts need more lines; no pane needs the scroll bar.
        settle();
        if (shown == AppLanguage::zhHans) {
            EXPECT_EQ(dialog->size(), QSize(660, 520));
        }
        EXPECT_EQ(dialog->width(), 660);
        for (const Pane pane : SettingsView::allPanes()) {
            view->setSelectedPane(pane);
            expectFits("idle");
            expectWhole(pane);
        }

        view->setSelectedPane(Pane::texo);
        installer.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return installer.statusText().contains(u'/'); }, 10000));
        expectFits("downloading");
        installer.cancel();

        server.setFallback([](const LoopbackHttpServer::Request&) {
            return LoopbackHttpServer::Response::text(404, QByteArray("missing ").repeated(200));
        });
        installer.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return installer.errorMessage() && !installer.isDownloading(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->texoPane()->downloadButton()->isVisible(); }, 10000));
        expectFits("failed");
        server.setFallback([slow](const LoopbackHttpServer::Request&) { return slow; });

        placeTexoFiles();
        view->texoPane()->refresh();
        expectFits("installed");
        QDir(TexoModelLocation::modelsRoot()).removeRecursively();
        view->texoPane()->refresh();

        view->setSelectedPane(Pane::general);
        view->generalPane()->toggleRecording();
        expectFits("recording");
        view->generalPane()->toggleRecording();
    }

    // Back in Chinese, the sheet returns to its size.
    language->setSelection(AppLanguage::zhHans);
    settle();
    EXPECT_EQ(dialog->size(), QSize(660, 520));

    // Notes joining the Word pane grow the sheet with it.
    view->setSelectedPane(Pane::word);
    view->wordPane()->toggleWordRibbon();
    model->setLatex(QStringLiteral("x").repeated(2000));
    view->wordPane()->testRoundTrip();
    settle();
    expectFits("with its notes");
    expectWhole(Pane::word);
}
