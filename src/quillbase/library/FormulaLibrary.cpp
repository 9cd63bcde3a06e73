#include "library/FormulaLibrary.h"

#include "core/TextMatch.h"
#include "l10n/L10n.h"
#include "library/FormulaLibraryData.h"

namespace FormulaLibrary {

namespace {

// One constant per stage, built on first use; static initialisation is thread-safe.
const QList<LibraryGroup>& primaryGroups()
{
    static const QList<LibraryGroup> groups = FormulaLibraryData::primary();
    return groups;
}

const QList<LibraryGroup>& juniorGroups()
{
    static const QList<LibraryGroup> groups = FormulaLibraryData::junior();
    return groups;
}

const QList<LibraryGroup>& seniorGroups()
{
    static const QList<LibraryGroup> groups = FormulaLibraryData::senior();
    return groups;
}

const QList<LibraryGroup>& collegeGroups()
{
    static const QList<LibraryGroup> groups = FormulaLibraryData::college();
    return groups;
}

// Tests in a fixed order and stops at the first hit, so a translation is looked up only
// when the Chinese text did not match.
bool matches(const LibraryFormula& formula, const TextMatch::Query& query)
{
    if (query.foundIn(formula.title) || query.foundIn(L(formula.title)) || query.foundIn(formula.latex))
        return true;
    for (const QString& keyword : formula.keywords)
        if (query.foundIn(keyword) || query.foundIn(L(keyword)))
            return true;
    return false;
}

} // namespace

const QList<LibraryGroup>& groups(FormulaStage stage)
{
    switch (stage) {
    case FormulaStage::primary: return primaryGroups();
    case FormulaStage::junior: return juniorGroups();
    case FormulaStage::senior: return seniorGroups();
    case FormulaStage::college: return collegeGroups();
    }
    return juniorGroups();
}

QList<LibraryHit> search(const QString& query)
{
    const QString trimmed = TextMatch::trimmedBlanks(query);
    if (trimmed.isEmpty())
        return {};
    const TextMatch::Query prepared(trimmed);
    QList<LibraryHit> hits;
    for (FormulaStage stage : FormulaStages::allCases())
        for (const LibraryGroup& group : groups(stage))
            for (const LibraryFormula& formula : group.formulas)
                if (matches(formula, prepared))
                    hits.append(LibraryHit{stage, formula});
    return hits;
}

} // namespace FormulaLibrary
