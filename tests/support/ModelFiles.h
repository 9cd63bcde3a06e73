#pragma once

// Files that pass the fast engine's model-file checks without being runnable models, for tests
// that only need the models to count as installed (or need a file of a given size on a
// download server), and graphs that parse without being the engine's. For models that run,
// see tests/models (TestModels).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ModelFiles {

inline QByteArray varint(quint64 value)
{
    QByteArray out;
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value)
            byte = char(byte | 0x80);
        out += byte;
    } while (value);
    return out;
}

// A length-delimited protobuf field.
inline QByteArray field(int number, const QByteArray& payload)
{
    return varint(quint64(number) << 3 | 2) + varint(quint64(payload.size())) + payload;
}

// An ONNX model (IR version 8, one opset, a graph with the given inputs and outputs, input
// x and output y unless given) whose graph's doc string pads the file to `size` bytes when
// that is larger than the bare model.
inline QByteArray onnxModel(qint64 size = 0, const QStringList& inputs = {QStringLiteral("x")},
                            const QStringList& outputs = {QStringLiteral("y")})
{
    const auto build = [&](qint64 pad) {
        const QByteArray head = QByteArray("\x08\x08", 2) + field(8, QByteArray("\x10\x11", 2));
        QByteArray graph;
        for (const QString& name : inputs)
            graph += field(11, field(1, name.toUtf8()));
        for (const QString& name : outputs)
            graph += field(12, field(1, name.toUtf8()));
        if (pad > 0)
            graph += field(10, QByteArray(pad, 'd'));
        return head + field(7, graph);
    };
    QByteArray model = build(0);
    qint64 pad = size - model.size();
    // The length prefixes grow with the padding: a few rounds settle it.
    for (int round = 0; round < 4 && pad > 0 && model.size() != size; ++round) {
        model = build(pad);
        pad += size - model.size();
    }
    return model;
}

// Graphs with the names the fast engine's runner feeds and reads, and nothing to run.
inline QByteArray texoEncoder(qint64 size = 0)
{
    return onnxModel(size, {QStringLiteral("pixel_values")}, {QStringLiteral("last_hidden_state")});
}
inline QByteArray texoDecoder(qint64 size = 0)
{
    return onnxModel(size, {QStringLiteral("input_ids"), QStringLiteral("encoder_hidden_states")}, {QStringLiteral("logits")});
}
// A tokenizer file with a small vocabulary, padded with blanks to `size` bytes when larger.
inline QByteArray texoTokenizer(qint64 size = 0)
{
    QByteArray json = R"({"model":{"vocab":{"<s>":0,"<pad>":1,"</s>":2,"x":3}}})";
    if (size > json.size())
        json += QByteArray(size - json.size(), ' ');
    return json;
}

// The file `name` of the fast engine's model, as the three above.
inline QByteArray texoFile(const QString& name, qint64 size = 0)
{
    if (name == QLatin1String("encoder_model.onnx"))
        return texoEncoder(size);
    if (name == QLatin1String("decoder_model_merged.onnx"))
        return texoDecoder(size);
    return texoTokenizer(size);
}

// The fast engine's three files in `folder` (created when missing).
inline bool placeTexo(const QString& folder)
{
    QDir().mkpath(folder);
    for (const QString& name : {QStringLiteral("encoder_model.onnx"), QStringLiteral("decoder_model_merged.onnx"),
                               QStringLiteral("tokenizer.json")}) {
        const QByteArray bytes = texoFile(name);
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace ModelFiles
