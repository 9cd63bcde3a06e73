#pragma once

#include "core/Models.h"
#include "l10n/L10n.h"
#include "engines/LaTeXRepair.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class UserDefaults;

// One-time fixes of entries written by earlier versions. Each runs at most once per user
// (a flag in the user defaults), the first time the history is read with it available.
struct HistoryRepairs
{
    using TextFix = std::function<QString(const QString&)>;

    // First repair: gives the fix that splits a command name glued to the letters after it,
    // or an empty function when the fast model's vocabulary is not installed (the repair
    // then gives up for good). Unset: this repair is not part of the build yet; it neither
    // runs nor sets its flag.
    std::function<TextFix()> mergedCommandSplitter;
    // Second repair: rewrites aliased commands to their standard spelling. Unset: as above.
    TextFix normalizeCommands;

    // The command repairs: the second always; the first when the fast engine's tokenizer can
    // be read (`texoTokens` reads its token texts; unset leaves the first repair out).
    static HistoryRepairs standard(const LaTeXRepair::TokenReader& texoTokens = {});
};

// The persistent history: entries newest first, at most 300, in history.json of the state
// directory, with each entry's source picture in images/<ID>.png. Every change rewrites
// history.json atomically at once and emits itemsChanged(). Main thread only. A write that
// fails keeps the change in memory, is logged and reported by saveFailed() once until a
// write succeeds again; the next change writes everything again, pictures not yet written
// included.
//
// What lies in the state folder is outside input. history.json is read only up to
// maxFileBytes; entries that cannot be read are left out, and whatever kept anything from
// being read (entries, the whole text, its size, no permission, a folder or a FIFO in its
// place, a read error) is moved aside by a rename, never copied, and the user told once
// (readNotice(), entriesUnreadable()). Where it cannot be moved aside, history.json is not
// written for the rest of the run, and the notice says so and why: nothing this program
// could not read is ever replaced. Entries sharing an id are all kept, the later ones under a new id,
// and written back so at once. Pictures are read only as regular files of images/, neither
// the folder nor the file a link, without waiting on what cannot be read (a FIFO); a picture
// is deleted only inside images/ and only when no entry names it any more.
class HistoryStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int limit = 300;
    // An entry whose text is longer than this is set aside on reading, like one that cannot be
    // read: restoring a runaway answer of many megabytes would freeze every start.
    static constexpr qsizetype maxEntryLength = 2 * 1024 * 1024;
    // A history.json larger than this is not read but moved aside: 300 entries of the longest
    // formula an engine gives (100,000 characters, with its plain text) take 60 MB, or 180 MB
    // in Chinese; reading 2 GB would take seconds and gigabytes at every start. Nor is one
    // written: past it the oldest entries give way, as past the 300th.
    static constexpr qint64 maxFileBytes = 256LL * 1024 * 1024;

    // `directory` empty: AppPaths::stateRoot(). Both repairs, the first with the tokens of the
    // installed fast model (TexoVocabulary).
    explicit HistoryStore(const QString& directory = QString(), QObject* parent = nullptr);
    HistoryStore(const QString& directory, UserDefaults& defaults, HistoryRepairs repairs,
                 QObject* parent = nullptr);

    const QList<HistoryItem>& items() const { return m_items; }
    QString directory() const { return m_directory; }
    QString historyFile() const;
    QString imagesDir() const;

    // Reads history.json again as start-up does, then runs the repairs.
    void load();
    // A new entry first in the list (with its picture when `image` is not null).
    HistoryItem add(const QString& latex, const QString& plainText, const QString& engine,
                    const QImage& image = QImage());
    // Replaces the text of one entry; nothing happens when both texts are unchanged.
    void setContent(const QUuid& id, const QString& latex, const QString& plainText);
    // Replaces the entry with the same id whole.
    void update(const HistoryItem& item);
    // Removes every entry with this id and the picture of the first one; saves in any case.
    void remove(const QUuid& id);
    // Removes every entry and picture.
    void clear();
    // Writes everything again when the last write failed (before quitting: the disk may have
    // room again); nothing otherwise.
    void retryFailedSave();
    // The entry's stored picture; null when it has none or it cannot be read. Reads the file
    // on the calling thread: on the main thread use loadImage().
    QImage image(const HistoryItem& item) const;
    // The same, read and decoded off the main thread.
    QFuture<QImage> loadImage(const HistoryItem& item) const;
    // The picture at `path` (as imagePath() gives it), read and decoded with the rules above.
    // Any thread.
    static QImage readPicture(const QString& path);

    // The path of the entry's picture, or empty when it has none or its name is not a plain
    // file name (no "/", not "." or ".."): such a name never reaches the file system.
    QString imagePath(const HistoryItem& item) const;

    // While writes fail: the message saveFailed() reported for this streak; else empty.
    QString saveFailure() const { return m_saveFailure; }
    // After a load that could not read everything: what the user is told, with where the
    // file was kept or why it stays in place, in the language in force now; else empty.
    QString readNotice() const;

signals:
    void itemsChanged();
    // history.json could not be written: the localised text for the user. Once per streak
    // of failures.
    void saveFailed(const QString& message);
    // A load left out entries it could not read (the text of readNotice()).
    void entriesUnreadable(const QString& message);

private:
    void save();
    void noteSaveFailure(const QString& reason);
    // The picture of an entry that is gone, unless another entry still names it.
    void dropPicture(const HistoryItem& gone);
    void backupOnce();
    QString savePictures();
    struct Moved
    {
        // Where history.json went (empty: it was gone already); nothing when it stayed.
        std::optional<QString> to;
        int error = 0; // why it stayed
    };
    Moved moveUnreadableAside();
    void runRepairs();
    void repairMergedCommands();
    void normalizeLegacyCommands();
    bool applyFix(const HistoryRepairs::TextFix& fix, const std::function<bool(const HistoryItem&)>& applies);

    QList<HistoryItem> m_items;
    QString m_directory;
    UserDefaults& m_defaults;
    HistoryRepairs m_repairs;
    bool m_backupWritten = false;
    // history.json could be neither read nor moved aside: it is not written this run.
    bool m_writesRefused = false;
    QString m_saveFailure;
    // What the last load could not read, kept in parts so it is told in the language in force.
    struct ReadNotice
    {
        QString what;
        bool notRegular = false;
        std::optional<QString> keptAs;
        int moveError = 0;
    };
    std::optional<ReadNotice> m_notice;
    // Pictures of entries whose file could not be written yet.
    QHash<QUuid, QImage> m_unsavedPictures;
};
