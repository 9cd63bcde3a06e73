#pragma once

#include "core/Models.h"

#include <QObject>
#include <QString>

#include <memory>

class AppModel;
class Scheduler;

// Keeps the note in the editor bound to its history entry and saved: the debounced save
// after an edit (flushed when the program quits), a new note, selecting and deleting
// entries, and the note that goes with a removed picture. Main thread only; owned by the
// model, whose state it changes through the model's setters.
class NoteSession : public QObject
{
    Q_OBJECT

public:
    // While one lives, the model itself is replacing the note: its edits schedule no save.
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

    // `model` must outlive the session (the model owns it); the save waits on `scheduler`.
    NoteSession(AppModel& model, std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);

    bool isLoadingContent() const { return m_isLoadingContent; }

    // The newest history entry, with its picture, as the program starts.
    void restoreNewest();
    // Shows no picture, then the entry's own once it has been read off the main thread,
    // unless by then the note is another entry's or another picture is shown. The picture
    // file lies in the state folder: outside input, which the main thread never waits on.
    void showPictureOf(const HistoryItem& item);

    // Saves once the edits have paused for the model's save delay; a running wait starts over.
    void scheduleSave();
    bool hasPendingSave() const;
    void flushPendingSave();
    // Drops the waiting save and saves now: the note is about to be replaced.
    void saveBeforeReplacing();
    // Writes the note into its entry when the text changed, or stores a note not yet bound
    // as a new entry; nothing while the model loads content.
    void saveCurrentNote();

    void newNote();
    void selectHistory(const HistoryItem& item);
    void deleteHistory(const HistoryItem& item);
    // Clears the note with the picture. The entry that holds the picture goes too, unless
    // it is a recognition's input that was still running (`runAbandoned`).
    void removeImage(bool runAbandoned);

private:
    // Replaces the note with an entry's text and picture, as selecting the entry does.
    void loadEntry(const HistoryItem& item, const QString& status);
    void clearNoteAndPicture();
    // The entry the note is bound to, while the history still holds it.
    const HistoryItem* boundEntry() const;
    QString savedOr(const QString& saved) const;

    void cancelPendingSave() { m_savePending = false; }

    AppModel& m_model;
    std::shared_ptr<Scheduler> m_scheduler;
    // Each edit starts the wait over: only the step of the newest wait saves.
    quint64 m_saveWait = 0;
    bool m_savePending = false;
    bool m_isLoadingContent = false;
    // Each picture asked for replaces the one before: only the newest lands.
    quint64 m_pictureLoad = 0;
};
