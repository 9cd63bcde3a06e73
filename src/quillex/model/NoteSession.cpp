/*
 * Turns edits and history actions into writes to the history store and into signals that rewrite
 * the note. The session keeps no copy of the note: each signal is applied at once, so m_note
 * already holds the new value on the next line. A ContentLoad brackets a whole replacement and
 * makes saveCurrentNote() return early, so the old note has to be saved before one is opened. The
 * counters m_saveWait and m_pictureLoad let a late timer step or picture read see that a newer one
 * has replaced it.
 */
#include "model/NoteSession.h"

#include "core/FutureWatch.h"
#include "core/Scheduler.h"
#include "l10n/L10n.h"
#include "model/NoteOnScreen.h"
#include "stores/HistoryStore.h"

#include <algorithm>

NoteSession::NoteSession(HistoryStore& history, const NoteOnScreen& note, std::shared_ptr<Scheduler> scheduler,
                         QObject* parent)
    : QObject(parent), m_history(history), m_note(note), m_scheduler(std::move(scheduler))
{
}

void NoteSession::restoreNewest()
{
    if (m_history.items().isEmpty())
        return;
    putInEditor(m_history.items().first(), {});
    emit status(L(QStringLiteral("已载入最近一条识别结果")));
}

void NoteSession::putInEditor(const HistoryItem& item, const EntryShown& shown)
{
    // Between the next two signals the note has the new id but still the old text; a save at that
    // point would write the old text into this entry.
    ContentLoad load(*this);
    emit boundTo(item.id);
    emit textChanged(item.latex, item.plainText);
    emit engineShown(shown.engineName.value_or(item.engineLabel()));
    switch (shown.picture) {
    case EntryPicture::stored:
        showPictureOf(item);
        break;
    case EntryPicture::kept:
        break;
    case EntryPicture::none:
        // A read begun for an earlier entry must not land on a note without a picture.
        ++m_pictureLoad;
        emit pictureShown(QImage(), LocalText());
        break;
    }
    if (shown.measure)
        emit qualityOutdated();
}

void NoteSession::showPictureOf(const HistoryItem& item)
{
    const quint64 load = ++m_pictureLoad;
    emit pictureShown(QImage(), LocalText());
    // Copied, since the item may be gone from the store's list when the read finishes.
    const QUuid id = item.id;
    const QString engine = item.engine;
    whenFinished(this, m_history.loadImage(item), [this, load, id, engine](const QFuture<QImage>& done) {
        // The counter catches a newer request, the id a note rebound or unbound without one, as
        // clearHistory() does, and the last test a picture that came from elsewhere.
        if (load != m_pictureLoad || m_note.historyID != id || !m_note.picture.isNull())
            return;
        const QImage picture = resultOf(done).value_or(QImage());
        if (picture.isNull())
            return;
        ContentLoad loading(*this);
        emit pictureShown(picture, LocalText([engine] { return HistoryItem::engineLabel(engine) + L(QStringLiteral(" 识别")); }));
        emit qualityOutdated();
    });
}

void NoteSession::scheduleSave()
{
    m_savePending = true;
    const quint64 wait = ++m_saveWait;
    m_scheduler->after(saveDelay, this, [this, wait] {
        // Edits at 0 and 200 ms give waits 1 and 2: the step at 300 ms finds m_saveWait at 2 and
        // returns, the one at 500 ms saves. Cancelling only drops the flag, which a later edit
        // sets again, so the number is needed too.
        if (!m_savePending || wait != m_saveWait)
            return; // cancelled, or an edit since started the wait over
        m_savePending = false;
        saveCurrentNote();
    });
}

bool NoteSession::hasPendingSave() const
{
    return m_savePending;
}

void NoteSession::flushPendingSave()
{
    if (m_savePending)
        saveBeforeReplacing();
    // What a full disk kept from the file goes out now if it can: quitting is the last chance.
    m_history.retryFailedSave();
}

void NoteSession::saveBeforeReplacing()
{
    cancelPendingSave();
    saveCurrentNote();
}

const HistoryItem* NoteSession::boundEntry() const
{
    if (!m_note.historyID)
        return nullptr;
    const QList<HistoryItem>& items = m_history.items();
    const auto bound = std::find_if(items.begin(), items.end(),
                                    [&](const HistoryItem& item) { return item.id == *m_note.historyID; });
    // Points into the store's list, so it holds only until the history next changes.
    return bound != items.end() ? &*bound : nullptr;
}

// The status after a save: `saved`, unless history.json could not be written; that is
// reported once by an alert, and the status must not claim otherwise afterwards.
QString NoteSession::savedOr(const QString& saved) const
{
    const QString failure = m_history.saveFailure();
    return failure.isEmpty() ? saved : failure;
}

void NoteSession::saveCurrentNote()
{
    if (m_isLoadingContent)
        return;
    const QString text = m_note.latex;

    // A note whose entry has left the history falls through and is stored as a new one. Emptied
    // text is written to a bound entry but never starts one.
    if (const HistoryItem* bound = boundEntry()) {
        if (bound->latex != text) {
            const QUuid id = bound->id; // the store rewrites its list
            m_history.setContent(id, text, m_note.plainText);
            emit status(savedOr(L(QStringLiteral("已自动保存"))));
        }
        return;
    }

    if (!text.isEmpty()) {
        const HistoryItem entry = m_history.add(text, m_note.plainText, L(QStringLiteral("手动编辑")));
        // Bound at once, so the next save updates this entry instead of adding another.
        emit boundTo(entry.id);
        emit engineShown(entry.engineLabel());
        emit status(savedOr(L(QStringLiteral("已保存为新公式"))));
    }
}

void NoteSession::clearNoteAndPicture()
{
    ++m_pictureLoad;
    // Unbound before the text is emptied, so no save can write the empty text into the old entry.
    emit boundTo(std::nullopt);
    emit textChanged(QString(), QString());
    emit pictureShown(QImage(), LocalText());
    // Without a picture: no quality, and a measurement still running is dropped.
    emit qualityOutdated();
}

void NoteSession::newNote()
{
    // Must come before the ContentLoad below, under which nothing would be saved.
    saveBeforeReplacing();
    {
        ContentLoad load(*this);
        clearNoteAndPicture();
        emit engineShown(L(QStringLiteral("手动编辑")));
    }
    emit status(L(QStringLiteral("新公式：输入后自动保存")));
}

void NoteSession::selectHistory(const HistoryItem& item)
{
    if (m_note.historyID != item.id)
        saveBeforeReplacing();
    putInEditor(item, {});
    emit status(L(QStringLiteral("已载入这条公式")));
}

void NoteSession::deleteHistory(const HistoryItem& item)
{
    const QUuid id = item.id;
    m_history.remove(id);
    // Deleting another entry leaves the note and its waiting save alone.
    if (m_note.historyID != id)
        return;

    // The note goes with its entry: nothing is saved, whatever is left.
    cancelPendingSave();
    if (m_history.items().isEmpty()) {
        {
            ContentLoad load(*this);
            clearNoteAndPicture();
        }
        emit status(L(QStringLiteral("空空的，新建一条吧")));
        return;
    }
    putInEditor(m_history.items().first(), {});
    emit status(L(QStringLiteral("已载入这条公式")));
}

void NoteSession::clearHistory()
{
    // A save still waiting would bring the note back as the one entry left.
    cancelPendingSave();
    m_history.clear();
    emit boundTo(std::nullopt);
}

void NoteSession::removeImage(bool runAbandoned)
{
    cancelPendingSave();
    if (!runAbandoned) {
        const HistoryItem* bound = boundEntry();
        // An entry without a picture file stays in the history; only the editor is cleared.
        if (bound && bound->imageFile) {
            const QUuid id = bound->id; // the store rewrites its list
            m_history.remove(id);
        }
    }

    clearNoteAndPicture();
    emit engineShown(L(QStringLiteral("手动编辑")));
    emit status(L(QStringLiteral("已清除图片和公式")));
}
