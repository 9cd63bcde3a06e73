#pragma once

#include <QList>
#include <QString>

#include <optional>

// A school stage of the formula library.
enum class FormulaStage { primary, junior, senior, college };

namespace FormulaStages {

QList<FormulaStage> allCases();                               // primary, junior, senior, college
QString rawValue(FormulaStage stage);                         // the case name
inline QString id(FormulaStage stage) { return rawValue(stage); }
std::optional<FormulaStage> fromRawValue(const QString& raw); // exact match only

// Display texts, looked up on every call so they follow the interface language.
QString title(FormulaStage stage);      // "初中" / Middle School
QString shortTitle(FormulaStage stage); // "初中" / Middle
QString caption(FormulaStage stage);    // "代数 · 几何 · 函数"

// The Chinese name, the key of title() and shortTitle().
QString sourceTitle(FormulaStage stage);
QString sourceCaption(FormulaStage stage);

} // namespace FormulaStages
