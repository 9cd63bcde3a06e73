/*
 * Turns a formula coming from Word into the note in the editor. A selection is read and converted
 * on the thread pool, then lands in applyImportedSelection(), which copies the LaTeX or passes it
 * to loadFormulaFromWord(); a round-trip link takes its own path through applyRoundTrip(). Both
 * loading paths have the session save the current note before they search the history or add to
 * it. The two import counters decide which pool result may land.
 */
#include "model/WordFormulaImport.h"

#include "core/FutureWatch.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "formats/OMMLImport.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "model/NoteOnScreen.h"
#include "model/NoteSession.h"
#include "stores/HistoryStore.h"
#include "word/AddinState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Larger selection files than this are not read.
constexpr qint64 maxSelectionBytes = 64LL * 1024 * 1024;

// What the Word tab's selection file gave, worked out off the main thread.
struct SelectionImport
{
    bool hasMath = false;                  // the file was there, UTF-8, with a formula element
    // Set only together with hasMath. It may still hold empty LaTeX, which the caller reports as a
    // failed conversion.
    std::optional<OMMLImport::Outcome> outcome;
};

SelectionImport importSelection()
{
    SelectionImport result;
    // A link left in the shared folder could name any file the user can read: not followed.
    const auto xml = RegularFile::loadText(WordBridge::ribbonInboxDirectory() + QStringLiteral("/word-selection.xml"),
                                           maxSelectionBytes, RegularFile::Links::refuse);
    if (!xml || !OMMLImport::containsMath(*xml))
        return result;
    result.hasMath = true;
    result.outcome = OMMLImport::outcome(*xml);
    return result;
}

// Returns the first entry whose LaTeX matches exactly, or null. The pointer leads into the list
// passed in, so callers copy the entry at once and do not keep the pointer.
const HistoryItem* firstWithLatex(const QList<HistoryItem>& items, const QString& latex)
{
    for (const HistoryItem& item : items) {
        if (item.latex == latex)
            return &item;
    }
    return nullptr;
}

} // namespace

WordFormulaImport::WordFormulaImport(const NoteOnScreen& note, HistoryStore& history, NoteSession& session,
                                     QObject* parent)
    : QObject(parent), m_note(note), m_history(history), m_session(session)
{
}

void WordFormulaImport::applyWordSelection(bool copyOnly)
{
    // The file and its conversion are outside input of any size: both run on the thread
    // pool, and only the newest request is applied, back on the main thread.
    const quint64 serial = ++m_import;
    // With two quick requests m_import goes from 1 to 2: the first result carries serial 1 and is
    // dropped, the second lands. Each request keeps its own copyOnly.
    whenFinished(this, QtConcurrent::run(&importSelection), [this, serial, copyOnly](const QFuture<SelectionImport>& done) {
        if (serial != m_import)
            return;
        // Recorded before the result is applied, so isImporting() is already false when the
        // signals below go out. A dropped result leaves it alone, because the newer request is
        // still due.
        m_importLanded = serial;
        // A task that gave no result counts as a selection without a formula, so the user still
        // gets a status line.
        const SelectionImport imported = resultOf(done).value_or(SelectionImport{});
        applyImportedSelection(imported.hasMath, imported.outcome, copyOnly);
    });
}

void WordFormulaImport::applyImportedSelection(bool hasMath, const std::optional<OMMLImport::Outcome>& outcome,
                                               bool copyOnly)
{
    if (!hasMath) {
        emit status(L(QStringLiteral("没有收到 Word 传来的公式——先在 Word 里选中一个公式再点")));
        return;
    }
    // A formula element was there but gave no LaTeX. This is an alert, unlike the status line
    // above, which only asks the user to select something first.
    if (!outcome || outcome->latex.isEmpty()) {
        emit alert(L(QStringLiteral("没能把选中的公式转成 LaTeX")));
        return;
    }
    // Copying ends here: the note, the history and the editor stay untouched, so nothing needs
    // saving first.
    if (copyOnly) {
        QGuiApplication::clipboard()->setText(outcome->latex);
        emit status(L(QStringLiteral("已复制 ") + QString::number(outcome->formulaCount)
                      + QStringLiteral(" 条公式的 LaTeX")));
        return;
    }

    loadFormulaFromWord(outcome->latex,
                        L(QStringLiteral("已从 Word 取回选中公式；改完点选项卡里的「插入当前公式」放回光标处")));
}

void WordFormulaImport::loadFormulaFromWord(const QString& latex, const QString& said)
{
    m_session.saveBeforeReplacing();
    if (const HistoryItem* found = firstWithLatex(m_history.items(), latex)) {
        // The formula as Word gave it; the engine label and the quality badge stay as they were.
        HistoryItem item = *found;
        // Changes only the local copy handed to the editor; the entry in the history is not
        // written here.
        item.plainText = latex;
        m_session.putInEditor(item, {NoteSession::EntryPicture::stored, m_note.engineName, false});
    } else {
        const HistoryItem item = m_history.add(latex, latex, L(QStringLiteral("来自 Word")));
        // The new entry was added without a picture, so the editor is told there is none.
        m_session.putInEditor(item, {NoteSession::EntryPicture::none});
    }
    emit alert(std::nullopt);
    emit status(said);
}

void WordFormulaImport::applyRoundTrip(const RoundTrip& link)
{
    m_session.saveBeforeReplacing();

    std::optional<HistoryItem> match;
    // Only tells the log which of the two searches found the entry.
    bool byID = false;
    // The id is tried first because several entries may share the same LaTeX. When it matches,
    // that entry is loaded as the history holds it, even if its LaTeX differs from the link's.
    if (link.historyID) {
        for (const HistoryItem& item : m_history.items()) {
            if (item.id == *link.historyID) {
                match = item;
                byID = true;
                break;
            }
        }
    }
    // Reached when the link has no id or no entry carries it any longer; equal LaTeX then avoids
    // storing a duplicate.
    if (!match) {
        if (const HistoryItem* found = firstWithLatex(m_history.items(), link.latex))
            match = *found;
    }

    if (!match) {
        WordBridge::log(QStringLiteral("回环没命中历史，落成一条新笔记"));
        // The link's engine label is kept on the new entry; a missing or empty one is replaced by
        // a label saying it came from Word.
        const QString engine = link.engine && !link.engine->isEmpty() ? *link.engine : L(QStringLiteral("来自 Word"));
        const HistoryItem item = m_history.add(link.latex, link.latex, engine);
        m_session.putInEditor(item, {NoteSession::EntryPicture::none});
        emit alert(std::nullopt);
        emit status(L(QStringLiteral("已从 Word 取回公式，并存成一条新记录；改完再插入")));
        return;
    }

    WordBridge::log(QStringLiteral("回环命中历史：") + HistoryItem::idText(match->id).left(8) + QStringLiteral("（按")
                    + (byID ? QStringLiteral(" id") : QStringLiteral(" LaTeX 内容")) + QStringLiteral("匹配）"));
    m_session.selectHistory(*match);
    emit alert(std::nullopt);
    emit status(L(QStringLiteral("已从 Word 取回公式，右侧已切到这一条；改完再插入，Word 里原来那条记得删")));
}
