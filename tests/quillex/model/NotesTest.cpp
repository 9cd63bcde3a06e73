/*
 * Exercises the model's note handling against a history store and a clock that moves only when a
 * test advances it, then checks the history, the editor fields and the status line. Most tests
 * fill the history before calling makeModel(), because the model binds its editor to the newest
 * entry as it is built. Text set afterwards arms a delayed save, which comes due by advancing the
 * clock or is written at once through the note session. Selecting, deleting, starting a new note
 * and removing the picture each settle that waiting save in their own way, so the order of calls
 * within a test matters.
 */
#include "l10n/L10n.h"
#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "ModelFixture.h"

#include <QFile>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

// Adds one shorthand to the fixture. It goes through the fixture's `model` pointer, so makeModel()
// must have run before type() is called.
class NotesTest : public ModelFixture
{
protected:
    // What an editor bound to the model does on every keystroke; the model saves by itself.
    void type(const QString& text) { model->setLatex(text); }
};

// Covers both ways a note can be saved: updating the entry the editor is bound to, and turning a
// new note into an entry on its first save.
TEST_F(NotesTest, FiveQuickEditsSaveOnceAfterTheLast)
{
    // The history is cleared in each round. Otherwise the entry stored by the unbound round would
    // be restored as the newest one in the bound round, and the count of one entry at the end
    // would not hold.
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound);
        history.clear();
        if (bound)
            history.add(QStringLiteral("x"), QString(), QStringLiteral("手动编辑"));
        AppModel& m = makeModel();
        if (!bound)
            m.noteSession().newNote();
        // The spy is created after the set-up, so the signal from history.add() is not counted as
        // a save.
        QSignalSpy saves(&history, &HistoryStore::itemsChanged);
        for (int i = 1; i <= 4; ++i) {
            type(QStringLiteral("x+") + QString::number(i));
            ASSERT_TRUE(m.noteSession().hasPendingSave());
        }
        // One millisecond short of the delay. With a delay of D, the fifth edit comes at D-1 and
        // the next check at 2D-2, well past D, where a wait not started over would already have
        // saved.
        clock.advance(AppModel::saveDelay - 1ms);
        EXPECT_EQ(saves.count(), 0); // nothing while the edits come
        // The last edit comes at the end of the wait and starts it over.
        type(QStringLiteral("x+5"));
        clock.advance(AppModel::saveDelay - 1ms);
        EXPECT_EQ(saves.count(), 0);
        EXPECT_TRUE(m.noteSession().hasPendingSave());
        // This millisecond completes the full delay counted from the fifth edit, so the save falls
        // exactly here.
        clock.advance(1ms);
        EXPECT_EQ(saves.count(), 1);
        EXPECT_FALSE(m.noteSession().hasPendingSave());
        clock.advance(AppModel::saveDelay); // no second save is due
        EXPECT_EQ(saves.count(), 1);
        // One entry in both rounds: the bound note was updated in place and the new note was added
        // once, not once per edit.
        ASSERT_EQ(history.items().size(), 1);
        EXPECT_EQ(history.items().first().latex, QStringLiteral("x+5"));
        EXPECT_EQ(m.selectedHistoryID(), history.items().first().id);
        // The status tells the two paths apart: an update of an existing entry reads differently
        // from the first save of a new note.
        EXPECT_EQ(m.statusMessage(), bound ? QStringLiteral("已自动保存") : QStringLiteral("已保存为新公式"));
        if (!bound) {
            EXPECT_EQ(m.lastEngineName(), QStringLiteral("手动编辑"));
        }
    }
}

// Loading content changes the editor's text just as typing does. The model has to tell the two
// apart, or opening an entry would write it back after the delay.
TEST_F(NotesTest, EditsSaveThemselvesButTheModelsOwnLoadsDoNot)
{
    const HistoryItem a = history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    history.add(QStringLiteral("b"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    // The fast engine refuses to start without its model files, so they are installed before the
    // recognition step below.
    installLocalModels();
    settings.setEngine(EngineKind::texo);
    // The steps run in order on one model, each starting from what the previous one left. The
    // first does nothing because makeModel() has already restored "b"; the last leaves the
    // recognised "r" selected for the edit after the loop.
    const struct
    {
        const char* load;
        std::function<void()> run;
    } loads[] = {
        {"restoring the newest entry", [] {}},
        {"selecting an entry", [&] { m.noteSession().selectHistory(a); }},
        {"a new note", [&] { m.noteSession().newNote(); }},
        {"a recognition result", [&] {
             // The run just started is the last one, hence the index count() - 1. The ASSERT
             // inside this lambda leaves only the lambda, not the test.
             startRun();
             engines.succeed(engines.count() - 1, output(QStringLiteral("r")));
             ASSERT_TRUE(QTest::qWaitFor([&] { return m.latex() == QStringLiteral("r"); }, 2000));
         }},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.load);
        load.run();
        EXPECT_FALSE(m.noteSession().hasPendingSave());
    }

    // The entry edited here came from a recognition. An edit to it is saved in place like any
    // other, without the clock being advanced.
    type(QStringLiteral("r+k"));
    EXPECT_TRUE(m.noteSession().hasPendingSave());
    // Quitting flushes the waiting save at once.
    m.noteSession().flushPendingSave();
    EXPECT_FALSE(m.noteSession().hasPendingSave());
    EXPECT_EQ(history.items().first().latex, QStringLiteral("r+k"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已自动保存"));
}

// Whether there is anything to save is judged by the LaTeX alone. Here it still equals the stored
// "a", so the changed plain text is not written and "pa" stays in the entry.
TEST_F(NotesTest, SavingUnchangedTextWritesNothing)
{
    const HistoryItem entry = history.add(QStringLiteral("a"), QStringLiteral("pa"), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    // A marker text: any message from the save would replace it.
    m.setStatusMessage(QStringLiteral("原样"));
    m.setPlainText(QStringLiteral("changed plain text alone"));
    QSignalSpy saves(&history, &HistoryStore::itemsChanged);
    m.noteSession().saveCurrentNote();
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(m.statusMessage(), QStringLiteral("原样"));
    EXPECT_EQ(history.items().first().plainText, QStringLiteral("pa"));
    EXPECT_EQ(m.selectedHistoryID(), entry.id);
}

// A history that cannot be written: the status never says a note was saved, also after
// the failure was reported once and later saves fail without a word.
TEST_F(NotesTest, AFailedSaveIsNeverReportedAsSaved)
{
    AppModel& m = makeModel();
    m.noteSession().newNote();
    // The history file itself is replaced by a folder of the same name. Writing then fails
    // whatever the permissions are, and removing the folder is enough to make it work again.
    const QString file = stateDir.path() + QStringLiteral("/state/history.json");
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)); // a folder in its place
    QSignalSpy failures(&history, &HistoryStore::saveFailed);

    m.setLatex(QStringLiteral("a"));
    m.noteSession().saveCurrentNote();
    // The signal's first argument is the message for the user, and the status must show that same
    // text.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(m.statusMessage(), failures.first().first().toString());
    // Each text differs from the one before, so each call really tries to save. The signal count
    // stays at one while the status keeps showing the failure.
    for (const QString& text : {QStringLiteral("a+b"), QStringLiteral("a+b+c")}) {
        m.setLatex(text);
        m.noteSession().saveCurrentNote();
        EXPECT_EQ(m.statusMessage(), failures.first().first().toString()) << text.toStdString();
    }
    EXPECT_EQ(failures.count(), 1);

    // With the path free again the next save succeeds. The status is that of an update, not of a
    // new formula, because the note was already bound to an entry by the first save although the
    // file could not be written.
    ASSERT_TRUE(QDir(file).removeRecursively());
    m.setLatex(QStringLiteral("a+b+c+d"));
    m.noteSession().saveCurrentNote();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已自动保存"));
}

// Only a text of length zero counts as nothing to store. Three spaces are content and are kept as
// typed, without trimming.
TEST_F(NotesTest, BlankNoteIsStoredEmptyNoteIsNot)
{
    AppModel& m = makeModel();
    m.noteSession().newNote();
    m.noteSession().saveCurrentNote();
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_FALSE(m.selectedHistoryID());
    m.setLatex(QStringLiteral("   "));
    m.noteSession().saveCurrentNote();
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().latex, QStringLiteral("   "));
}

TEST_F(NotesTest, NoteOfVanishedEntryBecomesNewEntry)
{
    // A different engine label than the one for typed notes, so the check below can tell a new
    // entry from the old one brought back.
    const HistoryItem entry = history.add(QStringLiteral("a"), QString(), QStringLiteral("引擎"));
    AppModel& m = makeModel();
    // Removed behind the model's back after it was bound: the editor still holds the id of an
    // entry that is gone.
    history.remove(entry.id); // e.g. cleared elsewhere
    m.setLatex(QStringLiteral("a2"));
    m.noteSession().saveCurrentNote();
    ASSERT_EQ(history.items().size(), 1);
    // The save finds no entry to update and adds one with a fresh id, the typed-note label and the
    // selection moved to it, so the text is not lost.
    EXPECT_NE(history.items().first().id, entry.id);
    EXPECT_EQ(history.items().first().engine, QStringLiteral("手动编辑"));
    EXPECT_EQ(m.selectedHistoryID(), history.items().first().id);
}

TEST_F(NotesTest, SaveIsSuppressedWhileModelLoadsContent)
{
    // "b" is newer and therefore bound at start. Selecting "a" then really changes the text, which
    // is what makes latexChanged fire and call the hook.
    const HistoryItem a = history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    history.add(QStringLiteral("b"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    // An editor hook that saves at once on each change must not write while the model loads.
    QObject::connect(&m, &AppModel::latexChanged, &m, [&] { m.noteSession().saveCurrentNote(); });
    QSignalSpy saves(&history, &HistoryStore::itemsChanged);
    // The hook runs inside this call, while the editor is being switched from one entry to the
    // other. A save let through at that point could write one entry's text to the wrong place.
    m.noteSession().selectHistory(a);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(m.latex(), QStringLiteral("a"));
}

TEST_F(NotesTest, NewNoteStoresTypedNoteThenEmptiesEditor)
{
    AppModel& m = makeModel();
    m.noteSession().newNote();
    type(QStringLiteral("typed"));
    // The last argument is false, so the picture is shown but no recognition starts. It is there
    // to be cleared by newNote().
    m.setImage(picture(), LocalText::of(QStringLiteral("测试")), false);
    // The waiting save is carried out at once as part of this call and its timer dropped. Only
    // after that is the editor emptied, otherwise "typed" would be lost.
    m.noteSession().newNote();
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().latex, QStringLiteral("typed"));
    EXPECT_FALSE(m.selectedHistoryID());
    EXPECT_TRUE(m.latex().isEmpty());
    EXPECT_TRUE(m.plainText().isEmpty());
    EXPECT_TRUE(m.image().isNull());
    EXPECT_TRUE(m.imageSource().isEmpty());
    EXPECT_EQ(m.lastEngineName(), QStringLiteral("手动编辑"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("新公式：输入后自动保存"));
    EXPECT_FALSE(m.noteSession().hasPendingSave()); // the cancelled auto-save stays cancelled
    EXPECT_EQ(history.items().size(), 1);
}

TEST_F(NotesTest, SelectingSavesOtherNoteAndLoadsEntry)
{
    // Added first, so `typed` is the newest entry, at index 0 and bound when the model starts.
    const HistoryItem withPicture = history.add(QStringLiteral("p"), QStringLiteral("pp"), QStringLiteral("快速识别"), picture());
    const HistoryItem typed = history.add(QStringLiteral("t"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    type(QStringLiteral("t2"));
    m.noteSession().selectHistory(withPicture);
    EXPECT_EQ(history.items().at(0).latex, QStringLiteral("t2")); // saved before switching
    EXPECT_EQ(m.selectedHistoryID(), withPicture.id);
    EXPECT_EQ(m.latex(), QStringLiteral("p"));
    EXPECT_EQ(m.plainText(), QStringLiteral("pp"));
    EXPECT_EQ(m.lastEngineName(), QStringLiteral("快速识别"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已载入这条公式"));
    // The picture is read off the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.image().isNull(); }, 10000));
    EXPECT_EQ(m.imageSource(), QStringLiteral("快速识别 识别"));
    // Named in the language in force when shown, not in the one of its coming.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(m.imageSource(), QStringLiteral("Fast Recognition"));
    // The language store is shared by the whole process, so it is set back for the tests that
    // follow.
    L10nStore::shared().set(ResolvedLanguage::zhHans);

    // An entry without a picture must clear the one shown before, or the old picture would stand
    // beside the wrong formula.
    m.noteSession().selectHistory(typed);
    EXPECT_TRUE(m.image().isNull());
    EXPECT_TRUE(m.imageSource().isEmpty());
}

// Selecting the entry that is already bound works as a revert: the unsaved edit is dropped,
// whereas selecting another entry saves it first.
TEST_F(NotesTest, ReselectingBoundEntryReloadsWithoutSaving)
{
    const HistoryItem entry = history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    type(QStringLiteral("a-edited"));
    m.noteSession().selectHistory(entry);
    EXPECT_EQ(m.latex(), QStringLiteral("a"));
    clock.advance(AppModel::saveDelay); // whatever is still due runs first
    EXPECT_EQ(history.items().first().latex, QStringLiteral("a"));
}

// Three deletions in a row on the same model, each relying on the state left by the one before.
TEST_F(NotesTest, DeletingEntries)
{
    const HistoryItem oldest = history.add(QStringLiteral("1"), QString(), QStringLiteral("手动编辑"));
    const HistoryItem middle = history.add(QStringLiteral("2"), QString(), QStringLiteral("手动编辑"));
    const HistoryItem newest = history.add(QStringLiteral("3"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    ASSERT_EQ(m.selectedHistoryID(), newest.id);

    // Not the one being edited: the editor keeps its note.
    type(QStringLiteral("3 edited"));
    m.noteSession().deleteHistory(oldest);
    EXPECT_EQ(m.latex(), QStringLiteral("3 edited"));
    EXPECT_EQ(m.selectedHistoryID(), newest.id);

    // The one being edited: the newest remaining entry, nothing saved or added.
    m.noteSession().deleteHistory(newest);
    // "3 edited" went with its entry. Saving it while switching would have brought a second entry
    // into the list.
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(m.selectedHistoryID(), middle.id);
    EXPECT_EQ(m.latex(), QStringLiteral("2"));
    EXPECT_FALSE(m.noteSession().hasPendingSave());
    EXPECT_EQ(history.items().size(), 1);

    // The last one, right after an edit: an empty editor, the engine label kept, and the
    // edit's save gone with its entry.
    m.setLastEngineName(QStringLiteral("保留"));
    type(QStringLiteral("2 edited"));
    m.noteSession().deleteHistory(middle);
    EXPECT_FALSE(m.noteSession().hasPendingSave());
    // A save still due here would find its entry gone and add the text as a new one, so the clock
    // is moved past the delay before the history is checked.
    clock.advance(AppModel::saveDelay);
    EXPECT_TRUE(history.items().isEmpty());
    EXPECT_FALSE(m.selectedHistoryID());
    EXPECT_TRUE(m.latex().isEmpty());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("空空的，新建一条吧"));
    EXPECT_EQ(m.lastEngineName(), QStringLiteral("保留"));
}

TEST_F(NotesTest, RemoveImageDeletesRecognisedEntryButKeepsTypedNote)
{
    const HistoryItem typed = history.add(QStringLiteral("typed"), QString(), QStringLiteral("手动编辑"));
    const HistoryItem recognised = history.add(QStringLiteral("rec"), QString(), QStringLiteral("快速识别"), picture());
    // Taken while the entry still exists, since the file is looked for again after the entry has
    // been deleted.
    const QString picturePath = history.imagePath(recognised);
    ASSERT_TRUE(QFile::exists(picturePath));
    AppModel& m = makeModel();

    // The recognised entry is the newest and so the bound one. Removing its picture deletes the
    // entry together with its file and leaves the editor unbound; the older entry is not selected
    // in its place.
    m.removeImage();
    EXPECT_FALSE(QFile::exists(picturePath));
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().id, typed.id);
    EXPECT_FALSE(m.selectedHistoryID());
    EXPECT_TRUE(m.latex().isEmpty());
    EXPECT_TRUE(m.image().isNull());
    EXPECT_EQ(m.lastEngineName(), QStringLiteral("手动编辑"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已清除图片和公式"));

    // For a typed note the same call only empties the editor; its entry stays in the history.
    m.noteSession().selectHistory(typed);
    m.removeImage();
    EXPECT_EQ(history.items().size(), 1);
    EXPECT_TRUE(m.latex().isEmpty());
}

TEST_F(NotesTest, RemoveImageDuringRunKeepsSelectedEntry)
{
    const HistoryItem recognised = history.add(QStringLiteral("rec"), QString(), QStringLiteral("快速识别"), picture());
    AppModel& m = makeModel();
    // The picture on show now belongs to the run, not to the entry still selected. Removing it
    // ends the run and must leave that entry alone.
    startRun();
    m.removeImage();
    EXPECT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().id, recognised.id);
}

// The flag passed to copyLatex() decides whether the copy is announced: true copies without a
// word, false also sets the status.
TEST_F(NotesTest, CopyLatex)
{
    AppModel& m = makeModel();
    m.setStatusMessage(QStringLiteral("原样"));
    // Seeded with a known text, so that an untouched clipboard can be told from one overwritten
    // with an empty formula.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    m.exporter().copyLatex(true); // empty formula: nothing at all
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("原样"));

    m.setLatex(QStringLiteral("e^{i\\pi}"));
    m.exporter().copyLatex(true);
    EXPECT_EQ(clipboardText(), QStringLiteral("e^{i\\pi}"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("原样"));
    m.exporter().copyLatex(false);
    EXPECT_EQ(m.statusMessage(), QStringLiteral("LaTeX 已复制"));
}

} // namespace
