/*
 * Flattens the formula library into one list of rows, where headers, formulas and the no-match
 * text are entries of the same type told apart by their kind. A rebuild trims the query, searches
 * at most once, and swaps rows and count together inside a model reset. The static functions build
 * the same rows and number without a model instance. Hovering is kept as a formula id instead of a
 * row, so it still points at the same formula after a rebuild has moved it.
 */
#include "views/columns/LibraryListModel.h"

#include "core/TextMatch.h"
#include "l10n/L10n.h"

// A formula entry must carry its formula, since it is dereferenced here unchecked; the badge may
// be missing.
QString LibraryEntry::describe() const
{
    switch (kind) {
    case Kind::header: return QStringLiteral("header:") + header;
    case Kind::noMatch: return QStringLiteral("noMatch");
    case Kind::formula:
        return QStringLiteral("formula:") + formula->displayTitle()
            + (badge ? QStringLiteral(" ") + FormulaStages::title(*badge) : QString());
    }
    return {};
}

QList<LibraryEntry> LibraryListModel::entries(FormulaStage stage, const QString& query)
{
    // Trimming comes before the choice of branch, so a query of blanks lists the groups and starts
    // no search.
    const QString trimmed = TextMatch::trimmedBlanks(query);
    return entries(stage, trimmed, trimmed.isEmpty() ? QList<LibraryHit>() : FormulaLibrary::search(trimmed));
}

// Expects a query already trimmed; `hits` is read only when that query is not empty.
QList<LibraryEntry> LibraryListModel::entries(FormulaStage stage, const QString& trimmed, const QList<LibraryHit>& hits)
{
    QList<LibraryEntry> out;
    if (trimmed.isEmpty()) {
        for (const LibraryGroup& group : FormulaLibrary::groups(stage)) {
            out.append({LibraryEntry::Kind::header, group.displayTitle(), std::nullopt, std::nullopt});
            for (const LibraryFormula& formula : group.formulas)
                out.append({LibraryEntry::Kind::formula, QString(), formula, std::nullopt});
        }
        return out;
    }
    if (hits.isEmpty())
        return {{LibraryEntry::Kind::noMatch, QString(), std::nullopt, std::nullopt}};
    QList<LibraryEntry> current;
    QList<LibraryEntry> others;
    // Splitting into two lists puts the current stage first while each part keeps the order of the
    // search. Only hits from elsewhere get a badge.
    for (const LibraryHit& hit : hits) {
        if (hit.stage == stage)
            current.append({LibraryEntry::Kind::formula, QString(), hit.formula, std::nullopt});
        else
            others.append({LibraryEntry::Kind::formula, QString(), hit.formula, hit.stage});
    }
    if (!current.isEmpty()) {
        // This number covers the current stage alone, unlike the model's count: with 3 hits here
        // and 2 elsewhere the header says 3 and the count is 5.
        out.append({LibraryEntry::Kind::header,
                    L10n::format(QStringLiteral("%@ · %ld 条"), FormulaStages::title(stage), current.size()),
                    std::nullopt, std::nullopt});
        out += current;
    }
    if (!others.isEmpty()) {
        out.append({LibraryEntry::Kind::header, L(QStringLiteral("其他学段")), std::nullopt, std::nullopt});
        out += others;
    }
    return out;
}

int LibraryListModel::count(FormulaStage stage, const QString& query)
{
    const QString trimmed = TextMatch::trimmedBlanks(query);
    if (!trimmed.isEmpty())
        return int(FormulaLibrary::search(trimmed).size());
    int n = 0;
    for (const LibraryGroup& group : FormulaLibrary::groups(stage))
        n += int(group.formulas.size());
    return n;
}

LibraryListModel::LibraryListModel(QObject* parent) : QAbstractListModel(parent)
{
}

void LibraryListModel::rebuild(FormulaStage stage, const QString& query)
{
    // One search serves the list and the count.
    const QString trimmed = TextMatch::trimmedBlanks(query);
    const QList<LibraryHit> hits = trimmed.isEmpty() ? QList<LibraryHit>() : FormulaLibrary::search(trimmed);
    beginResetModel();
    m_entries = entries(stage, trimmed, hits);
    // The empty query sends count() to its sum over the groups, so no second search runs.
    m_count = trimmed.isEmpty() ? count(stage, QString()) : int(hits.size());
    endResetModel();
}

int LibraryListModel::rowOf(const QString& formulaID) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).formula && m_entries.at(i).formula->id == formulaID)
            return int(i);
    return -1;
}

void LibraryListModel::setHoveredID(const std::optional<QString>& id)
{
    if (m_hovered == id)
        return;
    // The new id is stored before any signal goes out, because a view may ask for HoveredRole
    // again while handling dataChanged. Both the row losing the highlight and the one gaining it
    // are announced; an id no longer listed gives -1 and is skipped.
    const std::optional<QString> old = std::exchange(m_hovered, id);
    for (const std::optional<QString>& touched : {old, id}) {
        if (!touched)
            continue;
        const int row = rowOf(*touched);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {HoveredRole});
    }
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || m_entries.at(index.row()).kind != LibraryEntry::Kind::formula)
        return Qt::NoItemFlags;
    // Selectable for screen readers, which reach only such rows; the list selects nothing.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const LibraryEntry& e = m_entries.at(index.row());
    switch (role) {
    case KindRole: return int(e.kind);
    case Qt::DisplayRole:
        if (e.kind == LibraryEntry::Kind::header)
            return e.header;
        if (e.formula)
            return e.formula->displayTitle();
        return {};
    case Qt::AccessibleTextRole:
        // A hit of another stage is read with its badge; the no-match lines as they show.
        if (e.kind == LibraryEntry::Kind::noMatch)
            return L(QStringLiteral("没有匹配的公式"));
        if (e.formula && e.badge)
            return e.formula->displayTitle() + QStringLiteral(" · ") + FormulaStages::title(*e.badge);
        // Headers and formulas without a badge are read as they are displayed.
        return data(index, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole:
        if (e.kind == LibraryEntry::Kind::noMatch)
            return L(QStringLiteral("换个说法试试：面积、勾股、求导"));
        return e.formula ? e.formula->latex : QVariant();
    case LatexRole:
    case Qt::ToolTipRole: return e.formula ? e.formula->latex : QVariant();
    case BadgeRole: return e.badge ? FormulaStages::title(*e.badge) : QString();
    // With nothing hovered the empty optional equals no id, so this is false.
    case HoveredRole: return e.formula && m_hovered == e.formula->id;
    case FirstRole: return index.row() == 0;
    // A sole row is both first and last.
    case LastRole: return index.row() == m_entries.size() - 1;
    default: return {};
    }
}
