#pragma once

#include "library/FormulaLibrary.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

// One entry of the library column's list.
struct LibraryEntry
{
    enum class Kind { header, formula, noMatch };

    Kind kind = Kind::header;
    QString header;                       // header: its text, already localised
    std::optional<LibraryFormula> formula; // formula
    std::optional<FormulaStage> badge;    // formula: the stage shown beside it, if any

    // "header:<text>", "formula:<title>[ <stage badge>]" or "noMatch" (for tests).
    QString describe() const;
};

// The entries of the library column for a stage and a search text, and their count.
class LibraryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // LibraryEntry::Kind as int
        LatexRole,
        BadgeRole,                   // the badge text, empty without one
        HoveredRole,
        FirstRole,
        LastRole,
    };

    // Without a query (blanks only count as none): the stage's groups, each a header and
    // its formulas. With one: the stage's hits under "<stage> · N 条", the others' under
    // "其他学段" with their stage badges, or the no-match entry when nothing matches.
    static QList<LibraryEntry> entries(FormulaStage stage, const QString& query);
    // The footer's number: all hits with a query, else the stage's formulas.
    static int count(FormulaStage stage, const QString& query);

    explicit LibraryListModel(QObject* parent = nullptr);

    void rebuild(FormulaStage stage, const QString& query);
    const QList<LibraryEntry>& currentEntries() const { return m_entries; }
    int currentCount() const { return m_count; }
    const LibraryEntry& entry(int row) const { return m_entries.at(row); }
    // The row of the formula entry with this id, or -1.
    int rowOf(const QString& formulaID) const;

    void setHoveredID(const std::optional<QString>& id);
    std::optional<QString> hoveredID() const { return m_hovered; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only formulas can be the current row: the arrow keys pass over headers and the no-match text.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static QList<LibraryEntry> entries(FormulaStage stage, const QString& trimmed, const QList<LibraryHit>& hits);

    QList<LibraryEntry> m_entries;
    int m_count = 0;
    std::optional<QString> m_hovered;
};
