#pragma once

#include "core/Expected.h"
#include "engines/LaTeXRepair.h"
#include "engines/RecognitionEngine.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The token texts of the fast engine's tokenizer file (the common JSON layout of text
// tokenizers: "model.vocab" maps token text to id, "added_tokens" lists special tokens).
namespace TexoVocabulary {

using Map = QHash<qint64, QString>; // token id -> token text

// Reads the vocabulary: every integer entry of model.vocab, then every added token with an
// integer "id" and a text "content" (which wins over model.vocab). A file that cannot be
// read or parsed fails with its own description; a top level that is not an object with
// "tokenizer.json 格式不对", a vocabulary without entries with "词表为空".
Expected<Map, EngineError> load(const QString& path);
// The same from a parsed document.
Expected<Map, EngineError> fromDocument(const QJsonDocument& document);

// The JSON document of a tokenizer file; a file that cannot be read or parsed fails with
// the path and the reason.
Expected<QJsonDocument, EngineError> readDocument(const QString& path);

// A JSON number that holds a whole number exactly (JSON has no integer type).
std::optional<qint64> integer(const QJsonValue& value);

// The token texts of tokenizer.json in `directory`, or nothing when it cannot be loaded.
std::optional<QStringList> tokenTexts(const QString& directory);

// tokenTexts as the command repair's reader of the fast engine's tokens.
LaTeXRepair::TokenReader tokenReader();

} // namespace TexoVocabulary
