#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One symbol of the palette: a snippet template, the short text on its cell and its name.
struct FormulaSymbol
{
    FormulaSymbol() = default;
    FormulaSymbol(QString latex, QString glyph, QString name);

    QString id; // latex + "|" + name
    QString latex;
    QString glyph;
    // A Chinese description (translated for display) or a bare command name such as "alpha".
    QString name;

    // The name in the current interface language.
    QString displayName() const;

    friend bool operator==(const FormulaSymbol&, const FormulaSymbol&) = default;
};

size_t qHash(const FormulaSymbol& symbol, size_t seed = 0) noexcept;

// One palette group.
struct FormulaGroup
{
    QString id;
    QString title; // Chinese, translated for display
    QList<FormulaSymbol> items;

    QString displayTitle() const;

    friend bool operator==(const FormulaGroup&, const FormulaGroup&) = default;
};

size_t qHash(const FormulaGroup& group, size_t seed = 0) noexcept;

// The built-in symbols in nine groups, and the command names completion offers. Built
// once on first use (thread-safe) and never changed.
namespace FormulaCatalog {

const QList<FormulaGroup>& groups();

const FormulaGroup& structure();
const FormulaGroup& greek();
const FormulaGroup& operatorSymbols();
const FormulaGroup& relation();
const FormulaGroup& arrows();
const FormulaGroup& largeOperators();
const FormulaGroup& functions();
const FormulaGroup& typography();
const FormulaGroup& escapes();

// Command names for completion beyond those in the templates.
const QStringList& extras();

// Every command of the templates and the extras, shortest first, equal lengths by code point.
const QStringList& commands();

// The command rule: "\" + command + "$0", named by the bare command.
FormulaSymbol greek(const QString& glyph, const QString& command);
// The function rule: "\" + name + " $0", shown as the bare name and named "\" + name.
FormulaSymbol function(const QString& name);

} // namespace FormulaCatalog
