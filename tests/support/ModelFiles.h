#pragma once

// Files that pass the fast engine's model-file checks without being runnable models, for tests
// that only need the models to count as installed (or need a file of a given size on a
// download server). For models that run, see tests/models (TestModels).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QList>
#include <QPair>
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

// An ONNX model (IR version 8, one opset, a graph with input x and output y) whose graph's
// doc string pads the file to `size` bytes when that is larger than the bare model.
inline QByteArray onnxModel(qint64 size = 0)
{
    const auto build = [](qint64 pad) {
        const QByteArray head = QByteArray("\x08\x08", 2) + field(8, QByteArray("\x10\x11", 2));
        QByteArray graph = field(11, field(1, "x")) + field(12, field(1, "y"));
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

// A tokenizer file with a small vocabulary, padded with blanks to `size` bytes when larger.
inline QByteArray texoTokenizer(qint64 size = 0)
{
    QByteArray json = R"({"model":{"vocab":{"<s>":0,"<pad>":1,"</s>":2,"x":3}}})";
    if (size > json.size())
        json += QByteArray(size - json.size(), ' ');
    return json;
}

// The fast engine's three files in `folder` (created when missing).
inline bool placeTexo(const QString& folder)
{
    QDir().mkpath(folder);
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("encoder_model.onnx"), onnxModel()},
        {QStringLiteral("decoder_model_merged.onnx"), onnxModel()},
        {QStringLiteral("tokenizer.json"), texoTokenizer()},
    };
    for (const auto& [name, bytes] : files) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace ModelFiles
