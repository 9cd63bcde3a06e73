#pragma once

#include "engines/ModelFileCheck.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the local models live and which files make up the Texo model.
// Every member computes its value afresh (the environment may change in tests).
namespace TexoModelLocation {

// QUILLEX_MODEL_DIR when set and not empty, else $XDG_DATA_HOME/Quillex/models (the
// temporary folder + Quillex/models when there is no data folder). Without a trailing
// slash. Independent of the state directory.
QString modelsRoot();

// modelsRoot() + "/texo".
QString defaultDirectory();

// "encoder_model.onnx", "decoder_model_merged.onnx", "tokenizer.json", in this order.
const QStringList& requiredFiles();

// True when every required file in `folder` is what its name says (ModelFileCheck): a web
// page saved under a model's name does not count, nor does a graph without the inputs and
// outputs the engine loads it with, nor a graph the runtime has refused to load
// (ModelLoadFailures). Remembered per file version, so cheap to ask again.
bool isInstalled(const QString& folder);

// The required files that are missing from `folder` or fail their check, in table order.
QStringList unusableFiles(const QString& folder);

// The first required file that is in `folder` but cannot serve, with its check's verdict;
// nothing when each is usable or only missing (a model not downloaded yet). Cheap once the
// files have been checked.
struct PresentUnusable
{
    QString name;
    ModelFileCheck::Verdict verdict;
};
std::optional<PresentUnusable> firstPresentUnusable(const QString& folder);

// The runtime's reason for refusing a file is quoted up to this many characters.
inline constexpr qsizetype maxReasonShown = 60;

// What is wrong with the model file `name` found to be `verdict` (unreadable, the wrong
// model or refused by the runtime), followed by `then` ("，已删除", "。请到设置里…"), in the language in force.
QString whyNotTheModel(const QString& name, const ModelFileCheck::Verdict& verdict, const QString& then);

// The summed sizes in bytes of the required files in `folder`; a file that cannot be
// read adds nothing.
qint64 sizeOnDisk(const QString& folder);

// The same two checks for any list of file names (the PP-FormulaNet folder uses them too).
bool allExist(const QString& folder, const QStringList& files);
qint64 totalSize(const QString& folder, const QStringList& files);

} // namespace TexoModelLocation
