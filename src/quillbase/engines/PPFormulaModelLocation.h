#pragma once

#include <QString>
#include <QStringList>

// The PP-FormulaNet model files, which the user places in the models directory.
namespace PPFormulaModelLocation {

// TexoModelLocation::modelsRoot() + "/ppformulanet".
QString defaultDirectory();

// "model.onnx", "tokenizer.json", in this order.
const QStringList& requiredFiles();

// True when an item named after each required file exists in `folder`.
bool isInstalled(const QString& folder);

// The summed sizes in bytes of the required files in `folder`; a file that cannot be read
// adds nothing.
qint64 sizeOnDisk(const QString& folder);

} // namespace PPFormulaModelLocation
