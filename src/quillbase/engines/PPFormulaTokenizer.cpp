/*
 * Loads a vocabulary and turns token ids back into text. load() inverts the file's text-to-id map
 * and adds the character-to-byte table; decode() looks up each id, maps the token's characters to
 * bytes and reads the collected bytes as UTF-8. Both tables must be filled before decode() is
 * used, which load() ensures.
 */
#include "engines/PPFormulaTokenizer.h"

#include "engines/TexoVocabulary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringView>

Expected<PPFormulaTokenizer, EngineError> PPFormulaTokenizer::load(const QString& path)
{
    const auto document = TexoVocabulary::readDocument(path);
    if (!document)
        return document.error();
    // Looking up a missing key yields an undefined value and toObject() on a non-object an empty
    // object, so the chain can be read before the check below.
    const QJsonValue model = document->object().value(QLatin1String("model"));
    const QJsonValue vocab = model.toObject().value(QLatin1String("vocab"));
    if (!document->isObject() || !model.isObject() || !vocab.isObject())
        return EngineError(RecognitionError::malformedResponse(QStringLiteral("tokenizer.json 格式不对")));

    PPFormulaTokenizer tokenizer;
    const QJsonObject entries = vocab.toObject();
    tokenizer.idToToken.reserve(entries.size());
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // Entries without an integer id are skipped; if two texts share an id, the later one
        // replaces the earlier.
        if (const auto id = TexoVocabulary::integer(it.value()))
            tokenizer.idToToken.insert(*id, it.key());
    }
    if (tokenizer.idToToken.isEmpty())
        return EngineError(RecognitionError::malformedResponse(QStringLiteral("PP-FormulaNet 词表为空")));
    tokenizer.charToByte = byteDecoder();
    return tokenizer;
}

QHash<char32_t, quint8> PPFormulaTokenizer::byteDecoder()
{
    QHash<char32_t, quint8> map;
    map.reserve(256);
    char32_t shifted = 0x100;
    for (int b = 0; b < 256; ++b) {
        // Each byte outside the ranges takes the next code from U+0100. Bytes 0 to 32 come first,
        // so the space (32) becomes U+0120 and byte 127 becomes U+0121.
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        map.insert(printable ? char32_t(b) : shifted++, quint8(b));
    }
    return map;
}

QString PPFormulaTokenizer::decode(std::span<const qint64> ids) const
{
    // Bytes are collected over all tokens before decoding, because the three UTF-8 bytes of one
    // Chinese character may be split between tokens.
    QByteArray bytes;
    bytes.reserve(qsizetype(ids.size()) * 4);
    for (const qint64 id : ids) {
        const auto found = idToToken.constFind(id);
        if (found == idToToken.cend())
            continue;
        const QString& token = *found;
        // The minimum length keeps a literal "<>" as text, while "<s>" is dropped.
        if (token.size() >= 3 && token.startsWith(QLatin1Char('<')) && token.endsWith(QLatin1Char('>')))
            continue;
        for (qsizetype i = 0; i < token.size();) {
            // A surrogate pair is taken as one character, since its halves cannot be encoded as
            // UTF-8 separately.
            const qsizetype units = token[i].isHighSurrogate() && i + 1 < token.size() && token[i + 1].isLowSurrogate() ? 2 : 1;
            const QStringView character = QStringView(token).mid(i, units);
            const char32_t code = units == 2 ? QChar::surrogateToUcs4(token[i], token[i + 1]) : token[i].unicode();
            const auto byte = charToByte.constFind(code);
            if (byte != charToByte.cend())
                bytes.append(char(*byte));
            else
                bytes.append(character.toUtf8());
            i += units;
        }
    }
    return QString::fromUtf8(bytes);
}
