#pragma once

#include "core/Models.h"
#include "l10n/LocalText.h"
#include "model/StatusTone.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class HistoryStore;
class Scheduler;
struct NoteOnScreen;

// Keeps the note in the editor bound to its history entry and saved: the debounced save
// after an edit (flushed when the program quits), a new note, selecting and deleting
// entries, the note that goes with a removed picture, and the one way an entry is put into
// the editor, whoever brings it (the history, a recognition, Word, a link).
//
// It reads the note through `note` and changes it only through its signals, which the
// model applies at once, in the order they come. Main thread only.
class NoteSession : public QObject
{
    Q_OBJECT

public:
    // While one lives, the note is being replaced whole: its edits schedule no save.
    class ContentLoad
    {
    public:
        explicit ContentLoad(NoteSession& session) : m_session(session), m_was(session.m_isLoadingContent)
        {
            m_session.m_isLoadingContent = true;
        }
        ~ContentLoad() { m_session.m_isLoadingContent = m_was; }
        ContentLoad(const ContentLoad&) = delete;
        ContentLoad& operator=(const ContentLoad&) = delete;

    private:
        NoteSession& m_session;
        bool m_was;
    };

    // The picture an entry put into the editor comes with.
    enum class EntryPicture {
        stored, // its own, read from the history off the main thread
        kept,   // the one shown stays (it is the entry's input)
        none,
    };
    // What an entry put into the editor shows beside its text.
    struct EntryShown
    {
        EntryPicture picture = EntryPicture::stored;
        // The engine shown with it; none: the entry's own label.
        std::optional<QString> engineName;
        // The picture's quality is measured again (with the picture shown, or none).
        bool measure = true;
    };

    static constexpr std::chrono::milliseconds saveDelay{300};

    // `history` and `note` must outlive the session; the save waits on `scheduler`.
    NoteSession(HistoryStore& history, const NoteOnScreen& note, std::shared_ptr<Scheduler> scheduler,
                QObject* parent = nullptr);

    bool isLoadingContent() const { return m_isLoadingContent; }

    // The newest history entry, with its picture, as the program starts.
    void restoreNewest();

    // Puts `item` into the editor as the note: its id, its text and what `shown` says.
    // Nothing is saved; the caller saves the note it replaces first.
    void putInEditor(const HistoryItem& item, const EntryShown& shown);

    // Saves once the edits have paused for saveDelay; a running wait starts over.
    void scheduleSave();
    bool hasPendingSave() const;
    void flushPendingSave();
    // Drops the waiting save and saves now: the note is about to be replaced.
    void saveBeforeReplacing();
    // Writes the note into its entry when the text changed, or stores a note not yet bound
    // as a new entry; nothing while the note is being replaced.
    void saveCurrentNote();

    void newNote();
    void selectHistory(const HistoryItem& item);
    // Deletes an entry; a save still waiting for it ends with it.
    void deleteHistory(const HistoryItem& item);
    // Deletes every entry, with the save still waiting for the note: the history stays
    // empty until the next edit. The note stays in the editor, bound to nothing.
    void clearHistory();
    // Clears the note with the picture. The entry that holds the picture goes too, unless
    // it is a recognition's input that was still running (`runAbandoned`).
    void removeImage(bool runAbandoned);

signals:
    // The note's parts, changed in this order when an entry is put in.
    void boundTo(const std::optional<QUuid>& historyID);
    void textChanged(const QString& latex, const QString& plainText);
    void engineShown(const QString& name);
    // `picture` null: none.
    void pictureShown(const QImage& picture, const LocalText& source);
    // The picture's quality is to be measured again (none when there is no picture).
    void qualityOutdated();
    void status(const QString& text, StatusTone tone = StatusTone::normal);

private:
    // Shows no picture, then the entry's own once it has been read off the main thread,
    // unless by then the note is another entry's or another picture is shown. The picture
    // file lies in the state folder: outside input, which the main thread never waits on.
    void showPictureOf(const HistoryItem& item);
    void clearNoteAndPicture();
    // The entry the note is bound to, while the history still holds it.
    const HistoryItem* boundEntry() const;
    QString savedOr(const QString& saved) const;

    void cancelPendingSave() { m_savePending = false; }

    HistoryStore& m_history;
    const NoteOnScreen& m_note;
    std::shared_ptr<Scheduler> m_scheduler;
    // Each edit starts the wait over: only the step of the newest wait saves.
    quint64 m_saveWait = 0;
    bool m_savePending = false;
    bool m_isLoadingContent = false;
    // Each picture asked for replaces the one before: only the newest lands.
    quint64 m_pictureLoad = 0;
};
