#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether a model file is what its name says, judged cheaply from its structure: a web page,
// an error text or a cut-off transfer saved under a model's name is told apart without
// loading the model, and so is a graph that parses but is not the fast engine's (another
// model's inputs and outputs). A smaller model with the engine's interface passes: sizes
// are the downloader's business. Callable from any thread.
namespace ModelFileCheck {

// The largest tokenizer file read: the published one is 17 KB.
inline constexpr qint64 maxTokenizerBytes = 16 * 1024 * 1024;

// The names an ONNX graph declares, in its order.
struct OnnxNames
{
    QStringList inputs;  // what a caller may feed: an input that is also an initializer
                         // has a value of its own and is left out
    QStringList outputs;
};

// An ONNX model file: its top level and its graph parse as the model's protocol-buffer
// message to the last byte, with an IR version and a graph that has inputs and outputs.
// Its names; nothing when it is not such a file. Only the field headers and the names are
// read: the weights are skipped over.
std::optional<OnnxNames> onnxNames(const QString& path);
bool isOnnxModel(const QString& path);

// A tokenizer file the fast engine reads: JSON with a vocabulary that is not empty.
bool isTexoTokenizer(const QString& path);

// What the runner does with a graph: the inputs it feeds, those of them a graph must have,
// and the outputs it reads.
struct GraphContract
{
    QStringList fed;
    QStringList required;
    QStringList read;
};

// The contract of the fast engine's graph named `fileName` ("encoder_model.onnx",
// "decoder_model_merged.onnx"); nothing for any other name.
std::optional<GraphContract> texoContract(const QString& fileName);

// Why a graph with these names does not meet the contract, as a Chinese source text for
// L() ("没有输入 pixel_values"); nothing when it does. An input the runner does not feed
// fails too: the runtime would refuse every run for want of it.
std::optional<QString> contractProblem(const OnnxNames& names, const GraphContract& contract);

// What a file of the fast engine's model was found to be.
struct Verdict
{
    enum class Kind {
        usable,
        missing,    // nothing at the path
        unreadable, // not what its name says: no ONNX model, no tokenizer, not a regular file
        wrongModel, // an ONNX model, but not with the names the engine loads it with
        unloadable, // the runtime refused to load this very version of the file (ModelLoadFailures)
    };
    Kind kind = Kind::usable;
    QString reason; // wrongModel: contractProblem()'s text; unloadable: the runtime's message

    explicit operator bool() const { return kind == Kind::usable; }
    bool operator==(const Verdict&) const = default;
};

// The check for a file of the fast engine's model by its name: ".onnx" files as ONNX models
// meeting their contract and not refused by the runtime before (ModelLoadFailures),
// "tokenizer.json" as the tokenizer; any other name that exists passes.
Verdict checkTexoFile(const QString& path);
// The same from the file's structure alone, without the runtime's record.
Verdict checkTexoStructure(const QString& path);

// checkTexoFile() remembered for the file's version (FileVersion), so that the installed
// state can be asked often, on the GUI thread too: the file is read again only once it has
// changed. A load failure recorded later counts at once.
Verdict checkTexoFileCached(const QString& path);

} // namespace ModelFileCheck
