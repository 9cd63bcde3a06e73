#pragma once

#include <QString>
#include <QStringList>

// Where the user places the PP-FormulaNet model: the folder "ppformulanet" of the models
// directory, holding model.onnx and tokenizer.json. Nothing downloads these files.
// Every member computes its value afresh (the environment may change in tests).
namespace PPFormulaModelLocation {

// TexoModelLocation::modelsRoot() + "/ppformulanet".
QString defaultDirectory();

// "model.onnx", "tokenizer.json", in this order.
const QStringList& requiredFiles();

// True when an item named after every required file exists in `folder`.
bool isInstalled(const QString& folder);

// The summed sizes in bytes of the required files in `folder`; a file that cannot be
// read adds nothing.
qint64 sizeOnDisk(const QString& folder);

} // namespace PPFormulaModelLocation
