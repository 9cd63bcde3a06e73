/*
 * Holds the history rows for the list view and answers its data requests from texts prepared in
 * advance. m_records and m_texts run in parallel, one entry per row in the same order, so
 * setRecords() replaces them together. Selection and hover are kept as record ids instead of row
 * numbers, which lets them survive a reordering or a filter. A change to either, or to an age, is
 * announced only for the rows concerned.
 */
#include "views/columns/HistoryListModel.h"

#include "core/HistoryListing.h"

#include <algorithm>

namespace {

// A row shows a few dozen characters of its title, elided in the middle: of a title of
// megabytes (one long line) both ends are all it can ever show, and all it hands on.
QString rowTitle(const QString& title)
{
    // Titles of up to 1001 code units pass whole; a longer one becomes 500 + 1 + 500, which is
    // 1001 again.
    constexpr qsizetype end = 500;
    if (title.size() <= 2 * end + 1)
        return HistoryListing::rowText(title);
    return HistoryListing::rowText(title.first(end) + QChar(0x2026) + title.last(end));
}

} // namespace

HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent)
{
}

void HistoryListModel::setRecords(const QList<HistoryItem>& records, const QDateTime& now)
{
    QList<Texts> texts;
    texts.reserve(records.size());
    for (const HistoryItem& item : records)
        texts.append({rowTitle(item.previewTitle()), item.engineLabel(), HistoryListing::relative(item.createdAt, now)});

    // The same rows with new content (an edit saved into a record, a new language): no
    // relayout, and the list keeps its place.
    const bool sameRows = records.size() == m_records.size()
        && std::equal(records.begin(), records.end(), m_records.begin(),
                      [](const HistoryItem& a, const HistoryItem& b) { return a.id == b.id; });
    // Same ids in the same order. A reset here would cost the view its current row and scroll
    // position.
    if (sameRows) {
        m_records = records;
        m_texts = std::move(texts);
        // Two empty lists also count as the same rows, and then there is no index to announce.
        if (!m_records.isEmpty())
            emit dataChanged(index(0), index(int(m_records.size()) - 1));
        return;
    }
    beginResetModel();
    m_records = records;
    m_texts = std::move(texts);
    endResetModel();
}

int HistoryListModel::rowOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).id == id)
            return int(i);
    return -1;
}

void HistoryListModel::refreshAges(const QDateTime& now)
{
    for (qsizetype row = 0; row < m_records.size(); ++row) {
        QString age = HistoryListing::relative(m_records.at(row).createdAt, now);
        if (age == m_texts.at(row).age)
            continue;
        // Stored before the signal, since a view may read the new text while handling it.
        m_texts[row].age = std::move(age);
        emit dataChanged(index(int(row)), index(int(row)), {AgeRole});
    }
}

std::optional<qint64> HistoryListModel::msecsUntilAgeChange(const QDateTime& now) const
{
    std::optional<qint64> soonest;
    for (const HistoryItem& item : m_records) {
        const std::optional<qint64> wait = HistoryListing::msecsUntilChange(item.createdAt, now);
        // Records whose age will not change give no wait and are passed over.
        if (wait && (!soonest || *wait < *soonest))
            soonest = wait;
    }
    return soonest;
}

void HistoryListModel::touch(const std::optional<QUuid>& id)
{
    if (!id)
        return;
    const int row = rowOf(*id);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {SelectedRole, HoveredRole});
}

void HistoryListModel::setSelectedID(const std::optional<QUuid>& id)
{
    if (m_selected == id)
        return;
    // The new id is in place before either row is announced, so both read their new state from
    // data().
    const std::optional<QUuid> old = std::exchange(m_selected, id);
    touch(old);
    touch(id);
}

void HistoryListModel::setHoveredID(const std::optional<QUuid>& id)
{
    if (m_hovered == id)
        return;
    const std::optional<QUuid> old = std::exchange(m_hovered, id);
    touch(old);
    touch(id);
}

void HistoryListModel::refresh(const QUuid& id)
{
    const int row = rowOf(id);
    // data() returns nothing for this role; the signal just makes the view repaint the row, and
    // the delegate fetches the picture itself.
    if (row >= 0)
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const HistoryItem& item = m_records.at(index.row());
    const Texts& texts = m_texts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole: return texts.title;
    case Qt::AccessibleDescriptionRole: return texts.engine + QStringLiteral(" · ") + texts.age;
    case EngineRole: return texts.engine;
    case AgeRole: return texts.age;
    // With nothing selected the optional is empty and compares unequal to any id.
    case SelectedRole: return m_selected == item.id;
    case HoveredRole: return m_hovered == item.id;
    case LastRowRole: return index.row() == m_records.size() - 1;
    default: return {};
    }
}
