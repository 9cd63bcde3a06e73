#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One formula of the library. `id` is the LaTeX and the title joined by "|": titles alone
// repeat ("三角形面积", "方差").
struct LibraryFormula
{
    LibraryFormula(QString title, QString latex, QStringList keywords);

    QString id;
    QString title;       // Chinese, a key of the English data table
    QString latex;       // inserted as written; never holds a caret stop
    QStringList keywords; // Chinese search words, keys of the English data table

    QString displayTitle() const;

    bool operator==(const LibraryFormula&) const = default;
};

size_t qHash(const LibraryFormula& formula, size_t seed = 0) noexcept;

// One group of a stage; `id` is its title, unique over the library.
struct LibraryGroup
{
    LibraryGroup(QString title, QList<LibraryFormula> formulas);

    QString id;
    QString title;
    QList<LibraryFormula> formulas;

    QString displayTitle() const;

    bool operator==(const LibraryGroup&) const = default;
};

size_t qHash(const LibraryGroup& group, size_t seed = 0) noexcept;
