#include "model/NoteSession.h"

#include "core/FutureWatch.h"
#include "core/Scheduler.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/HistoryStore.h"

#include <algorithm>

NoteSession::NoteSession(AppModel& model, std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), m_model(model), m_scheduler(std::move(scheduler))
{
}

void NoteSession::restoreNewest()
{
    HistoryStore& history = m_model.history();
    if (history.items().isEmpty())
        return;
    const HistoryItem newest = history.items().first();
    ContentLoad load(*this);
    m_model.setSelectedHistoryID(newest.id);
    m_model.setLatex(newest.latex);
    m_model.setPlainText(newest.plainText);
    m_model.setLastEngineName(newest.engineLabel());
    showPictureOf(newest);
    m_model.setStatusMessage(L(QStringLiteral("已载入最近一条识别结果")));
}

void NoteSession::showPictureOf(const HistoryItem& item)
{
    const quint64 load = ++m_pictureLoad;
    m_model.setPicture(QImage(), QString());
    const QUuid id = item.id;
    const QString engine = item.engineLabel();
    whenFinished(this, m_model.history().loadImage(item), [this, load, id, engine](const QFuture<QImage>& done) {
        if (load != m_pictureLoad || m_model.selectedHistoryID() != id || !m_model.image().isNull())
            return;
        const QImage picture = resultOf(done).value_or(QImage());
        if (picture.isNull())
            return;
        ContentLoad loading(*this);
        m_model.setPicture(picture, engine + L(QStringLiteral(" 识别")));
        m_model.inspectQuality();
    });
}

void NoteSession::scheduleSave()
{
    m_savePending = true;
    const quint64 wait = ++m_saveWait;
    m_scheduler->after(AppModel::saveDelay, this, [this, wait] {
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
    m_model.history().retryFailedSave();
}

void NoteSession::saveBeforeReplacing()
{
    cancelPendingSave();
    saveCurrentNote();
}

const HistoryItem* NoteSession::boundEntry() const
{
    const std::optional<QUuid> id = m_model.selectedHistoryID();
    if (!id)
        return nullptr;
    const QList<HistoryItem>& items = m_model.history().items();
    const auto bound = std::find_if(items.begin(), items.end(), [&](const HistoryItem& item) { return item.id == *id; });
    return bound != items.end() ? &*bound : nullptr;
}

// The status after a save: `saved`, unless history.json could not be written; that is
// reported once by an alert, and the status must not claim otherwise afterwards.
QString NoteSession::savedOr(const QString& saved) const
{
    const QString failure = m_model.history().saveFailure();
    return failure.isEmpty() ? saved : failure;
}

void NoteSession::saveCurrentNote()
{
    if (m_isLoadingContent)
        return;
    const QString text = m_model.latex();

    if (const HistoryItem* bound = boundEntry()) {
        if (bound->latex != text) {
            const QUuid id = bound->id; // the store rewrites its list
            m_model.history().setContent(id, text, m_model.plainText());
            m_model.setStatusMessage(savedOr(L(QStringLiteral("已自动保存"))));
        }
        m_model.scheduleWordHandoff();
        return;
    }

    if (!text.isEmpty()) {
        const HistoryItem entry = m_model.history().add(text, m_model.plainText(), L(QStringLiteral("手动编辑")));
        m_model.setSelectedHistoryID(entry.id);
        m_model.setLastEngineName(entry.engineLabel());
        m_model.setStatusMessage(savedOr(L(QStringLiteral("已保存为新公式"))));
    }
    m_model.scheduleWordHandoff();
}

void NoteSession::clearNoteAndPicture()
{
    ++m_pictureLoad;
    m_model.setSelectedHistoryID(std::nullopt);
    m_model.setLatex(QString());
    m_model.setPlainText(QString());
    m_model.setPicture(QImage(), QString());
    // Without a picture: no quality, and a measurement still running is dropped.
    m_model.inspectQuality();
}

void NoteSession::newNote()
{
    saveBeforeReplacing();
    {
        ContentLoad load(*this);
        clearNoteAndPicture();
        m_model.setLastEngineName(L(QStringLiteral("手动编辑")));
    }
    m_model.setStatusMessage(L(QStringLiteral("新公式：输入后自动保存")));
}

void NoteSession::loadEntry(const HistoryItem& item, const QString& status)
{
    ContentLoad load(*this);
    m_model.setSelectedHistoryID(item.id);
    m_model.setLatex(item.latex);
    m_model.setPlainText(item.plainText);
    m_model.setLastEngineName(item.engineLabel());
    showPictureOf(item);
    m_model.inspectQuality();
    m_model.setStatusMessage(status);
}

void NoteSession::selectHistory(const HistoryItem& item)
{
    if (m_model.selectedHistoryID() != item.id)
        saveBeforeReplacing();
    loadEntry(item, L(QStringLiteral("已载入这条公式")));
}

void NoteSession::deleteHistory(const HistoryItem& item)
{
    const QUuid id = item.id;
    HistoryStore& history = m_model.history();
    history.remove(id);
    if (m_model.selectedHistoryID() != id)
        return;

    if (history.items().isEmpty()) {
        {
            ContentLoad load(*this);
            clearNoteAndPicture();
        }
        m_model.setStatusMessage(L(QStringLiteral("空空的，新建一条吧")));
        return;
    }
    // The note goes with its entry: nothing is saved.
    cancelPendingSave();
    loadEntry(history.items().first(), L(QStringLiteral("已载入这条公式")));
}

void NoteSession::removeImage(bool runAbandoned)
{
    cancelPendingSave();
    if (!runAbandoned) {
        const HistoryItem* bound = boundEntry();
        if (bound && bound->imageFile) {
            const QUuid id = bound->id; // the store rewrites its list
            m_model.history().remove(id);
        }
    }

    clearNoteAndPicture();
    m_model.setLastEngineName(L(QStringLiteral("手动编辑")));
    m_model.setStatusMessage(L(QStringLiteral("已清除图片和公式")));
    m_model.scheduleWordHandoff();
}
