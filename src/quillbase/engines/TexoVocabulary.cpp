/*
 * Reads a tokenizer's JSON file and turns it into a map from token id to token text. Loading goes
 * from file to parsed document to map, and each stage hands its error to the caller. Entries
 * without a usable id are skipped, and only a map that ends up empty is an error. Nothing is
 * cached, so each load reads the file again.
 */
#include "engines/TexoVocabulary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace TexoVocabulary {

std::optional<qint64> integer(const QJsonValue& value)
{
    // JSON numbers arrive as doubles; a string such as "12" is not converted.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    constexpr double limit = 9007199254740992.0; // 2^53: beyond it doubles skip integers
    // Written as a negated "less than" so that NaN fails too. 3.0 gives 3, while 3.5 and 2^53
    // itself are refused.
    if (!(std::fabs(d) < limit) || d != std::trunc(d))
        return std::nullopt;
    return qint64(d);
}

Expected<QJsonDocument, EngineError> readDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return EngineError::other(path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error state must be asked for
    // separately or a cut-off file would go on to the parser.
    if (file.error() != QFileDevice::NoError)
        return EngineError::other(path + QStringLiteral(": ") + file.errorString());

    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return EngineError::other(path + QStringLiteral(": ") + parseError.errorString() + QStringLiteral(" (offset ")
                                  + QString::number(parseError.offset) + QLatin1Char(')'));
    }
    return document;
}

Expected<Map, EngineError> load(const QString& path)
{
    const auto document = readDocument(path);
    if (!document)
        return document.error();
    return fromDocument(*document);
}

Expected<Map, EngineError> fromDocument(const QJsonDocument& document)
{
    if (!document.isObject())
        return EngineError(RecognitionError::malformedResponse(QStringLiteral("tokenizer.json 格式不对")));
    const QJsonObject root = document.object();

    Map vocab;
    const QJsonValue model = root.value(QLatin1String("model"));
    if (model.isObject()) {
        const QJsonValue entries = model.toObject().value(QLatin1String("vocab"));
        if (entries.isObject()) {
            const QJsonObject object = entries.toObject();
            vocab.reserve(object.size());
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                // The file maps text to id; the map is turned round here because decoding looks
                // texts up by id.
                if (const auto id = integer(it.value()))
                    vocab.insert(*id, it.key());
            }
        }
    }

    // Read after the main vocabulary, so an added token replaces an entry with the same id. An
    // element that is not an object becomes an empty one, has no id and is skipped.
    const QJsonValue added = root.value(QLatin1String("added_tokens"));
    if (added.isArray()) {
        for (const QJsonValue& entry : added.toArray()) {
            const QJsonObject token = entry.toObject();
            const auto id = integer(token.value(QLatin1String("id")));
            const QJsonValue content = token.value(QLatin1String("content"));
            if (id && content.isString())
                vocab.insert(*id, content.toString());
        }
    }

    if (vocab.isEmpty())
        return EngineError(RecognitionError::malformedResponse(QStringLiteral("词表为空")));
    return vocab;
}

std::optional<QStringList> tokenTexts(const QString& directory)
{
    const auto vocab = load(QDir(directory).filePath(QStringLiteral("tokenizer.json")));
    // The reason for the failure is dropped here; the caller learns only that there are no texts.
    if (!vocab)
        return std::nullopt;
    return vocab->values();
}

LaTeXRepair::TokenReader tokenReader()
{
    // Captures nothing, so the reader can be kept for any length of time; each call loads the file
    // in the directory it is given.
    return [](const QString& directory) { return tokenTexts(directory); };
}

} // namespace TexoVocabulary
