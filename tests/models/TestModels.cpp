/*
 * Turns model recipes into JSON requests, feeds them to a Python generator process and writes the
 * matching tokenizer files directly. Each model maker goes through generate, which creates the
 * folder and blocks until the process has ended, so paths are returned only after it exited with
 * code 0. The tokenizer writers run after that because they need the folder to exist. A failed
 * step throws std::runtime_error, so no caller goes on with a half-made kit.
 */
#include "TestModels.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(("TestModels: " + what).toStdString());
}

QJsonArray idArray(const TestModels::Ids& ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(id);
    return a;
}

void writeJson(const QString& path, const QJsonObject& root)
{
    // QSaveFile writes to a temporary file and renames it in commit, which also reports earlier
    // write errors; that is why the result of write itself is not looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write " + path);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit())
        fail("cannot write " + path);
}

bool isSpecial(const QString& token)
{
    // Three characters are the least, so "<s>" is special while "<" and "<>" stay ordinary tokens.
    return token.size() >= 3 && token.startsWith(QLatin1Char('<')) && token.endsWith(QLatin1Char('>'));
}

} // namespace

namespace TestModels {

TexoRecipe TexoRecipe::realSize(const Ids& ids)
{
    TexoRecipe recipe;
    recipe.sequences = {ids};
    recipe.width = 384;
    recipe.vocabSize = 687;
    recipe.real = true;
    return recipe;
}

Vocabulary defaultTexoVocabulary()
{
    // The position in the list is the token id, so the order matters: "</s>" must stay at 2, the
    // id that ends a decode, and "\\frac" at 4.
    const QStringList tokens = {"<s>", "<pad>", "</s>", "<unk>", "\\frac", "{", "}", "a", "b", "x",
                                "2", "+", "=", "^", "_", "\\alpha"};
    Vocabulary v;
    for (int i = 0; i < tokens.size(); ++i)
        v.insert(i, tokens[i]);
    return v;
}

void generate(const QString& folder, const QJsonArray& requests)
{
    if (!QDir().mkpath(folder))
        fail("cannot create " + folder);
    QProcess python;
    python.setProcessChannelMode(QProcess::SeparateChannels);
    python.start(QStringLiteral(QUILLEX_PYTHON), {QStringLiteral(QUILLEX_MODEL_GENERATOR), folder});
    if (!python.waitForStarted(30000))
        fail("cannot start " QUILLEX_PYTHON ": " + python.errorString());
    python.write(QJsonDocument(requests).toJson(QJsonDocument::Compact));
    // Closing the channel gives the process end of input once the queued bytes are written.
    python.closeWriteChannel();
    // After five minutes the process is killed and waited for again, so it is gone before fail
    // unwinds the QProcess.
    if (!python.waitForFinished(300000)) {
        python.kill();
        python.waitForFinished();
        fail("the generator did not finish");
    }
    // A crashed process has no meaningful exit code, hence the separate look at the exit status.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        fail("the generator failed: " + QString::fromUtf8(python.readAllStandardError()));
}

TexoModel texoPair(const QString& folder, const Ids& ids)
{
    TexoRecipe recipe;
    recipe.sequences = {ids};
    return texoPair(folder, recipe);
}

TexoModel texoPair(const QString& folder, const TexoRecipe& recipe)
{
    TexoModel m;
    m.folder = folder;
    m.encoder = folder + QStringLiteral("/encoder_model.onnx");
    m.decoder = folder + QStringLiteral("/decoder_model_merged.onnx");
    m.tokenizer = folder + QStringLiteral("/tokenizer.json");

    QJsonArray sequences;
    for (const Ids& ids : recipe.sequences)
        sequences.append(idArray(ids));
    QJsonArray canvases;
    for (int side : recipe.canvases)
        canvases.append(side);
    QJsonObject decoder{{"kind", "texo-decoder"}, {"file", "decoder_model_merged.onnx"}, {"sequences", sequences},
                        {"canvases", canvases}, {"width", recipe.width}, {"real", recipe.real},
                        {"cache", recipe.cache}};
    // Left out when 0, so that the generator derives the width from the ids.
    if (recipe.vocabSize > 0)
        decoder.insert("vocab", recipe.vocabSize);
    const QJsonObject encoder{{"kind", "texo-encoder"}, {"file", "encoder_model.onnx"}, {"width", recipe.width},
                              {"real", recipe.real}};
    generate(folder, QJsonArray{encoder, decoder});
    writeTexoTokenizer(m.tokenizer, recipe.vocabulary.isEmpty() ? defaultTexoVocabulary() : recipe.vocabulary);
    return m;
}

PPFormulaModel ppFormulaNet(const QString& folder, const Ids& ids, const Vocabulary& vocabulary,
                            const QString& outputName)
{
    PPFormulaModel m;
    m.folder = folder;
    m.model = folder + QStringLiteral("/model.onnx");
    m.tokenizer = folder + QStringLiteral("/tokenizer.json");
    generate(folder, QJsonArray{QJsonObject{
                         {"kind", "ppformulanet"}, {"file", "model.onnx"}, {"ids", idArray(ids)}, {"output", outputName}}});
    Vocabulary v = vocabulary;
    // Repeated ids share one entry: {40, 41, 40} gives just "t40" and "t41".
    if (v.isEmpty()) {
        for (qint64 id : ids)
            v.insert(id, QStringLiteral("t") + QString::number(id));
    }
    writePPFormulaTokenizer(m.tokenizer, v);
    return m;
}

QString ortKinds(const QString& folder, const QString& fileName)
{
    generate(folder, QJsonArray{QJsonObject{{"kind", "ort-kinds"}, {"file", fileName}}});
    return folder + QLatin1Char('/') + fileName;
}

void writeTexoTokenizer(const QString& path, const Vocabulary& vocabulary)
{
    QJsonObject vocab;
    QJsonArray added;
    // QMap iterates by ascending id, so added_tokens is ordered by id too, with "</s>" at index 2
    // for the default vocabulary.
    for (auto it = vocabulary.cbegin(); it != vocabulary.cend(); ++it) {
        if (isSpecial(it.value()))
            added.append(QJsonObject{{"id", it.key()}, {"content", it.value()}, {"special", true}});
        else
            vocab.insert(it.value(), it.key());
    }
    writeJson(path, QJsonObject{{"version", "1.0"}, {"added_tokens", added},
                                {"model", QJsonObject{{"type", "BPE"}, {"vocab", vocab}}}});
}

void writePPFormulaTokenizer(const QString& path, const Vocabulary& vocabulary)
{
    // Text becomes the key and the id the value, so of two ids with the same text the larger one
    // stays. Tokens like "<s>" go in here as well, unlike in the Texo layout.
    QJsonObject vocab;
    for (auto it = vocabulary.cbegin(); it != vocabulary.cend(); ++it)
        vocab.insert(it.value(), it.key());
    writeJson(path, QJsonObject{{"version", "1.0"}, {"model", QJsonObject{{"type", "BPE"}, {"vocab", vocab}}}});
}

} // namespace TestModels
