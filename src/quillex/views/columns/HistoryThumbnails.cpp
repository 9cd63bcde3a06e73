#include "views/columns/HistoryThumbnails.h"

#include "stores/HistoryStore.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Runs off the GUI thread: reads the file as the store reads its pictures (never a link,
// never waiting on a FIFO, bounded) and scales it to fit the cell, proportions kept.
QImage decodeScaled(const QString& path, QSize fit)
{
    QImage image = HistoryStore::readPicture(path);
    if (image.isNull())
        return {};
    if (image.width() > fit.width() || image.height() > fit.height())
        image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

HistoryThumbnails::HistoryThumbnails(std::function<QString(const HistoryItem&)> pathOf, QSize fitSize, QObject* parent)
    : QObject(parent), m_pathOf(std::move(pathOf)), m_fit(fitSize)
{
    // Two decoders: the visible rows arrive quickly without crowding the shared pool.
    m_pool.setMaxThreadCount(2);
}

HistoryThumbnails::~HistoryThumbnails()
{
    // Rows not yet started are dropped; the reads running cannot stall (see decodeScaled),
    // so quitting waits for two pictures at most.
    m_pool.clear();
    m_pool.waitForDone();
}

QString HistoryThumbnails::keyOf(const HistoryItem& item)
{
    return item.id.toString(QUuid::WithoutBraces) + QLatin1Char('/') + item.imageFile.value_or(QString());
}

HistoryThumbnails::State HistoryThumbnails::state(const HistoryItem& item) const
{
    if (!item.imageFile)
        return State::absent;
    const auto it = m_entries.constFind(keyOf(item));
    return it == m_entries.constEnd() ? State::notRequested : it->state;
}

QPixmap HistoryThumbnails::thumbnail(const HistoryItem& item, qreal devicePixelRatio)
{
    if (!item.imageFile)
        return {};
    const QString key = keyOf(item);
    if (const auto it = m_entries.constFind(key); it != m_entries.constEnd()) {
        if (it->state != State::ready || qFuzzyCompare(it->devicePixelRatio, devicePixelRatio))
            return it->pixmap;
    }
    const QString path = m_pathOf(item);
    if (path.isEmpty()) {
        m_entries.insert(key, Entry{State::absent, {}, devicePixelRatio});
        return {};
    }
    // A ready entry for another pixel ratio stays shown until the new one arrives.
    Entry& entry = m_entries[key];
    const QPixmap shown = entry.pixmap;
    entry.state = State::loading;
    entry.devicePixelRatio = devicePixelRatio;

    const QSize fit = m_fit * devicePixelRatio;
    const QUuid id = item.id;
    ++m_pending;
    QFuture<QImage> future = QtConcurrent::run(&m_pool, decodeScaled, path, fit);
    future.then(this, [this, key, id, devicePixelRatio](const QImage& image) {
        --m_pending;
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || !qFuzzyCompare(it->devicePixelRatio, devicePixelRatio))
            return; // forgotten meanwhile, or asked again for another screen
        if (image.isNull()) {
            it->state = State::absent;
            it->pixmap = QPixmap();
        } else {
            QPixmap pixmap = QPixmap::fromImage(image);
            pixmap.setDevicePixelRatio(devicePixelRatio);
            it->state = State::ready;
            it->pixmap = pixmap;
        }
        emit thumbnailReady(id);
    });
    return shown;
}

void HistoryThumbnails::keepOnly(const QList<HistoryItem>& items)
{
    QSet<QString> keep;
    keep.reserve(items.size());
    for (const HistoryItem& item : items)
        keep.insert(keyOf(item));
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (keep.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}

void HistoryThumbnails::waitForPending()
{
    m_pool.waitForDone();
    while (m_pending > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
