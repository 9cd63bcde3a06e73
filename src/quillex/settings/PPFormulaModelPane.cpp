/*
 * Reports whether the model is installed and how much room it takes, asking PPFormulaModelLocation
 * on each refresh() and keeping no result.
 */
#include "settings/PPFormulaModelPane.h"

#include "engines/PPFormulaModelLocation.h"
#include "l10n/L10n.h"
#include "settings/ModelFolderRow.h"

PPFormulaModelPane::PPFormulaModelPane(AppModel&, const SettingsView::Services&, QWidget* parent)
    : ModelPane(QStringLiteral("function"), parent)
{
    // Comes before retranslate(): setTexts() writes to the explanation and the folder row, and
    // refresh() asks that row for its path; both pointers are null until addFolder() has run.
    addFolder(QStringLiteral("ppformulanet"));
    retranslate();
}

QString PPFormulaModelPane::byteCountText(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    struct Unit
    {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}};
    const Unit* unit = &units[0];
    // The units ascend, so the last one the size reaches wins: 687,300,000 reaches KB and MB but
    // not GB, giving "687.3 MB". Sizes under 1000 have already returned, so KB always fits.
    for (const Unit& u : units) {
        if (double(bytes) >= u.size)
            unit = &u;
    }
    QString number = QString::number(double(bytes) / unit->size, 'f', unit->decimals);
    // "687.0 MB" reads as "687 MB".
    if (number.contains(QLatin1Char('.'))) {
        // Only decimals lose zeros: "1.50" becomes "1.5", while "500" for KB has no point and
        // stays whole.
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number + QLatin1Char(' ') + QLatin1String(unit->name);
}

void PPFormulaModelPane::retranslate()
{
    setTexts(L(QStringLiteral("混排识别模型")),
             L(QStringLiteral("PaddleOCR 的公式识别模型（PP-FormulaNet_plus-M），中英文混排、矩阵、多行对齐更稳。"
                              "模型 687MB，单张 1-9 秒。Apache-2.0 授权。")));
    // setTexts() leaves the state text alone; this puts it in the new language.
    refresh();
}

void PPFormulaModelPane::refresh()
{
    const QString folder = folderRow()->folder();
    const bool installed = PPFormulaModelLocation::isInstalled(folder);
    showState(installed, installed ? L(QStringLiteral("已安装 · ") + byteCountText(PPFormulaModelLocation::sizeOnDisk(folder)))
                                   : L(QStringLiteral("未安装 · 需要 model.onnx + tokenizer.json")));
}
