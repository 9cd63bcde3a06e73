/*
 * Ties this model's folder name and file list to the path and file helpers of TexoModelLocation.
 * The installed check and the size both go through requiredFiles(), so they cover the same files.
 */
#include "engines/PPFormulaModelLocation.h"

#include "engines/TexoModelLocation.h"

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
    return TexoModelLocation::allExist(folder, requiredFiles());
}

qint64 sizeOnDisk(const QString& folder)
{
    return TexoModelLocation::totalSize(folder, requiredFiles());
}

} // namespace PPFormulaModelLocation
