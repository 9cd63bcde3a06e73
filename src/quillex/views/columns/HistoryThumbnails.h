#pragma once

#include "core/Models.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <functional>

// The small pictures of the history rows, one per record and picture file, decoded off the
// GUI thread on first request and scaled once, so scrolling only draws cached pixmaps.
// A picture that is missing or cannot be decoded is remembered as absent; the row then
// shows its placeholder symbol. Main thread only (the decoding runs in its own pool).
class HistoryThumbnails : public QObject
{
    Q_OBJECT

public:
    // `pathOf` gives the picture file of a record (empty: none); called on the main thread.
    HistoryThumbnails(std::function<QString(const HistoryItem&)> pathOf, QSize fitSize, QObject* parent = nullptr);
    ~HistoryThumbnails() override;

    // notRequested: never asked for (or forgotten); absent: none, missing or undecodable.
    enum class State { notRequested, loading, ready, absent };

    // The record's thumbnail when decoded; otherwise starts the decoding (once) and gives a
    // null pixmap. `devicePixelRatio` is the screen's: the picture is scaled for it.
    QPixmap thumbnail(const HistoryItem& item, qreal devicePixelRatio);
    State state(const HistoryItem& item) const;

    // Forgets every record not in `items` (deleted records, a cleared history).
    void keepOnly(const QList<HistoryItem>& items);
    // Blocks until every started decoding has finished and delivered (tests, benchmarks).
    void waitForPending();

signals:
    // A decoding finished (successfully or not) for this record.
    void thumbnailReady(const QUuid& id);

private:
    struct Entry
    {
        State state = State::loading;
        QPixmap pixmap;
        qreal devicePixelRatio = 1;
    };

    static QString keyOf(const HistoryItem& item);

    std::function<QString(const HistoryItem&)> m_pathOf;
    QSize m_fit;
    QHash<QString, Entry> m_entries;
    QThreadPool m_pool;
    int m_pending = 0;
};
