#pragma once

#include "core/Expected.h"
#include "engines/RecognitionEngine.h"

#include <QHash>
#include <QString>

#include <span>

// The byte-level BPE tokenizer of the PP-FormulaNet model: token ids to token texts, whose
// characters stand for bytes (GPT-2's byte-to-character table) that make up UTF-8 text.
struct PPFormulaTokenizer
{
    QHash<qint64, QString> idToToken;
    QHash<char32_t, quint8> charToByte;

    // Reads model.vocab of a tokenizer file (added_tokens are not read). A file that cannot be
    // read or parsed fails with its own description; a file without an object model.vocab with
    // "tokenizer.json 格式不对", one without integer ids with "PP-FormulaNet 词表为空".
    static Expected<PPFormulaTokenizer, EngineError> load(const QString& path);

    // The inverse of the byte-to-character table: bytes 33-126, 161-172 and 174-255 stand for
    // the character of the same code, the other 68 bytes in order for U+0100 ... U+0143.
    static QHash<char32_t, quint8> byteDecoder();

    // The text of the ids: unknown ids and tokens of the form "<...>" are skipped, characters
    // without a byte stand for their own UTF-8 bytes, invalid UTF-8 becomes U+FFFD.
    QString decode(std::span<const qint64> ids) const;
};
