// Formulas brought back from Word: the Word tab's selection file and round-trip links.

#include "ModelFixture.h"

#include "core/Log.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "model/WordFormulaImport.h"
#include "word/AddinState.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// The formula sits inside a document, body and paragraph here, while twoEquations puts its
// formulas directly under the root. Between them the tests show that the import does not depend on
// where in the XML the math stands.
const char* oneEquation = R"(<w:document xmlns:w="w" xmlns:m="m"><w:body><w:p>
<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></w:p></w:body></w:document>)";

const char* twoEquations = R"(<root xmlns:m="m"><m:oMath><m:r><m:t>a</m:t></m:r></m:oMath>
<m:oMath><m:r><m:t>b</m:t></m:r></m:oMath></root>)";

// Each test starts without a selection file or a log. A test then puts a file in the ribbon inbox
// with writeSelection(), runs the import to its end with apply() and checks the model, the
// history, the clipboard or the log. The round-trip tests skip the inbox and hand a RoundTrip to
// the model directly.
class WordImportTest : public ModelFixture
{
protected:
    WordImportTest()
    {
        QDir(WordBridge::ribbonInboxDirectory()).removeRecursively();
        QFile::remove(WordBridge::logPath());
    }

    // An ASSERT here returns from this helper and not from the calling test, and it compiles
    // because the helper returns void. The file is closed when f goes out of scope, so the whole
    // content is on disk before a caller starts the import.
    static void writeSelection(const QByteArray& xml)
    {
        // The constructor removed this directory, and opening the file for writing would not
        // create it.
        QDir().mkpath(WordBridge::ribbonInboxDirectory());
        QFile f(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }

    // The import runs off the main thread; this waits for it to land.
    static void apply(AppModel& m, bool copyOnly)
    {
        m.wordImport().applyWordSelection(copyOnly);
        // qWaitFor keeps the event loop turning, which a result handed back to the main thread
        // needs. The wait relies on isImporting() being true as soon as the request returns;
        // otherwise it would end at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.wordImport().isImporting(); }, 10000));
    }

    // A missing log reads as an empty string, so a check that the log contains something fails in
    // the ordinary way.
    static QString log()
    {
        QFile f(WordBridge::logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(WordImportTest, SelectionHintsWhenNothingUsableCameFromWord)
{
    // No selection file has been written yet, so the first request meets an absent file.
    AppModel& m = makeModel();
    apply(m, false);
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));

    // Well-formed XML without math, this time in copy mode: both modes give the same hint.
    writeSelection("<root><p>no math here</p></root>");
    apply(m, true);
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));

    // The bytes ff and fe cannot occur in UTF-8 and the tag is not closed. Input that cannot be
    // parsed is expected to give the hint, not an error.
    writeSelection("\xff\xfe<bad");
    apply(m, false);
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));

    // A link in place of the file is not followed to what it names.
    const QString outside = TestEnvironment::root() + QStringLiteral("/outside-selection.xml");
    TestFiles::write(outside, oneEquation);
    const QString selection = WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml");
    // The link cannot be created while a file of that name exists.
    QFile::remove(selection);
    ASSERT_TRUE(QFile::link(outside, selection));
    apply(m, false);
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));
    // The target holds a valid formula, so following the link would have loaded x.
    EXPECT_NE(m.latex(), QStringLiteral("x"));
    // The link has to go before the next writeSelection(), which would otherwise write through it
    // into the outside file.
    QFile::remove(selection);

    // Math that converts to nothing is an error; the history is untouched.
    writeSelection(R"(<root xmlns:m="m"><m:oMath/></root>)");
    const qsizetype before = history.items().size();
    apply(m, false);
    EXPECT_EQ(m.errorMessage(), L(QStringLiteral("没能把选中的公式转成 LaTeX")));
    EXPECT_EQ(history.items().size(), before);
}

TEST_F(WordImportTest, CopyPutsAllFormulasOnTheClipboardAndCountsThem)
{
    AppModel& m = makeModel();
    writeSelection(twoEquations);
    apply(m, true);
    // Two formulas become one text, joined in an aligned environment, while the status still
    // counts them as 2.
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("aligned"))) << clipboardText().toStdString();
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("已复制 2 条公式的 LaTeX")));
    EXPECT_TRUE(history.items().isEmpty());
    // The file stays for the next request.
    EXPECT_TRUE(QFile::exists(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml")));
}

TEST_F(WordImportTest, EditSelectsAKnownFormulaWithItsPictureOrStoresANewOne)
{
    AppModel& m = makeModel();
    writeSelection(oneEquation);
    apply(m, false);
    ASSERT_EQ(history.items().size(), 1);
    // A copy, so it stays valid when the history grows below.
    const HistoryItem fromWord = history.items().first();
    EXPECT_EQ(fromWord.latex, QStringLiteral("x"));
    EXPECT_EQ(fromWord.engine, L(QStringLiteral("来自 Word")));
    EXPECT_EQ(m.selectedHistoryID(), fromWord.id);
    EXPECT_EQ(m.latex(), QStringLiteral("x"));
    EXPECT_EQ(m.lastEngineName(), fromWord.engineLabel());
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("已从 Word 取回选中公式；改完点选项卡里的「插入当前公式」放回光标处")));

    // A formula recognised from a picture earlier: selected with its picture, no duplicate.
    m.noteSession().newNote();
    const HistoryItem recognised = history.add(QStringLiteral("y"), QStringLiteral("y"), QStringLiteral("Texo"), picture());
    // A marker value: selecting a known entry must leave the engine name as it was, which is
    // checked at the end.
    m.setLastEngineName(QStringLiteral("shown before"));
    // Swapping x for y makes the selection equal to the entry just added. The count therefore
    // stays at 2: the x from Word and the recognised y.
    writeSelection(QByteArray(oneEquation).replace("<m:t>x</m:t>", "<m:t>y</m:t>"));
    apply(m, false);
    EXPECT_EQ(history.items().size(), 2);
    EXPECT_EQ(m.selectedHistoryID(), recognised.id);
    // The picture may arrive after the import has finished, so it gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.image().isNull(); }, 10000));
    EXPECT_EQ(m.imageSource(), recognised.engineLabel() + L(QStringLiteral(" 识别")));
    EXPECT_EQ(m.lastEngineName(), QStringLiteral("shown before"));
    EXPECT_FALSE(m.errorMessage().has_value());
}

TEST_F(WordImportTest, SelectionIsConvertedOffTheMainThreadAndTheNewestRequestWins)
{
    AppModel& m = makeModel();
    writeSelection(twoEquations);
    // Both requests are made without a turn of the event loop between them. They differ in mode,
    // so the outcome shows which one was carried out: the first would fill the clipboard, the
    // second the editor.
    m.wordImport().applyWordSelection(true);
    m.wordImport().applyWordSelection(false);
    // Nothing is read or converted on the main thread.
    EXPECT_TRUE(m.wordImport().isImporting());
    EXPECT_TRUE(m.latex().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.wordImport().isImporting(); }, 10000));
    EXPECT_TRUE(m.latex().contains(QStringLiteral("aligned"))) << m.latex().toStdString();
    // The copy asked for first was overtaken: the clipboard stays as it was.
    EXPECT_TRUE(clipboardText().isEmpty());

    // A selection file that is no regular file is not waited on.
    QFile::remove(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml"));
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here.
    // An import that tried it would still be running when the wait in apply() gives up.
    ASSERT_EQ(::mkfifo(QFile::encodeName(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml")).constData(), 0600), 0);
    apply(m, true);
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));
}

TEST_F(WordImportTest, RoundTripMatchesByIdThenByLatexElseStoresANewEntry)
{
    AppModel& m = makeModel();
    const HistoryItem older = history.add(QStringLiteral("a+b"), QStringLiteral("a+b"), QStringLiteral("Texo"));
    const HistoryItem newer = history.add(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("Texo"));

    // The link's text matches no entry, so the id alone can find this one. The entry is also not
    // the newest, which rules out a hit by mere position.
    RoundTrip byId{QStringLiteral("edited in Word"), false, older.id, QStringLiteral("Texo")};
    m.wordImport().applyRoundTrip(byId);
    EXPECT_EQ(m.selectedHistoryID(), older.id);
    EXPECT_EQ(m.latex(), QStringLiteral("a+b")); // the stored entry is loaded
    EXPECT_TRUE(log().contains(QStringLiteral("回环命中历史：") + HistoryItem::idText(older.id).left(8) + QStringLiteral("（按 id匹配）")));
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("已从 Word 取回公式，右侧已切到这一条；改完再插入，Word 里原来那条记得删")));

    // An id that is gone: matched by its LaTeX.
    RoundTrip byLatex{QStringLiteral("c"), true, QUuid::createUuid(), std::nullopt};
    // The id was freshly made and belongs to no entry, so the lookup goes on to the text "c".
    m.wordImport().applyRoundTrip(byLatex);
    EXPECT_EQ(m.selectedHistoryID(), newer.id);
    EXPECT_TRUE(log().contains(QStringLiteral("（按 LaTeX 内容匹配）")));
    EXPECT_EQ(history.items().size(), 2);

    // Nothing matches: a new entry, labelled with the link's engine, or "from Word" when empty.
    m.wordImport().applyRoundTrip(RoundTrip{QStringLiteral("\\sqrt{2}"), false, std::nullopt, QStringLiteral("AI")});
    ASSERT_EQ(history.items().size(), 3);
    // New entries go to the front, so first() is the one just stored.
    EXPECT_EQ(history.items().first().engine, QStringLiteral("AI"));
    EXPECT_EQ(m.selectedHistoryID(), history.items().first().id);
    EXPECT_EQ(m.latex(), QStringLiteral("\\sqrt{2}"));
    EXPECT_TRUE(m.image().isNull());
    EXPECT_TRUE(log().contains(QStringLiteral("回环没命中历史，落成一条新笔记")));
    EXPECT_EQ(m.statusMessage(), L(QStringLiteral("已从 Word 取回公式，并存成一条新记录；改完再插入")));

    // The engine is present but empty here, unlike std::nullopt, and gets the same label as a
    // formula from the selection file.
    m.wordImport().applyRoundTrip(RoundTrip{QStringLiteral("y"), false, std::nullopt, QString()});
    EXPECT_EQ(history.items().first().engine, L(QStringLiteral("来自 Word")));
}

TEST_F(WordImportTest, RoundTripSavesTheNoteBeingEditedFirst)
{
    AppModel& m = makeModel();
    m.noteSession().newNote();
    m.setLatex(QStringLiteral("typed but not yet saved"));
    m.wordImport().applyRoundTrip(RoundTrip{QStringLiteral("z"), false, std::nullopt, std::nullopt});
    // The order shows the sequence: the typed note was stored first and so sits behind the link's
    // formula.
    ASSERT_EQ(history.items().size(), 2);
    EXPECT_EQ(history.items().at(1).latex, QStringLiteral("typed but not yet saved"));
    EXPECT_EQ(history.items().at(0).latex, QStringLiteral("z"));
    // The debounced save of the typed note does not fire later over the loaded link.
    EXPECT_FALSE(model->noteSession().hasPendingSave());
    // A save still waiting would show up after this as a changed count or as different text in the
    // editor.
    settle();
    EXPECT_EQ(history.items().size(), 2);
    EXPECT_EQ(m.latex(), QStringLiteral("z"));
}
