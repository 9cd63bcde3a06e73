/*
 * Builds the library's value types and hashes them over the fields that operator== compares, so
 * equal values hash equally.
 */
#include "library/LibraryFormula.h"

#include "l10n/L10n.h"

#include <QHashFunctions>

// Members are initialised in the order the struct declares them. id comes first and reads both
// parameters before they are moved from, so it must stay declared ahead of title and latex.
LibraryFormula::LibraryFormula(QString title_, QString latex_, QStringList keywords_)
    : id(latex_ + QLatin1Char('|') + title_),
      title(std::move(title_)),
      latex(std::move(latex_)),
      keywords(std::move(keywords_))
{
}

QString LibraryFormula::displayTitle() const
{
    return L(title);
}

size_t qHash(const LibraryFormula& formula, size_t seed) noexcept
{
    seed = qHashMulti(seed, formula.id, formula.title, formula.latex, formula.keywords.size());
    for (const QString& keyword : formula.keywords)
        seed = qHashMulti(seed, keyword);
    return seed;
}

// Here too id must be copied before title takes the string.
LibraryGroup::LibraryGroup(QString title_, QList<LibraryFormula> formulas_)
    : id(title_), title(std::move(title_)), formulas(std::move(formulas_))
{
}

QString LibraryGroup::displayTitle() const
{
    return L(title);
}

size_t qHash(const LibraryGroup& group, size_t seed) noexcept
{
    seed = qHashMulti(seed, group.id, group.title, group.formulas.size());
    for (const LibraryFormula& formula : group.formulas)
        seed = qHashMulti(seed, formula);
    return seed;
}
