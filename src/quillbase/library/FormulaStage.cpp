/*
 * Ties each stage to a fixed name and to its Chinese texts. The source functions hold the keys,
 * and the display functions only pass them to L() or LShort(). A new stage needs an entry in
 * allCases() and in each switch: fromRawValue() finds only what allCases() lists.
 */
#include "library/FormulaStage.h"

#include "core/RawValues.h"
#include "l10n/L10n.h"

namespace FormulaStages {

QList<FormulaStage> allCases()
{
    return {FormulaStage::primary, FormulaStage::junior, FormulaStage::senior, FormulaStage::college};
}

QString rawValue(FormulaStage stage)
{
    switch (stage) {
    case FormulaStage::primary: return QStringLiteral("primary");
    case FormulaStage::junior: return QStringLiteral("junior");
    case FormulaStage::senior: return QStringLiteral("senior");
    case FormulaStage::college: return QStringLiteral("college");
    }
    // Reached only by a value outside the enum, such as one made by a cast;
    // FormulaLibrary::groups() falls back to junior as well.
    return QStringLiteral("junior");
}

std::optional<FormulaStage> fromRawValue(const QString& raw)
{
    // Inverts rawValue() by comparing, so the names are written down only once.
    return caseWithRawValue(allCases(), rawValue, raw);
}

QString sourceTitle(FormulaStage stage)
{
    switch (stage) {
    case FormulaStage::primary: return QStringLiteral("小学");
    case FormulaStage::junior: return QStringLiteral("初中");
    case FormulaStage::senior: return QStringLiteral("高中");
    case FormulaStage::college: return QStringLiteral("大学");
    }
    return {};
}

QString sourceCaption(FormulaStage stage)
{
    switch (stage) {
    case FormulaStage::primary: return QStringLiteral("面积体积 · 运算 · 单位");
    case FormulaStage::junior: return QStringLiteral("代数 · 几何 · 函数");
    case FormulaStage::senior: return QStringLiteral("三角 · 数列 · 解析几何");
    case FormulaStage::college: return QStringLiteral("微积分 · 线代 · 概率");
    }
    return {};
}

QString title(FormulaStage stage)
{
    return L(sourceTitle(stage));
}

QString shortTitle(FormulaStage stage)
{
    return LShort(sourceTitle(stage));
}

QString caption(FormulaStage stage)
{
    return L(sourceCaption(stage));
}

} // namespace FormulaStages
