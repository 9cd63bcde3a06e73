#include "engines/PPFormulaModelLocation.h"

#include "engines/TexoModelLocation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace PPFormulaModelLocation {

QString defaultDirectory()
{
    return TexoModelLocation::modelsRoot() + QStringLiteral("/ppformulanet");
}

const QStringList& requiredFiles()
{
    static const QStringList files = {QStringLiteral("model.onnx"), QStringLiteral("tokenizer.json")};
    return files;
}

bool isInstalled(const QString& folder)
{
    const QDir dir(folder);
    return std::all_of(requiredFiles().begin(), requiredFiles().end(),
                       [&](const QString& name) { return QFileInfo::exists(dir.filePath(name)); });
}

qint64 sizeOnDisk(const QString& folder)
{
    const QDir dir(folder);
    qint64 total = 0;
    for (const QString& name : requiredFiles()) {
        const QFileInfo info(dir.filePath(name));
        if (info.exists())
            total += info.size();
    }
    return total;
}

} // namespace PPFormulaModelLocation
