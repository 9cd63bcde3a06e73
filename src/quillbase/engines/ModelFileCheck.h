#pragma once

#include <QString>

// Whether a model file is what its name says, judged cheaply from its structure: a web page,
// an error text or a cut-off transfer saved under a model's name is told apart without
// loading the model. A smaller model of the same kind passes; nothing depends on exact sizes.
// Callable from any thread.
namespace ModelFileCheck {

// The largest tokenizer file read: the published one is 17 KB.
inline constexpr qint64 maxTokenizerBytes = 16 * 1024 * 1024;

// An ONNX model file: its top level and its graph parse as the model's protocol-buffer
// message to the last byte, with an IR version and a graph that has inputs and outputs.
bool isOnnxModel(const QString& path);

// A tokenizer file the fast engine reads: JSON with a vocabulary that is not empty.
bool isTexoTokenizer(const QString& path);

// The check for a file of the fast engine's model by its name: ".onnx" files as ONNX
// models, "tokenizer.json" as the tokenizer; any other name passes.
bool isValidTexoFile(const QString& path);

// isValidTexoFile() remembered for the file's path, size and modification time, so that the
// installed state can be asked often; the file is read again once it changes.
bool isValidTexoFileCached(const QString& path);

} // namespace ModelFileCheck
