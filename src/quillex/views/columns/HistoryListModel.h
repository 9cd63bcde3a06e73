#pragma once

#include "core/Models.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

// The rows of the history column: the records the search lets through, with their texts
// worked out once per rebuild (the ages again whenever refreshAges() asks), and which row is
// selected and which is under the pointer.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // previewTitle
        EngineRole,                   // engineLabel
        AgeRole,                      // relative age
        SelectedRole,
        HoveredRole,
        LastRowRole,
    };

    explicit HistoryListModel(QObject* parent = nullptr);

    // Replaces the rows; the ages are measured against `now`.
    void setRecords(const QList<HistoryItem>& records, const QDateTime& now);
    const QList<HistoryItem>& records() const { return m_records; }
    const HistoryItem& record(int row) const { return m_records.at(row); }
    // The row of the record with this id, or -1.
    int rowOf(const QUuid& id) const;
    // The ages measured again against `now`; only rows whose age reads otherwise change.
    void refreshAges(const QDateTime& now);
    // How long from `now` until the first row's age reads otherwise; none when no age will.
    std::optional<qint64> msecsUntilAgeChange(const QDateTime& now) const;

    void setSelectedID(const std::optional<QUuid>& id);
    void setHoveredID(const std::optional<QUuid>& id);
    std::optional<QUuid> hoveredID() const { return m_hovered; }
    // Repaints the row of this record (its thumbnail arrived).
    void refresh(const QUuid& id);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void touch(const std::optional<QUuid>& id);

    struct Texts
    {
        QString title;
        QString engine;
        QString age;
    };

    QList<HistoryItem> m_records;
    QList<Texts> m_texts;
    std::optional<QUuid> m_selected;
    std::optional<QUuid> m_hovered;
};
